// The font sheet in a real window: every face, the four CJK subset sets and one sample per language,
// saved as a PNG file in the test output folder. Skipped where there is no display.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "olvan-kit/fonts/kit_fonts.hpp"
#include "olvan-kit/i18n/language.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "olvan-studio-kit/fonts/studio_fonts.hpp"
#include "test-support/ui_screenshot/screenshot_window.hpp"

namespace tarvel::olvan {
namespace {

// Draws the sheet through one body, first as a plain frame and then for the capture, and checks
// that the font registry has no build pending and that the picture holds enough bright pixels to
// be text. The PNG is written for viewing and is not compared with a reference.
TEST(FontSheet, EveryFaceSetAndLanguage) {
    ui::Context context;
    auto window = ui::ScreenshotWindow::open(context, 1100, 1000);
    if (!window) GTEST_SKIP() << "no display";
    install_kit_fonts(context);
    install_studio_fonts(context);
    install_theme(dark_theme_tokens(), context, true);
    ui::FrameDriver driver(context);
    ThemeTokens tokens = dark_theme_tokens();
    auto body = [&](ui::Region& root) {
        ui::Painter painter = root.painter();
        painter.rect(root.rect(), 0, tokens.canvas, {});
        // Starts again at the top on every call, since the body runs for both the frame and the
        // capture.
        float y = 10;
        auto row = [&](const ui::FontFamily& family, float size, std::string_view text) {
            painter.text({12, y}, {size, family}, text, tokens.text);
            // The line pitch follows the font size: a row at 18 moves down 24.3.
            y += size * 1.35f;
        };
        row(ui::FontFamily::proportional(), 18, "Proportional: Inter 400 — Gain ∞ ♯ ♭ ″ · Café");
        row(ui::FontFamily::named("olvan-button"), 18, "Button: Inter 500 — Play again");
        row(ui::FontFamily::named("olvan-emphasis"), 18, "Emphasis: Inter 600 — Settings");
        row(ui::FontFamily::monospace(), 18, "Monospace: 0123456789 {start}–{end}");
        for (const char* face : {"barlow", "serif", "script", "digital"})
            row(ui::FontFamily::named(face), 26, fmt::format("{}: Drum Kit 106 BPM", face));
        for (auto [face, set] : {std::pair{"brush", brush_set()}, std::pair{"stamp", stamp_set()},
                                 std::pair{"engraved", engraved_set()}, std::pair{"block", block_set()}}) {
            std::string_view rest = set;
            while (!rest.empty()) {
                // Cuts by bytes: 120 hold 40 characters of three UTF-8 bytes each, and the last
                // row takes what is left.
                std::string_view line = rest.substr(0, std::min<std::size_t>(rest.size(), 3 * 40));
                row(ui::FontFamily::named(face), 21, line);
                rest.remove_prefix(line.size());
            }
        }
        // The cast needs the languages to be numbered from 0 without gaps.
        for (int l = 0; l < language_count; ++l) {
            auto language = static_cast<Language>(l);
            row(ui::FontFamily::proportional(), 16,
                fmt::format("{}: {} · {}", language_tag(language), kit_text(language, "settings.title"),
                            kit_text(language, "transport.space")));
        }
    };
    driver.run({.display_size = {1100, 1000}}, body);
    ui::Image sheet = (*window)->capture(driver, {.display_size = {1100, 1000}, .time = 0.1}, body);
    // Has to come after the drawing, which is what asks for the sheet's glyphs.
    EXPECT_FALSE(context.fonts().needs_build()) << "a glyph of the sheet is in no face";
    EXPECT_TRUE(ui::write_png(ui::test_output_folder() / "font-sheet.png", sheet));
    int lit = 0;
    // Counts pixels with red above 128. The text is light on a dark canvas, so a blank sheet would
    // fall short of 10000, which is under 1% of 1100 × 1000.
    for (const ui::Color32& p : sheet.pixels) lit += p.r > 128;
    EXPECT_GT(lit, 10000);
}

}  // namespace
}  // namespace tarvel::olvan
