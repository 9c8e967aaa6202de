#pragma once
// A reference renderer for the same ImGui draw data: Mesa's llvmpipe through ImGui's own OpenGL 3
// back end, headless (EGL surfaceless platform, a pbuffer, GL 3.3 core), so the software renderer can
// be compared with a real GPU-style rasteriser on a machine with no display.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct ImDrawData;

namespace tarvel::test_support {

class HeadlessImGui;

class GlReference {
public:
    // None unless EGL gives a GL 3.3 core context whose GL_RENDERER names llvmpipe (software GL is
    // forced); the ImGui context then also has the OpenGL back end installed.
    static std::unique_ptr<GlReference> open(HeadlessImGui& imgui, int width, int height);
    ~GlReference();
    GlReference(const GlReference&) = delete;
    GlReference& operator=(const GlReference&) = delete;

    // Clears to the opaque `backdrop` (R,G,B bytes), draws and waits for GL to finish.
    void draw(ImDrawData* draw_data, std::uint32_t backdrop_rgb);
    // The pbuffer as R,G,B,A bytes, rows from the top.
    [[nodiscard]] std::vector<std::uint8_t> read_pixels() const;
    [[nodiscard]] const std::string& renderer_name() const { return renderer_name_; }

    // The EGL display, pbuffer and context, released in that order's reverse.
    struct Egl;

private:
    GlReference(HeadlessImGui& imgui, int width, int height, std::unique_ptr<Egl> egl);
    HeadlessImGui& imgui_;
    int width_;
    int height_;
    std::unique_ptr<Egl> egl_;
    std::string renderer_name_;
};

}  // namespace tarvel::test_support
