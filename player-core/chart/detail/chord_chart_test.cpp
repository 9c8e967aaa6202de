/*
 * Runs whole charts through the parser and compares symbols, ids, ticks and error texts with fixed
 * expectations. Accepted charts are checked field by field and refused ones by exact text. The
 * last test sits on the upper bar and symbol limits and on both ends of the tempo range. A fatal
 * assertion on the parse comes before its song or error is used.
 */
#include "player-core/chart/chord_chart.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel::player {
namespace {

struct Chord {
    std::string symbol;
    std::uint64_t start;
    std::uint64_t length;
};

// Builds bars of one chord joined by bar lines: a count of 2 gives "C | C", and 0 gives an empty
// text.
std::string bars_of(std::size_t count, std::string_view chord = "C") {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i != 0) text += " | ";
        text += chord;
    }
    return text;
}

TEST(ChordChart, GridTicks) {
    struct Case {
        std::string text;
        std::vector<Chord> chords;
        std::uint64_t length;
    };
    // "C D E F |" is one bar of four 960-tick chords, since the trailing bar line is noticed
    // before it is stripped; without it the same words fill four bars of 3840.
    const Case cases[] = {
        {"G | D/F# | Em C | D",
         {{"G", 0, 3840}, {"D/F#", 3840, 3840}, {"Em", 7680, 1920}, {"C", 9600, 1920}, {"D", 11520, 3840}},
         15360},
        {"G D Em C", {{"G", 0, 3840}, {"D", 3840, 3840}, {"Em", 7680, 3840}, {"C", 11520, 3840}}, 15360},
        {"| G | D |", {{"G", 0, 3840}, {"D", 3840, 3840}}, 7680},
        {"C D E | G", {{"C", 0, 1920}, {"D", 1920, 960}, {"E", 2880, 960}, {"G", 3840, 3840}}, 7680},
        {"C D E F", {{"C", 0, 3840}, {"D", 3840, 3840}, {"E", 7680, 3840}, {"F", 11520, 3840}}, 15360},
        {"C D E F |", {{"C", 0, 960}, {"D", 960, 960}, {"E", 1920, 960}, {"F", 2880, 960}}, 3840},
    };
    for (const auto& c : cases) {
        const auto song = parse_chord_chart(c.text, 120);
        ASSERT_TRUE(song.has_value()) << c.text << ": " << song.error();
        // Fatal, because the loop below indexes both lists by the expected count.
        ASSERT_EQ(song->chords.size(), c.chords.size()) << c.text;
        for (std::size_t i = 0; i < c.chords.size(); ++i) {
            EXPECT_EQ(song->chords[i].symbol, c.chords[i].symbol) << c.text;
            EXPECT_EQ(song->chords[i].id, "chord-" + std::to_string(i + 1)) << c.text;
            EXPECT_EQ(song->chords[i].start_tick, c.chords[i].start) << c.text << " " << i;
            EXPECT_EQ(song->chords[i].length_ticks, c.chords[i].length) << c.text << " " << i;
        }
        EXPECT_EQ(song->length_ticks, c.length) << c.text;
        ASSERT_EQ(song->sections.size(), 1u);
        EXPECT_EQ(song->sections[0].id, "section-a");
        EXPECT_EQ(song->sections[0].end_tick, c.length);
        EXPECT_EQ(song->name, "Accompaniment");
        EXPECT_EQ(song->tempo, 120.0f);
    }
}

TEST(ChordChart, Refusals) {
    struct Case {
        std::string text;
        std::uint16_t bpm;
        std::string error;
    };
    // 2049 times C is also a single overlong word, yet the limits text wins because the whole
    // chart is sized first.
    const Case cases[] = {
        {"G", 39, "Outside the supported tempo or chart length"},
        {"G", 221, "Outside the supported tempo or chart length"},
        {std::string(2049, 'C'), 120, "Outside the supported tempo or chart length"},
        {"", 120, "Enter a chord progression"},
        {"   \t ", 120, "Enter a chord progression"},
        {"|", 120, "Enter one to four chords per bar"},
        {"G || D", 120, "Enter one to four chords per bar"},
        {"C D E F G | G", 120, "Enter one to four chords per bar"},
        {bars_of(33), 120, "Too many measures"},
        {"C" + std::string(48, '7'), 120, "Chord symbol is too long"},
        {"C Hm", 120, "invalid chord: invalid root: Hm"},
    };
    for (const auto& c : cases) {
        const auto song = parse_chord_chart(c.text, c.bpm);
        // Cut to 40 bytes, as one of the charts is 2049 bytes long.
        ASSERT_FALSE(song.has_value()) << c.text.substr(0, 40);
        EXPECT_EQ(song.error(), c.error) << c.text.substr(0, 40);
    }
}

TEST(ChordChart, Limits) {
    const auto longest = parse_chord_chart(bars_of(32), 40);
    ASSERT_TRUE(longest.has_value()) << longest.error();
    // 32 bars of 4 * 960 ticks: 32 * 3840 = 122880.
    EXPECT_EQ(longest->length_ticks, 122880u);
    // 48 bytes pass the length rule and reach the chord parser.
    const auto symbol_48 = parse_chord_chart("C" + std::string(47, '7'), 220);
    ASSERT_FALSE(symbol_48.has_value());
    // The prefix is enough to show that the symbol was refused as a chord and not for its length.
    EXPECT_TRUE(symbol_48.error().starts_with("invalid chord: ")) << symbol_48.error();
}

}  // namespace
}  // namespace tarvel::player
