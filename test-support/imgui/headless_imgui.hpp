#pragma once
// A Dear ImGui context that runs without a window or a GPU, for tests that need real toolkit
// frames (draw lists, font atlas, widget state) on a machine with no display.
//
// The context is made current on construction and destroyed with the object. Debian's ImGui keeps its
// current context in one global pointer, so at most one HeadlessImGui should be live per thread of a
// test at a time.

#include <cstdint>
#include <span>

struct ImDrawData;
struct ImGuiContext;

namespace tarvel::test_support {

// Fixed settings of a headless context: display size in logical pixels, the framebuffer scale (2 for a
// HiDPI frame) and a fixed frame time, so that animations and hovering are reproducible.
struct HeadlessImGuiOptions {
    float display_width = 1080.0f;
    float display_height = 694.0f;
    float framebuffer_scale = 1.0f;
    float delta_time = 1.0f / 60.0f;
};

// The font atlas as ImGui built it: straight-alpha RGBA32 texels, row after row.
struct FontAtlasPixels {
    std::span<const std::uint8_t> rgba;
    int width = 0;
    int height = 0;
};

class HeadlessImGui {
public:
    explicit HeadlessImGui(HeadlessImGuiOptions options = {});
    ~HeadlessImGui();
    HeadlessImGui(const HeadlessImGui&) = delete;
    HeadlessImGui& operator=(const HeadlessImGui&) = delete;

    // Starts a frame; widgets may be submitted until render().
    void new_frame();
    // Ends the frame and returns its draw data, owned by the context and valid until the next frame.
    ImDrawData* render();

    // Places the mouse and sets the primary button for the next frame.
    void set_mouse(float x, float y, bool primary_down);

    // Resizes the display for the next frame, as a host resizing the editor would.
    void set_display_size(float width, float height);

    FontAtlasPixels font_atlas() const;
    ImGuiContext* context() const { return context_; }

private:
    ImGuiContext* context_ = nullptr;
};

}  // namespace tarvel::test_support
