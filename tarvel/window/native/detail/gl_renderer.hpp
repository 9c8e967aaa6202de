#pragma once
// Draws a toolkit frame with ImGui's OpenGL 3 renderer: the context's textures (the font atlas, the
// product mark, icons) are uploaded from their CPU copies whenever they are new or changed, and the
// draw commands' texture ids are turned into GL names just before rendering. The frame is drawn into
// a framebuffer of its own that keeps the last frame: only the parts that changed are drawn again
// (a software GL spends its time filling pixels), and only they are copied to the drawable while its
// back buffer still holds the last frame. A drawable that is never swapped keeps the frame itself,
// and the changes are drawn straight into it.

#include <imgui.h>

#include <cstdint>
#include <map>
#include <vector>

#include "tarvel/window/native/detail/frame_damage.hpp"
#include "ui-toolkit/context.hpp"

namespace tarvel::window {

class GlRenderer {
public:
    // Needs a current GL 3.3 context and the toolkit context current under the UI lock.
    GlRenderer();
    ~GlRenderer();
    GlRenderer(const GlRenderer&) = delete;
    GlRenderer& operator=(const GlRenderer&) = delete;

    // Clears the drawable to the colour (premultiplied) and draws the frame; the caller presents.
    // Gives the rectangles whose pixels differ from the last frame's (all of the drawable after a
    // new size or clear colour); the drawable's back buffer gets the whole frame when it had lost it.
    std::vector<PixelRect> render(ui::Context& context, ImDrawData* data, int drawable_width, int drawable_height,
                                  const float clear[4]);
    // The drawable's back buffer no longer holds the last frame (a swap, a window shown anew): the
    // next render copies the whole frame to it.
    void drawable_lost() { drawable_holds_kept_ = false; }
    // Whether the drawable's back buffer keeps the frame from one render to the next (its owner
    // shows it without swapping), so no framebuffer of the renderer's own is needed.
    void keep_frame_in_drawable(bool in_drawable);
    // Draws the frame whole, as if nothing had been kept, where the frame is kept (a framebuffer of
    // the same kind, or the drawable, saved and put back) and reads it back: what a render of the
    // same frame must have shown. The kept frame, what it remembers and the drawable are left as they
    // were where GL gives the framebuffer.
    [[nodiscard]] ui::Image render_whole(ui::Context& context, ImDrawData* data, int drawable_width,
                                         int drawable_height, const float clear[4]);
    // The drawable's back buffer as straight, opaque RGBA, top row first.
    [[nodiscard]] ui::Image read_back(int drawable_width, int drawable_height) const;

private:
    struct Uploaded {
        unsigned name = 0;
        std::uint64_t generation = 0;
        std::uint64_t drawn_texels_since = 0;  // what the frame's damage is keyed on
        bool seen = false;
    };
    void upload_live_textures(ui::Context& context);
    // A framebuffer drawing into a texture of its own.
    struct Offscreen {
        unsigned framebuffer = 0, colour = 0;
        int width = 0, height = 0;
    };
    // Makes the framebuffer the size; false when GL cannot give one.
    static bool fit(Offscreen& frame, int width, int height);
    static void release(Offscreen& frame);
    // Draws the changed rectangles into the framebuffer, then copies the shown ones to the drawable.
    void draw_into(const Offscreen& frame, ImDrawData* data, const std::vector<PixelRect>& changed,
                   const std::vector<PixelRect>& shown, const float clear[4]);
    void draw_changed(ImDrawData* data, const std::vector<PixelRect>& changed, int height, const float clear[4]);
    void emit_parts(const ImDrawList& list, std::size_t at, const std::vector<PixelRect>& changed, ImVec2 offset,
                    ImVec2 scale);
    // The draw commands name GL textures from the first call until the second.
    void name_gl_textures(ImDrawData* data) const;
    void name_our_textures(ImDrawData* data) const;
    // A command's triangles that reach one changed rectangle: a stretch of that rectangle's picked
    // vertex indices, and whether they stay where the rectangle can be their scissor.
    struct Run {
        const ImDrawCmd* command = nullptr;
        PixelRect clip;
        std::size_t first = 0, count = 0;
        bool within_clip = true;
    };
    // What a software GL holds for the drawing it was given until it draws it: for each draw, the
    // state it draws with (tens of kilobytes in llvmpipe, in blocks of 64 KiB), and each triangle's
    // set-up. A frame drawn at once costs its largest such queue in resident memory for as long as the
    // window lives, so the renderer lets the GL draw what it holds once the queue passes a budget.
    static constexpr std::size_t queued_bytes_per_draw = 64 * 1024;
    static constexpr std::size_t queued_bytes_per_triangle = 256;
    static constexpr std::size_t most_queued_bytes = 3 * 1024 * 1024;
    // What draw_changed builds each frame, kept to spare the allocations.
    struct PartScratch {
        std::vector<ImVector<ImDrawCmd>> parts;
        std::vector<ImVector<ImDrawIdx>> part_indices;
        std::vector<ImVector<ImDrawVert>> part_vertices;
        std::vector<PixelRect> clips;
        std::vector<ImVec4> reach, hold;
        std::vector<std::size_t> meeting;                // the rectangles the command's clip meets
        std::vector<std::vector<Run>> runs;              // per rectangle, in the commands' order
        std::vector<std::vector<std::uint32_t>> picked;  // per rectangle: list vertex indices
        std::size_t queued_bytes = 0;                    // what the GL holds, as reckoned above
        // A list vertex's index in the part being built, valid where its stamp is that part's.
        std::vector<ImDrawIdx> compact_of;
        std::vector<std::uint32_t> stamp_of;
        std::uint32_t stamp = 0;
    };
    std::map<std::uint64_t, Uploaded> uploaded_;
    PartScratch scratch_;
    FrameDamage damage_;
    Offscreen kept_;
    // Where a whole redraw goes: a framebuffer of the same kind, as GL may blend a window's own
    // pixel format in another way.
    Offscreen whole_;
    float kept_clear_[4] = {-1, -1, -1, -1};
    int kept_size_[2] = {0, 0};  // what the damage was last measured against
    bool drawable_holds_kept_ = false;
    bool frame_in_drawable_ = false;
};

}  // namespace tarvel::window
