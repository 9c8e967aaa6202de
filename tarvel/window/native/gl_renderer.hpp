#pragma once
// Draws a toolkit frame with ImGui's OpenGL 3 renderer: the context's textures (the font atlas, the
// product mark, icons) are uploaded from their CPU copies whenever they are new or changed, and the
// draw commands' texture ids are turned into GL names just before rendering.

#include <cstdint>
#include <map>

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
        bool seen = false;
    };
    void upload_live_textures(ui::Context& context);
    std::map<std::uint64_t, Uploaded> uploaded_;
};

}  // namespace tarvel::window
