#pragma once
// One toolkit context: an ImGui context together with what the kit keeps beside it: the dark and
// light styles as shared immutable snapshots and which one is in use, the toolkit memory, textures,
// fonts, the frame clock and repaint requests. One per window or plug-in editor.

#include <functional>
#include <memory>
#include <mutex>
#include <optional>

#include "ui-toolkit/fonts.hpp"
#include "ui-toolkit/interaction.hpp"
#include "ui-toolkit/memory.hpp"
#include "ui-toolkit/style.hpp"
#include "ui-toolkit/texture_store.hpp"

struct ImGuiContext;

namespace tarvel::ui {

enum class Theme : std::uint8_t { dark, light };

class Context {
public:
    Context();
    ~Context();
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;

    // The style of the theme in use; comparing snapshot pointers tells whether it changed.
    std::shared_ptr<const KitStyle> style() const;
    std::shared_ptr<const KitStyle> style_for(Theme theme) const;
    void set_style_for(Theme theme, std::shared_ptr<const KitStyle> style);
    Theme theme() const;
    void set_theme(Theme theme);

    Memory& memory() { return memory_; }
    const Memory& memory() const { return memory_; }
    TextureStore& textures() { return textures_; }
    FontRegistry& fonts() { return fonts_; }
    Interaction& interaction() { return interaction_; }
    const Interaction& interaction() const { return interaction_; }
    // Throws this pass away: the reason is recorded and the next frame is asked for at once.
    void request_discard(std::string reason);
    const FontRegistry& fonts() const { return fonts_; }

    // Seconds of the input clock at the current frame.
    double input_time() const { return input_time_; }
    float pixels_per_point() const { return pixels_per_point_; }
    // Frames passed since the context was made; a pass number of stored per-frame values.
    std::uint64_t frame_number() const { return frame_number_; }

    // Asks for another frame now, or after a delay; a waker (the shell's) is called on each request.
    void request_repaint();
    void request_repaint_after(double seconds);
    // The earliest delay asked for since the last frame began, if any.
    std::optional<double> repaint_delay() const;
    void set_repaint_waker(std::function<void()> waker);

    ImGuiContext* imgui() const { return imgui_; }

private:
    friend class FrameDriver;
    void begin_frame_clock(double time, float pixels_per_point);

    ImGuiContext* imgui_ = nullptr;
    std::shared_ptr<const KitStyle> dark_;
    std::shared_ptr<const KitStyle> light_;
    Theme theme_ = Theme::dark;
    Memory memory_;
    TextureStore textures_;
    FontRegistry fonts_;
    Interaction interaction_;
    double input_time_ = 0.0;
    float pixels_per_point_ = 1.0f;
    std::uint64_t frame_number_ = 0;
    mutable std::mutex repaint_mutex_;
    std::optional<double> repaint_delay_;
    std::function<void()> waker_;
};

}  // namespace tarvel::ui
