#pragma once
// Draws a toolkit frame with ImGui's OpenGL 3 renderer: the context's textures (the font atlas, the
// product mark, icons) are uploaded from their CPU copies whenever they are new or changed, and the
// draw commands' texture ids are turned into GL names just before rendering. The frame is drawn into
// a framebuffer of its own that keeps the last frame: only the parts that changed are drawn again
// (a software GL spends its time filling pixels), then the whole is copied to the drawable.

#include <cstdint>
#include <map>

#include "tarvel/window/native/detail/frame_damage.hpp"
#include "ui-toolkit/context.hpp"

struct ImDrawData;

namespace tarvel::window {

class GlRenderer {
public:
    // Needs a current GL 3.3 context and the toolkit context current under the UI lock.
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Clears the drawable to the colour (premultiplied) and draws the frame; the caller swaps.
    void render(ui::Context& context, ImDrawData* data, int drawable_width, int drawable_height,
                const float clear[4]);
    // The back buffer as straight, opaque RGBA, top row first.
    [[nodiscard]] ui::Image read_back(int drawable_width, int drawable_height) const;

private:
    struct Uploaded {
        unsigned name = 0;
        std::uint64_t generation = 0;
        std::uint64_t drawn_texels_since = 0;  // what the frame's damage is keyed on
        bool seen = false;
    };
    void upload_live_textures(ui::Context& context);
    // Makes the kept framebuffer the drawable's size; false when GL cannot give one.
    bool keep_frame(int width, int height);
    void draw_changed(ImDrawData* data, const std::vector<PixelRect>& changed, int height, const float clear[4]);
    std::map<std::uint64_t, Uploaded> uploaded_;
    FrameDamage damage_;
    unsigned framebuffer_ = 0, colour_ = 0;
    int kept_width_ = 0, kept_height_ = 0;
    float kept_clear_[4] = {-1, -1, -1, -1};
};

}  // namespace tarvel::window
