#pragma once
// The fixed rules of the hosted editor view, apart from any toolkit pass: the size and pixel scale
// an embedded editor renders at, which keys it receives and with which code, the wheel's units,
// which frames become a texture (and their conversion to premultiplied colours), the cursor it may
// ask for and the connection text in each language.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "olvan-kit/i18n/language.hpp"
#include "ui-toolkit/input.hpp"
#include "ui-toolkit/interaction.hpp"
#include "ui-toolkit/texture_store.hpp"
#include "vst3-abi/editor.hpp"

namespace tarvel::player_kit {

// What the view tells the surface: the content scale and size, and the factors that take a point
// of the view to a pixel of the frame.
struct SurfaceSizing {
    float scale = 1.0f;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float scale_x = 1.0f;
    float scale_y = 1.0f;
};

// `content` is the editor's reported size in points (0 when unknown), `view` the allocated size.
[[nodiscard]] SurfaceSizing surface_sizing(ui::Vec2 content, ui::Vec2 view, float pixels_per_point);

// The editor's key for a toolkit key; none for keys the editor never receives (F-keys among them).
[[nodiscard]] std::optional<vst3::SurfaceKey> surface_key(ui::Key key);

// Wheel deltas become surface units: points as they are, lines 48 points, pages 240.
[[nodiscard]] float wheel_unit_points(ui::WheelUnit unit);

// The largest side a frame may have; anything else is refused before a byte is read.
inline constexpr std::uint32_t max_frame_side = 8192;
// Whether a frame of w × h with `bytes` of pixels can be shown: both sides in 1..8192 and at least
// w·h·4 bytes, the product taken in 64 bits so it cannot wrap.
[[nodiscard]] bool frame_is_drawable(std::uint32_t width, std::uint32_t height, std::size_t bytes);
// The first w·h·4 bytes (straight red, green, blue, alpha) as premultiplied texture colours, written
// into `image` (its buffer reused when it is large enough).
void premultiply_straight_rgba(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                               ui::Image& image);

// The pointer cursor the editor asked for (unknown codes already read as the arrow).
[[nodiscard]] ui::CursorIcon cursor_icon(vst3::SurfaceCursor cursor);

// "Connecting module…" in the language (unset and out-of-range read English).
[[nodiscard]] std::string_view connection_text(olvan::Language language);

}  // namespace tarvel::player_kit
