// The studio look in a real window: the materials sheet (16 cap materials, 7 panel grains, glass,
// well, screws) and the controls sheet (knobs, dials, faders, levers, LEDs, lamps, the meter and the
// seven-segment digits), saved as PNG files and probed for their colours.
#include <gtest/gtest.h>

#include "olvan-kit/fonts/kit_fonts.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/indicators/indicators.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "test-support/ui_screenshot/screenshot_window.hpp"

namespace tarvel::olvan {
namespace {

// Rows are stored one after another. Both casts drop the fraction, so y 239.5 reads row 239; the
// caller must pass a point inside the image.
ui::Color32 pixel(const ui::Image& image, float x, float y) {
    return image.pixels[static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)];
}
// Channels widen to int before the subtraction, so a negative difference does not wrap. Alpha is
// left out.
bool near(ui::Color32 a, ui::Color32 b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

constexpr Color32 background = ui::rgb(0x404448);

// A context with the kit's fonts and dark theme and a window of the sheet's size (none without a display).
struct Sheet {
    // Declared before the window, so that the window, opened on this context, is destroyed first.
    ui::Context context;
    std::unique_ptr<ui::ScreenshotWindow> window;
    explicit Sheet(ui::Vec2 size) {
        install_kit_fonts(context);
        install_theme(dark_theme_tokens(), context, true);
        // On failure the window stays null, which the tests take as the sign to skip.
        if (auto opened = ui::ScreenshotWindow::open(context, static_cast<int>(size.x), static_cast<int>(size.y)))
            window = std::move(*opened);
    }
};

// Paints a known background under the drawing, so probes can tell painted pixels from untouched
// ones. The draw function is called for a plain frame and again for the captured one, so it must
// give the same picture each time.
ui::Image capture(ui::Context& context, ui::ScreenshotWindow& window, ui::Vec2 size,
                  const std::function<void(ui::Region&)>& draw) {
    ui::FrameDriver driver(context);
    auto body = [&](ui::Region& root) {
        root.painter().rect(root.rect(), 0, background, {});
        draw(root);
    };
    driver.run({.display_size = size}, body);
    return window.capture(driver, {.display_size = size, .time = 0.1}, body);
}

// Lays the materials, panels and surfaces at fixed places, then probes the image at matching
// coordinates. Moving a probed item in the drawing means moving its probe below.
TEST(StudioSheets, Materials) {
    Sheet s({900, 560});
    if (!s.window) GTEST_SKIP() << "no display";
    ui::Context& context = s.context;
    ui::Image sheet = capture(context, *s.window, {900, 560}, [&](ui::Region& root) {
        ui::Painter p = root.painter();
        for (int kind = 0; kind < rack_material_count; ++kind) {
            // Eight caps to a row, 100 apart: kind 9 is centred at (140, 150).
            ui::Vec2 c{40.0f + (kind % 8) * 100.0f, 50.0f + (kind / 8) * 100.0f};
            auto print = rack_material(context, "cap", static_cast<std::uint8_t>(kind));
            p.image(print_image_texture(*print, context, 1.0f)->id, {{c.x - 34, c.y - 34}, {c.x + 34, c.y + 34}},
                    {{0, 0}, {1, 1}}, {255, 255, 255, 255});
        }
        for (int kind = 0; kind < panel_surface_count; ++kind) {
            // Panels are 115 wide on a pitch of 125, so the seventh ends at x 875, inside the
            // sheet.
            paint_hardware_panel(context, p, {{10.0f + kind * 125.0f, 230}, {125.0f + kind * 125.0f, 330}},
                                 ui::rgb(0x3A3F45), static_cast<PanelSurface>(kind));
        }
        paint_screen_backing(p, {{10, 360}, {210, 440}});
        paint_display_screen(p, {{20, 370}, {200, 430}}, ui::rgb(0x33FF99));
        paint_recessed_well(p, {{240, 370}, {400, 430}}, ui::rgb(0x15181B));
        for (int i = 0; i < 4; ++i) paint_screw(p, {440.0f + i * 30.0f, 400}, 0.4f * i);
        const StripStop stops[] = {{0, ui::rgb(0xFF0000)}, {0.5f, ui::rgb(0x00FF00)}, {1, ui::rgb(0x0000FF)}};
        paint_gradient_strip(p, {{10, 470}, {890, 540}}, true, stops);
    });
    EXPECT_TRUE(ui::write_png(ui::test_output_folder() / "studio-materials.png", sheet));
    // The probes use drawing coordinates as pixel indices, which works only while the image is as
    // wide as the sheet.
    ASSERT_EQ(sheet.width, 900);
    for (int kind = 0; kind < rack_material_count; ++kind) {
        ui::Vec2 c{40.0f + (kind % 8) * 100.0f, 50.0f + (kind / 8) * 100.0f};
        // One point inside the corner of the 68-point square the texture fills, where the cap's
        // outline does not reach.
        EXPECT_TRUE(near(pixel(sheet, c.x - 33, c.y - 33), background, 2)) << "cap corners are clear, kind " << kind;
        EXPECT_FALSE(near(pixel(sheet, c.x, c.y), background, 4)) << kind;
    }
    // Centre of the glass: the tint is about 95% black there, which leaves 255 × 0.0525 of green,
    // about 13.
    EXPECT_LT(pixel(sheet, 110, 400).g, 16) << "display glass is dark";
    EXPECT_TRUE(near(pixel(sheet, 320, 400), ui::rgb(0x15181B), 2)) << "well fill";
    // x 230 is a quarter of the way along the strip, so halfway between the red and the green
    // stop.
    EXPECT_TRUE(near(pixel(sheet, 230, 505), ui::rgb(0x7F8000), 3)) << "the strip blends between stops";
}

TEST(StudioSheets, Controls) {
    Sheet s({900, 320});
    if (!s.window) GTEST_SKIP() << "no display";
    ui::Context& context = s.context;
    const Color32 green = ui::rgb(0x33FF66), ink = ui::rgb(0xE8E2D0), amber = ui::rgb(0xFFB020);
    ui::Image sheet = capture(context, *s.window, {900, 320}, [&](ui::Region& root) {
        ui::Painter p = root.painter();
        paint_knob(context, p, {40, 50}, 20, false, 3);
        paint_knob(context, p, {100, 50}, 20, true, 7);
        for (int i = 0; i < 4; ++i) {
            // Values 0, 1/3, 2/3 and 1 show both end stops; the materials are the even ones from 0
            // to 6.
            paint_dial(context, p, {{140.0f + i * 70, 20}, {200.0f + i * 70, 80}}, 40, i / 3.0f,
                       static_cast<RackMaterial>(i * 2), ink, amber, true);
        }
        paint_fader(p, {{430, 10}, {480, 190}}, 150, 0.7f, false, ink, ui::rgb(0xFF3020), amber);
        paint_fader(p, {{490, 10}, {540, 190}}, 150, 0.3f, true, ink, ui::rgb(0xFF3020), amber);
        paint_toggle_lever(p, {580, 60}, true, false);
        paint_toggle_lever(p, {620, 60}, false, true);
        paint_led(p, {670, 40}, 5, green, true);
        paint_led(p, {700, 40}, 5, green, false);
        paint_lamp_bar(p, {{660, 70}, {720, 80}}, amber, true);
        // 0.5 is about −6 dB, so the needle stands where the red zone begins.
        paint_vu_meter(p, {{20, 120}, {220, 260}}, 0.5f, true);
        // Characters stand 30 apart in this order, so an index in the string gives the x of a
        // probe: '1' is at index 3 and '9' at 11.
        const char* digits = "+-0123456789";
        for (int i = 0; digits[i]; ++i)
            paint_seven_segment(p, {260.0f + i * 30, 240}, 14, static_cast<unsigned char>(digits[i]), green);
        paint_fitted_label(p, {{740, 20}, {880, 44}}, "Kick drum level", {13, ui::FontFamily::proportional()}, ink);
        paint_focus_marker(p, {{740, 60}, {880, 100}}, {.has_focus = true}, amber);
    });
    EXPECT_TRUE(ui::write_png(ui::test_output_folder() / "studio-controls.png", sheet));
    ASSERT_EQ(sheet.height, 320);
    // Probed 4 below the centre to clear the whitish highlight, which ends about 2.1 below it.
    EXPECT_TRUE(near(pixel(sheet, 670, 44), green, 12)) << "lit LED";
    EXPECT_FALSE(near(pixel(sheet, 700, 40), green, 60)) << "unlit LED";
    ui::Vec2 nine{260.0f + 11 * 30, 239.5f};  // the "9": its middle segment is lit
    EXPECT_TRUE(near(pixel(sheet, nine.x, nine.y), green, 12));
    ui::Vec2 one_g{260.0f + 3 * 30, 239.5f};  // the "1" leaves its middle segment dark
    EXPECT_FALSE(near(pixel(sheet, one_g.x, one_g.y), green, 60));
    EXPECT_TRUE(near(pixel(sheet, 742.5f, 80), amber, 8)) << "focus marker";
}

}  // namespace
}  // namespace tarvel::olvan
