/*
 * Runs charts that must be refused through the chart parser, hands the error it returns to
 * composer_reason_text, and compares the result with the exact words expected in each language. A
 * second test passes reasons written by hand, to cover text that matches no row and braces inside
 * a typed symbol.
 */
#include "player-kit/text/composer_reason.hpp"

#include <gtest/gtest.h>

#include "player-core/chart/chord_chart.hpp"
#include "player-kit/text/player_catalog.hpp"

namespace tarvel::player_kit {
namespace {

using olvan::Language;

// The reason the chart parser itself gives, so a reworded composer text cannot slip past the rows.
std::string refusal_of(std::string_view chart) {
    auto parsed = player::parse_chord_chart(chart, 120);
    EXPECT_FALSE(parsed.has_value()) << chart;
    // EXPECT_FALSE does not stop the test, so a chart that parses after all yields an empty reason
    // here instead of reading an absent error. Each case expects some text, so its comparison then
    // fails too.
    return parsed ? std::string() : parsed.error();
}

// What follows the matched start is carried over as written: "H7" whole for a bad root, but only
// "zz" from "Gzz" for a bad quality.
TEST(ComposerReason, TheChartsOwnTextInTheUsersLanguageWithTheSymbolAsTyped) {
    struct Case {
        const char* chart;
        Language language;
        std::string_view shown;
    };
    const Case cases[] = {
        {"C D E F G | G", Language::en, "Enter one to four chords per bar"},
        {"C D E F G | G", Language::de, "Ein bis vier Akkorde pro Takt eingeben"},
        {"C D E F G | G", Language::zh_cn, "每小节请输入一到四个和弦"},
        {"G || D", Language::fr, "Saisissez un à quatre accords par mesure"},
        {"F7 | H7", Language::en, "invalid chord: invalid root: H7"},
        {"F7 | H7", Language::ja, "無効なコード：無効なルート音：H7"},
        {"F7 | H7", Language::ru, "Неверный аккорд: неверный основной тон: H7"},
        {"C Gzz", Language::es, "Acorde no válido: tipo de acorde no admitido: zz"},
        {"   ", Language::ko, "코드 진행을 입력하세요"},
        {"C | C | C | C | C | C | C | C | C | C | C | C | C | C | C | C | C | C | C | C | C | C | C | C | C | C | C | "
         "C | C | C | C | C | C",
         Language::pt, "Compassos demais"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(composer_reason_text(player_catalog(c.language), refusal_of(c.chart)), c.shown)
            << c.chart << " in " << olvan::language_tag(c.language);
    }
}

TEST(ComposerReason, AnyOtherReasonAsTheComposerWroteItAndBracesAreNotAPattern) {
    const olvan::TextCatalog german = player_catalog(Language::de);
    EXPECT_EQ(composer_reason_text(german, "Incompatible instrument settings"), "Incompatible instrument settings");
    // The root row comes before the shorter "invalid chord: " row, so it wins. The rest, "{}{0}",
    // is put in the slot and not searched again.
    EXPECT_EQ(composer_reason_text(german, "invalid chord: invalid root: {}{0}"),
              "Ungültiger Akkord: ungültiger Grundton: {}{0}");
    EXPECT_EQ(composer_reason_text(german, ""), "");
}

}  // namespace
}  // namespace tarvel::player_kit
