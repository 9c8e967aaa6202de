/*
 * Checks the installed kit fonts from registration to drawn text: the order of faces in each
 * family, the family style_font_with_size picks, glyph coverage of the catalog texts and the drawn
 * width of ideographs. Each test starts from a fresh context. Those that need glyphs or widths run
 * a frame through FrameDriver, since the atlas has to be built before they can ask.
 */
#include <gtest/gtest.h>

#include "olvan-kit/fonts/kit_fonts.hpp"
#include "olvan-kit/i18n/kit_catalog.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::olvan {
namespace {

using ui::FontFamily;

TEST(KitFonts, FamiliesInFallbackOrder) {
    ui::Context context;
    install_kit_fonts(context);
    const ui::FontRegistry& fonts = context.fonts();
    using Names = std::vector<std::string>;
    // The default DejaVuSans sits between the two kit faces, because Inter was added at the front
    // and the CJK face at the back. These lists expect a CJK face to be found, since
    // install_cjk_font adds nothing without one.
    EXPECT_EQ(fonts.family_fonts(FontFamily::proportional()),
              (Names{"olvan-inter-regular", "DejaVuSans", "olvan-cjk"}));
    // Monospace gets no Inter face, only the CJK fallback.
    EXPECT_EQ(fonts.family_fonts(FontFamily::monospace()), (Names{"DejaVuSansMono", "olvan-cjk"}));
    EXPECT_EQ(fonts.family_fonts(FontFamily::named("olvan-button")),
              (Names{"olvan-inter-button", "olvan-ui-fallback-DejaVuSans", "olvan-cjk"}));
    EXPECT_EQ(fonts.family_fonts(FontFamily::named("olvan-emphasis")),
              (Names{"olvan-inter-emphasis", "olvan-ui-fallback-DejaVuSans", "olvan-cjk"}));
    for (ui::Theme theme : {ui::Theme::dark, ui::Theme::light}) {
        const ui::KitStyle& style = *context.style_for(theme);
        EXPECT_EQ(style.text_style(ui::TextStyle::button)->family, FontFamily::named("olvan-button"));
        EXPECT_EQ(style.text_style(ui::TextStyle::heading)->family, FontFamily::named("olvan-emphasis"));
        // Only the family changes: in both themes the heading keeps the size it has in the
        // toolkit's default dark style.
        EXPECT_EQ(style.text_style(ui::TextStyle::heading)->size,
                  ui::default_dark_style().text_style(ui::TextStyle::heading)->size);
        EXPECT_EQ(style.text_style(ui::TextStyle::body)->family, FontFamily::proportional());
    }
}

TEST(KitFonts, StyleFontWithSize) {
    ui::Context context;
    ui::KitStyle style = ui::default_dark_style();
    apply_kit_text_styles(style);
    struct Case {
        const char* name;
        std::function<void(ui::KitStyle&)> change;
        FontFamily want;
    };
    const Case cases[] = {
        {"heading family", [](ui::KitStyle&) {}, FontFamily::named("olvan-emphasis")},
        {"override font wins",
         [](ui::KitStyle& s) {
             // Size 9 must not come through; the result is expected at the requested 21.
             s.override_font = ui::FontChoice{9, FontFamily::monospace()};
         },
         FontFamily::monospace()},
        {"body without a heading", [](ui::KitStyle& s) { s.text_style(ui::TextStyle::heading).reset(); },
         FontFamily::proportional()},
        {"no styles at all", [](ui::KitStyle& s) { s.text_styles = {}; }, FontFamily::proportional()},
    };
    for (const auto& c : cases) {
        // Each case changes its own copy, so a heading removed in one case is still there for the
        // next.
        ui::KitStyle s = style;
        c.change(s);
        ui::Region region(context, {{0, 0}, {10, 10}}, nullptr);
        region.set_style(std::make_shared<const ui::KitStyle>(s));
        EXPECT_EQ(style_font_with_size(region, 21), (ui::FontChoice{21, c.want})) << c.name;
    }
}

// Through the real registry and a baked atlas: every catalog text of every language draws.
TEST(KitFonts, NoCatalogTextMissesAGlyph) {
    ui::Context context;
    install_kit_fonts(context);
    ui::FrameDriver driver(context);
    // An empty frame is enough to build the atlas, and has_glyph is asked only after that.
    driver.run({}, [](ui::Region&) {});
    ASSERT_FALSE(context.fonts().needs_build());
    auto check = [&](std::span<const TextEntry> entries, const char* table) {
        for (const TextEntry& e : entries) {
            // next_codepoint takes one code point off the front of rest, so the loop ends when the
            // text is used up.
            for (std::string_view rest = e.text; !rest.empty();) {
                char32_t c = ui::next_codepoint(rest);
                for (const FontFamily& family : {FontFamily::proportional(), FontFamily::named("olvan-button"),
                                                 FontFamily::named("olvan-emphasis")})
                    EXPECT_TRUE(context.fonts().has_glyph(family, c))
                        << table << " " << e.key << " U+" << std::hex << static_cast<unsigned>(c);
            }
        }
    };
    // English is not among kit_language_tables, so it needs a call of its own.
    check(kit_texts_en(), "en");
    for (const LanguageTable& t : kit_language_tables()) check(t.entries, language_tag(t.language).data());
}

// Through every UI family, an ideograph is one em wide at the size asked for, as Latin text of that
// size would have it; the CJK face's own tall line would make it 0.69 of that.
TEST(KitFonts, CjkTextDrawsAtTheSizeAskedFor) {
    ui::Context context;
    install_kit_fonts(context);
    if (!context.fonts().font("olvan-cjk")) GTEST_SKIP() << "no CJK face found";
    ui::FrameDriver driver(context);
    for (float size : {10.5f, 13.0f, 18.0f}) {
        for (const FontFamily& family :
             {FontFamily::proportional(), FontFamily::named("olvan-button"), FontFamily::named("olvan-emphasis")}) {
            float width = 0;
            driver.run({}, [&](ui::Region& root) { width = root.painter().measure_text({size, family}, "鼓音").x; });
            // Two ideographs of one em each: at size 13 the width should be 26, within half a
            // unit. At 0.69 of the size it would be about 17.9 and fail.
            EXPECT_NEAR(width, 2 * size, 0.5f) << family.name << " at " << size;
        }
    }
}

}  // namespace
}  // namespace tarvel::olvan
