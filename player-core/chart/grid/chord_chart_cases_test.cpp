/*
 * Pins down the chart parser and the single-bar parser, largely by tables of text and expected
 * outcome. Songs are reduced to spans of symbol, start and length for comparison, and generated
 * charts of repeated C bars probe the bar limit. The tests cover accepted layouts, the error texts
 * of broken rules, values exactly on the limits, and a state that must survive a failed bar.
 */
#include "player-core/chart/grid/chord_chart.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tarvel::player {
namespace {

// The part of a chord that the grid decides, plus its symbol. The defaulted equality lets whole
// vectors be compared at once, so a missing or extra chord fails as surely as a shifted one.
struct Span {
    std::string symbol;
    std::uint64_t start;
    std::uint64_t length;
    bool operator==(const Span&) const = default;
};

std::vector<Span> spans_of(const sequencer::Song& song) {
    std::vector<Span> spans;
    for (const auto& chord : song.chords) spans.push_back({chord.symbol, chord.start_tick, chord.length_ticks});
    return spans;
}

// With " " the result has no bar line, so each C becomes a bar; with "|" the bars are explicit.
// Both forms must run into the same bar limit.
std::string bars_of(std::size_t count, std::string_view separator) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) {
        if (i > 0) text += separator;
        text += "C";
    }
    return text;
}

TEST(ChordChart, LaysBarsOnTheFourFourGrid) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<Span> spans;
        std::uint64_t length;
    };
    // Outer spaces are trimmed before the outer bar lines are removed, so " | G | D | " becomes "
    // G | D " and yields two bars, with no empty ones at the ends.
    const Case cases[] = {
        {"default chart", "G | D/F# | Em C | D",
         {{"G", 0, 3840}, {"D/F#", 3840, 3840}, {"Em", 7680, 1920}, {"C", 9600, 1920}, {"D", 11520, 3840}},
         15360},
        {"words without bars are one-chord bars", "G D Em C",
         {{"G", 0, 3840}, {"D", 3840, 3840}, {"Em", 7680, 3840}, {"C", 11520, 3840}},
         15360},
        {"outer bars are removed once", " | G | D | ", {{"G", 0, 3840}, {"D", 3840, 3840}}, 7680},
        {"three chords take two, one and one", "C D E | G",
         {{"C", 0, 1920}, {"D", 1920, 960}, {"E", 2880, 960}, {"G", 3840, 3840}},
         7680},
        {"four words are four bars", "C D E F",
         {{"C", 0, 3840}, {"D", 3840, 3840}, {"E", 7680, 3840}, {"F", 11520, 3840}},
         15360},
        {"four chords in one bar", "|C D E F|",
         {{"C", 0, 960}, {"D", 960, 960}, {"E", 1920, 960}, {"F", 2880, 960}},
         3840},
        {"unicode white space separates chords", "C\u3000G\u00a0|\u2003Am",
         {{"C", 0, 1920}, {"G", 1920, 1920}, {"Am", 3840, 3840}},
         7680},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto song = parse_chord_chart(c.text, 120);
        ASSERT_TRUE(song.has_value()) << song.error();
        EXPECT_EQ(spans_of(*song), c.spans);
        EXPECT_EQ(song->length_ticks, c.length);
        EXPECT_EQ(song->name, "Accompaniment");
        EXPECT_EQ(song->tempo, 120.0f);
        EXPECT_EQ(song->ticks_per_quarter, 960);
        ASSERT_EQ(song->sections.size(), 1u);
        EXPECT_EQ(song->sections[0].id, "section-a");
        EXPECT_EQ(song->sections[0].label, "A");
        // The section's end must follow the chart: the four bars of the default chart put it at 4
        // * 3840 = 15360.
        EXPECT_EQ(song->sections[0].end_tick, c.length);
        for (std::size_t i = 0; i < song->chords.size(); ++i) {
            EXPECT_EQ(song->chords[i].id, "chord-" + std::to_string(i + 1));
            EXPECT_EQ(song->chords[i].source, "user");
        }
    }
}

TEST(ChordChart, ReportsTheFirstFailingRule) {
    struct Case {
        const char* name;
        std::string text;
        std::uint16_t bpm;
        std::string error;
    };
    // Removing the outer bar lines does not touch the empty middle bar of "G || D", so it fails
    // the chord count. "C Hm" has no bar line, so Hm is the second bar, and the chord error's own
    // text is passed on.
    const Case cases[] = {
        {"tempo below the range", "C", 39, "Outside the supported tempo or chart length"},
        {"tempo above the range", "C", 221, "Outside the supported tempo or chart length"},
        {"chart of 2049 bytes", std::string(2049, ' '), 120, "Outside the supported tempo or chart length"},
        {"empty chart", "", 120, "Enter a chord progression"},
        {"spaces only", "   \t ", 120, "Enter a chord progression"},
        {"a lone bar line", "|", 120, "Enter one to four chords per bar"},
        {"empty bar", "G || D", 120, "Enter one to four chords per bar"},
        {"five chords in a bar", "C D E F G | G", 120, "Enter one to four chords per bar"},
        {"33 one-chord bars", bars_of(33, " "), 120, "Too many measures"},
        {"33 bars with bar lines", bars_of(33, "|"), 120, "Too many measures"},
        {"49-byte symbol", "C" + std::string(48, '7'), 120, "Chord symbol is too long"},
        {"bad root", "C Hm", 120, "invalid chord: invalid root: Hm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto song = parse_chord_chart(c.text, c.bpm);
        ASSERT_FALSE(song.has_value());
        EXPECT_EQ(song.error(), c.error);
    }
}

TEST(ChordChart, LimitsAreInclusive) {
    const auto thirty_two = parse_chord_chart(bars_of(32, " | "), 40);
    ASSERT_TRUE(thirty_two.has_value()) << thirty_two.error();
    EXPECT_EQ(thirty_two->length_ticks, 122880u);
    EXPECT_TRUE(parse_chord_chart("C", 220).has_value());
    // The byte limit applies to the untrimmed text: 2047 spaces and the C make 2048, which is
    // still allowed.
    EXPECT_TRUE(parse_chord_chart("C" + std::string(2047, ' '), 120).has_value());
    // The length rule passes a 48-byte word; the chord parser then judges its quality.
    const auto long_symbol = parse_chord_chart("C" + std::string(47, '7'), 120);
    ASSERT_FALSE(long_symbol.has_value());
    EXPECT_NE(long_symbol.error(), "Chord symbol is too long");
}

TEST(ChordChart, AFailingBarAppendsNothing) {
    ChartState state;
    state.template_chord.symbol = "C";
    ASSERT_TRUE(parse_chart_measure("C G", state).has_value());
    const auto failed = parse_chart_measure("Am Hm", state);
    ASSERT_FALSE(failed.has_value());
    // Two chords and one bar of 3840 ticks remain from "C G"; Am was read before Hm failed but
    // never reached the state.
    EXPECT_EQ(state.chords.size(), 2u);
    EXPECT_EQ(state.ticks_used, 3840u);
    ASSERT_TRUE(parse_chart_measure("Am", state).has_value());
    // The state stays usable after the failure, and numbering goes on from the two chords it
    // holds.
    EXPECT_EQ(state.chords.back().id, "chord-3");
}

}  // namespace
}  // namespace tarvel::player
