#pragma once
// The host side of an embedded editor inside the toolkit: each frame it sizes the editor to its
// rectangle, shows the editor's newest frame as a texture (or the connection status until one
// arrives), forwards pointer, wheel, key and text input in the editor's pixels, keeps focus and the
// cursor in step, and pushes the host's appearance and language when they change.

#include <cstdint>
#include <optional>
#include <string>

#include "olvan-kit/i18n/language.hpp"
#include "olvan-kit/icons/icon.hpp"
#include "ui-toolkit/region.hpp"
#include "vst3-host-core/editor/frame_surface.hpp"

namespace tarvel::player_kit {

// What the view keeps of one embedded editor between frames; starts with no texture and nothing sent.
struct HostedSurfaceView {
    std::optional<ui::TextureHandle> texture;
    std::uint32_t last_width = 0;
    std::uint32_t last_height = 0;
    float last_scale = 0.0f;
    bool pointer_inside = false;
    bool captured = false;
    bool focus_sent = false;
    std::optional<bool> last_dark;
    std::optional<std::uint8_t> last_control_style;
    std::optional<olvan::Language> last_language;
    // The last frame taken, so only newer ones are copied; its buffer is reused.
    std::uint64_t frame_counter = 0;
    vst3host::EmbeddedFrame frame;
    ui::Image spare;  // the texture's previous pixels, filled with the next frame
};

// What the caller gives each frame.
struct HostedSurfaceParams {
    std::string name;         // appended to the texture's name
    ui::Vec2 content_size{};  // the editor's size in points; 0 when unknown
    ui::Vec2 minimum_size{320.0f, 220.0f};
    float corner_radius = 0.0f;  // the drawn image and status keep square corners at 0
    olvan::Icon status_icon{};
    std::uint8_t language = static_cast<std::uint8_t>(olvan::Language::unset);  // unset follows the application
    std::uint8_t control_style = 3;                                             // 3 is sent as 0
};

// Draws the view in the region's next rectangle and drives the surface; returns the view's response.
ui::Response show_hosted_surface(HostedSurfaceView& view, ui::Region& region, vst3host::FrameSurface& surface,
                                 const HostedSurfaceParams& params, bool request_focus);

// Pushes the appearance, language and control style that changed; returns the language in force.
olvan::Language sync_surface_appearance(HostedSurfaceView& view, const ui::Context& context, std::uint8_t language,
                                        std::uint8_t control_style, vst3host::FrameSurface& surface);

// Takes the newest frame and, when it is drawable, makes or refreshes the view's texture.
void update_hosted_texture(HostedSurfaceView& view, ui::Context& context, const std::string& name,
                           vst3host::FrameSurface& surface);

// Forwards this frame's input over `rect` in surface pixels (`scale_x`, `scale_y` per point).
void forward_surface_input(HostedSurfaceView& view, ui::Context& context, ui::Rect rect, const ui::Response& response,
                           ui::WidgetId layer, vst3host::FrameSurface& surface, float scale_x, float scale_y);

}  // namespace tarvel::player_kit
