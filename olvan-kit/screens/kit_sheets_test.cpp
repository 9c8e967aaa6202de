// Screenshots of the kit in a real window (SDL2 + OpenGL under xvfb-run): the icon sheet and the
// theme sheets, saved as PNG files in the test output folder. Skipped where there is no display.
#include <gtest/gtest.h>

#include <cmath>

#include "olvan-kit/fonts/kit_fonts.hpp"
#include "olvan-kit/icons/icon.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "test-support/ui_screenshot/screenshot_window.hpp"

namespace tarvel::olvan {
namespace {

// Hands the window to the caller and turns a failed open into null, which the tests answer by
// skipping.
std::unique_ptr<ui::ScreenshotWindow> open_window(ui::Context& context, int width, int height) {
    auto window = ui::ScreenshotWindow::open(context, width, height);
    if (!window) return nullptr;
    return std::move(*window);
}

// The reference points into the image, so the image must outlive it; the point must lie inside the
// image.
const ui::Color32& pixel(const ui::Image& image, float x, float y) {
    return image.pixels[static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)];
}

// WCAG relative luminance and contrast ratio of two opaque colours.
double luminance(ui::Color32 c) {
    // Undoes the sRGB encoding so that the channels can be weighted as linear light: 255 becomes 1
    // and 0 stays 0.
    auto channel = [](std::uint8_t v) {
        double s = v / 255.0;
        return s <= 0.03928 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.r) + 0.7152 * channel(c.g) + 0.0722 * channel(c.b);
}
double contrast(ui::Color32 a, ui::Color32 b) {
    double la = luminance(a), lb = luminance(b);
    // The lighter colour goes on top, so the order of the arguments does not matter. Equal colours
    // give 1, and black on white gives 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(KitSheets, IconSheetAtThreeSizes) {
    ui::Context context;
    install_theme(dark_theme_tokens(), context, true);
    auto window = open_window(context, 1000, 1240);
    if (!window) GTEST_SKIP() << "no display";
    ui::FrameDriver driver(context);
    const float sizes[] = {16, 20, 40};
    // Places icons 20 to a row, with 12 rows reserved per section. The sections start at 0, 12 *
    // 24 + 16 = 304 and 304 + 12 * 28 + 16 = 656, and the last ends at 656 + 12 * 48 + 8 = 1240,
    // the window's height. More than 240 icons would run into the next section.
    auto cell_of = [&](int section, int id) {
        float top = 0;
        for (int s = 0; s < section; ++s) top += 12 * (sizes[s] + 8) + 16;
        float cell = sizes[section] + 8;
        return ui::Rect{{8 + (id % 20) * cell, 8 + top + (id / 20) * cell},
                        {8 + (id % 20) * cell + sizes[section], 8 + top + (id / 20) * cell + sizes[section]}};
    };
    ThemeTokens tokens = dark_theme_tokens();
    ui::Image sheet = window->capture(driver, {.display_size = {1000, 1240}}, [&](ui::Region& root) {
        ui::Painter painter = root.painter();
        painter.rect(root.rect(), 0, tokens.canvas, {});
        for (int section = 0; section < 3; ++section)
            for (int id = 0; id < icon_count; ++id)
                draw_icon(static_cast<Icon>(id), painter, cell_of(section, id), tokens.text);
    });
    EXPECT_TRUE(ui::write_png(ui::test_output_folder() / "icon-sheet.png", sheet));
    for (int id = 0; id < icon_count; ++id) {
        ui::Rect cell = cell_of(1, id);
        int lit = 0;
        // Counts bright pixels in the 20-point section, which works because the dark theme draws
        // light icons on a dark canvas. An icon that drew nothing would leave the count at zero.
        for (float y = cell.min.y; y < cell.max.y; ++y)
            for (float x = cell.min.x; x < cell.max.x; ++x) lit += pixel(sheet, x, y).g > 128;
        EXPECT_GT(lit, 8) << icon_name(static_cast<Icon>(id));
    }
}

TEST(KitSheets, ThemeSheetsMatchTheTokensAndTextIsReadable) {
    for (const ThemeTokens& tokens : {dark_theme_tokens(), light_theme_tokens()}) {
        // Each theme gets its own context, so no theme or glyph state carries over from the other.
        ui::Context context;
        install_kit_fonts(context);
        install_theme(tokens, context, true);
        auto window = open_window(context, 900, 420);
        if (!window) GTEST_SKIP() << "no display";
        ui::FrameDriver driver(context);
        // The index into this list picks both the swatch's place and the token it is checked
        // against. The loops that draw and check use the literal 14, so a new entry has to change
        // them as well.
        const Color32 ThemeTokens::*fields[] = {
            &ThemeTokens::canvas,    &ThemeTokens::surface,     &ThemeTokens::raised,  &ThemeTokens::text,
            &ThemeTokens::text_weak, &ThemeTokens::border,      &ThemeTokens::accent,  &ThemeTokens::accent_strong,
            &ThemeTokens::on_accent, &ThemeTokens::accent_tint, &ThemeTokens::control, &ThemeTokens::danger,
            &ThemeTokens::success,   &ThemeTokens::warning};
        // Seven swatches to a row, each 110 by 60: number 8 is in column 1 of row 1 and spans x
        // 135 to 245 and y 80 to 140.
        auto swatch = [](int i) {
            return ui::Rect{{10.0f + (i % 7) * 125, 10.0f + (i / 7) * 70},
                            {120.0f + (i % 7) * 125, 70.0f + (i / 7) * 70}};
        };
        auto text_box = [](int i) { return ui::Rect{{10.0f + i * 295, 180}, {290.0f + i * 295, 260}}; };
        const Color32 backgrounds[] = {tokens.canvas, tokens.surface, tokens.raised};
        auto body = [&](ui::Region& root) {
            ui::Painter painter = root.painter();
            // The grey backdrop is not a token, so a swatch that failed to draw stands out in the
            // comparison.
            painter.rect(root.rect(), 0, ui::rgb(0x808080), {});
            for (int i = 0; i < 14; ++i) painter.rect(swatch(i), 0, tokens.*fields[i], {});
            for (int i = 0; i < 3; ++i) {
                painter.rect(text_box(i), 0, backgrounds[i], {});
                painter.text(text_box(i).min + ui::Vec2{12, 16}, {27, ui::FontFamily::proportional()}, "Tarvel Aa 08",
                             tokens.text);
                painter.text(text_box(i).min + ui::Vec2{12, 52}, {13, ui::FontFamily::proportional()}, "Secondary text",
                             tokens.text_weak);
            }
        };
        driver.run({.display_size = {900, 420}}, body);  // the first frame bakes the glyphs it lacked
        ui::Image sheet = window->capture(driver, {.display_size = {900, 420}, .time = 0.1}, body);
        EXPECT_TRUE(ui::write_png(
            ui::test_output_folder() / (tokens.dark ? "theme-sheet-dark.png" : "theme-sheet-light.png"), sheet));
        for (int i = 0; i < 14; ++i) {
            ui::Vec2 c = swatch(i).center();
            const ui::Color32 got = pixel(sheet, c.x, c.y), want = tokens.*fields[i];
            // The centre is far from blended edges, so a difference of 1 only has to cover
            // rounding.
            EXPECT_LE(std::abs(got.r - want.r), 1) << i;
            EXPECT_LE(std::abs(got.g - want.g), 1) << i;
            EXPECT_LE(std::abs(got.b - want.b), 1) << i;
        }
        for (int i = 0; i < 3; ++i) {
            ui::Rect box = text_box(i);
            // Sampled near the bottom right corner, clear of both text lines.
            ui::Color32 background = pixel(sheet, box.max.x - 4, box.max.y - 4);
            double best = 1.0;
            // Scans only the band of the large line; the secondary line starts at 52. Antialiased
            // edges blend into the background, so the best pixel stands for the text colour.
            for (float y = box.min.y + 16; y < box.min.y + 48; ++y)
                for (float x = box.min.x + 12; x < box.max.x - 12; ++x)
                    best = std::max(best, contrast(pixel(sheet, x, y), background));
            EXPECT_GE(best, 4.5) << (tokens.dark ? "dark" : "light") << " background " << i;
            // Checks the tokens themselves, apart from how the glyphs were rendered.
            EXPECT_GE(contrast(tokens.text, backgrounds[i]), 4.5);
        }
    }
}

}  // namespace
}  // namespace tarvel::olvan
