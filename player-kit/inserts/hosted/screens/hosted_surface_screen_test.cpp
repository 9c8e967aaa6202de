// The hosted editor view in a real window: a two-colour frame from a fake editor, drawn at the scale
// the view chose, saved as a PNG and probed where each colour must land.
#include <gtest/gtest.h>

#include "olvan-kit/fonts/kit_fonts.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "player-kit/inserts/hosted/hosted_surface.hpp"
#include "test-support/ui_screenshot/screenshot_window.hpp"

namespace tarvel::player_kit {
namespace {

// Presents one frame: the left half opaque orange, the right half blue at half opacity (straight).
struct TwoColourSurface final : vst3host::FrameSurface {
    std::uint32_t width = 980, height = 620;
    bool presented = false;
    void set_view_size(std::uint32_t, std::uint32_t, float) override {}
    void set_view_focus(bool) override {}
    void push_input(const vst3host::EmbeddedInputEvent&) override {}
    // Delivers its only frame on the first call and reports none afterwards, so later passes must
    // draw from the texture the view kept.
    bool take_frame(std::uint64_t& last, vst3host::EmbeddedFrame& into) override {
        if (presented) return false;
        presented = true;
        last = 1;
        into.width = width;
        into.height = height;
        into.pixels.resize(std::size_t{width} * height * 4);
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                std::uint8_t* p = &into.pixels[(std::size_t{y} * width + x) * 4];
                // The split falls at column 490 of 980. Straight blue 255 at alpha 128 must reach
                // the screen as about 128 over black, hence the expected 0x000080.
                const bool left = x < width / 2;
                p[0] = left ? 255 : 0;
                p[1] = left ? 128 : 0;
                p[2] = left ? 0 : 255;
                p[3] = left ? 255 : 128;
            }
        }
        return true;
    }
    vst3::SurfaceCursor cursor() const override { return vst3::SurfaceCursor::Arrow; }
    vst3host::ViewSize requested_view_size() const override { return {width, height}; }
};

// Rows are stored one after another. There is no bounds check, so a probe must lie inside the 640
// × 420 capture.
ui::Color32 pixel(const ui::Image& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}
// Compares colour only, channel by channel; alpha is ignored.
bool near(ui::Color32 a, ui::Color32 b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

TEST(HostedSurfaceScreen, AFrameLandsWhereTheScalePutsIt) {
    ui::Context context;
    olvan::install_kit_fonts(context);
    olvan::install_theme(olvan::dark_theme_tokens(), context, true);
    auto window = ui::ScreenshotWindow::open(context, 640, 420);
    // Where no window can be opened, the test is skipped rather than failed.
    if (!window) GTEST_SKIP() << window.error();
    TwoColourSurface surface;
    HostedSurfaceView view;
    const ui::Rect area{{50, 40}, {540, 350}};  // 490 × 310: the 980 × 620 frame at half size
    auto body = [&](ui::Region& root) {
        // Black goes down first so the half-opaque blue blends with a known colour and the probe
        // outside the view has one to match.
        root.painter().rect(root.rect(), 0, ui::rgb(0x000000), {});
        ui::Region region = root.child(area, "companion");
        show_hosted_surface(view, region, surface, {.name = "player-companion", .content_size = {980, 620}}, false);
    };
    ui::FrameDriver driver(context);
    // This pass takes the surface's one frame; the capture then runs the same body with the same
    // view and draws the kept texture.
    driver.run({.display_size = {640, 420}}, body);
    const ui::Image shot = (*window)->capture(driver, {.display_size = {640, 420}, .time = 0.1}, body);
    EXPECT_TRUE(ui::write_png(ui::test_output_folder() / "hosted-surface.png", shot));
    EXPECT_TRUE(near(pixel(shot, 60, 50), ui::rgb(0xFF8000), 2)) << "orange from the view's top-left corner";
    // The colours meet at x = 50 + 245 = 295, so 290 and 300 probe five points to either side.
    EXPECT_TRUE(near(pixel(shot, 290, 340), ui::rgb(0xFF8000), 2)) << "to the middle: half the frame's width";
    // A second premultiplication would give 128 · 128 / 255 ≈ 64, well outside the tolerance of 3.
    EXPECT_TRUE(near(pixel(shot, 300, 200), ui::rgb(0x000080), 3)) << "half-opaque blue over black, premultiplied once";
    EXPECT_TRUE(near(pixel(shot, 535, 345), ui::rgb(0x000080), 3));
    EXPECT_TRUE(near(pixel(shot, 545, 200), ui::rgb(0x000000), 1)) << "nothing beyond the view";
}

}  // namespace
}  // namespace tarvel::player_kit
