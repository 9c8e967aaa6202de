#pragma once
// A real window for screenshots: SDL2 with an OpenGL 3 context (llvmpipe under xvfb-run), ImGui's
// OpenGL 3 renderer, glReadPixels back into an Image and PNG files through libpng. Linked only by
// tests; the shell's window layer is built elsewhere.

#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "ui-toolkit/frame.hpp"

namespace tarvel::ui {

class ScreenshotWindow {
public:
    // Opens a hidden window of the given size in pixels drawing one context, which must outlive the
    // window; an error text when there is no display.
    static std::expected<std::unique_ptr<ScreenshotWindow>, std::string> open(Context& context, int width, int height);
    ~ScreenshotWindow();
    ScreenshotWindow(const ScreenshotWindow&) = delete;
    ScreenshotWindow& operator=(const ScreenshotWindow&) = delete;

    // Runs one frame of the context, draws it with OpenGL and reads the pixels back (opaque RGBA).
    Image capture(FrameDriver& driver, const FrameInput& input, const std::function<void(Region&)>& body);

private:
    ScreenshotWindow() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The captured pixel at a point (whole pixels; the point must lie inside the image).
inline Color32 pixel_at(const Image& image, float x, float y) {
    return image
        .pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(image.width) + static_cast<std::size_t>(x)];
}

// Colour channels each within `tolerance` of the other colour's (alpha not compared).
inline bool colour_near(Color32 a, Color32 b, int tolerance) {
    auto close = [tolerance](int p, int q) { return p - q <= tolerance && q - p <= tolerance; };
    return close(a.r, b.r) && close(a.g, b.g) && close(a.b, b.b);
}

// Writes straight RGBA pixels (the colours of an opaque capture) as an 8-bit RGBA PNG.
bool write_png(const std::filesystem::path& path, const Image& image);

// The folder where tests leave their pictures: TARVEL_TEST_OUTPUT when set, else "test-output" in
// the working folder; created when missing.
std::filesystem::path test_output_folder();

}  // namespace tarvel::ui
