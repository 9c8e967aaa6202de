#include <gtest/gtest.h>

#include <string>

#include "olvan-studio-kit/fonts/studio_fonts.hpp"
#include "player-kit/surface/player_surface.hpp"
#include "player-kit/text/player_catalog.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::player_kit {
namespace {

// The symbols the panels draw besides the catalogue's texts: sharp, flat, the pad's two-way arrow,
// minus, double prime and the multiplication sign.
constexpr std::string_view player_symbol_glyphs = "\u266F\u266D\u2194\u2212\u2033\u00D7";

// Through the real faces: after the start-up install, every text of every language (and the
// symbols the panels draw beside them) lays out at the sizes the panels use without a glyph that
// the atlas lacks.
TEST(PlayerCatalogGlyphs, EveryTextLaysOutWithoutAMissingGlyph) {
    ui::Context context;
    install_player_fonts_and_theme(context);
    ui::FrameDriver driver(context);
    driver.run({}, [](ui::Region&) {});
    ASSERT_FALSE(context.fonts().needs_build());

    std::vector<std::pair<std::string, std::string_view>> texts{{"symbols", player_symbol_glyphs}};
    for (const olvan::TextEntry& e : player_texts_en()) texts.emplace_back("en " + std::string(e.key), e.text);
    for (const olvan::LanguageTable& table : player_language_tables()) {
        for (const olvan::TextEntry& e : table.entries) {
            texts.emplace_back(std::string(olvan::language_tag(table.language)) + " " + std::string(e.key), e.text);
        }
    }
    driver.run({}, [&](ui::Region& root) {
        const ui::Painter painter = root.painter();
        for (float size : {10.0f, 10.5f, 12.5f, 13.0f, 14.0f}) {
            for (const auto& [name, text] : texts) {
                (void)painter.measure_text({size, ui::FontFamily::proportional()}, text);
                (void)painter.measure_text(olvan::font_for_text(root, "barlow", text, size, false), text);
                ASSERT_FALSE(context.fonts().needs_build()) << name << " at " << size;
            }
        }
    });
    for (const auto& [name, text] : texts) {
        for (std::string_view rest = text; !rest.empty();) {
            const char32_t c = ui::next_codepoint(rest);
            EXPECT_TRUE(context.fonts().has_glyph(ui::FontFamily::proportional(), c))
                << name << " U+" << std::hex << static_cast<unsigned>(c);
        }
    }
}

}  // namespace
}  // namespace tarvel::player_kit
