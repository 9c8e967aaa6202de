/*
 * Checks chart parsing and measuring through their results: tick spans, ids, song fields and exact
 * error texts. One helper flattens a song into comparable spans, another builds charts with a
 * given number of bars. The tests go from accepted charts to refusals, values on the limits,
 * agreement between parser and measurer, and word splitting. The last one calls the single-bar
 * parser directly, with one state kept between calls.
 */
#include "player-core/chart/chord_chart.hpp"

#include <gtest/gtest.h>

#include "base-core/text.hpp"

#include <string>
#include <vector>

namespace tarvel::player {
namespace {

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

// The separator goes between chords only, so no empty bar appears at either end: a count of 3 with
// "|" gives "C|C|C". With a space there is no bar line, and each word counts as its own bar.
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
    // Ticks follow from 960 per quarter: a bar is 3840, so two chords get 1920 each and three get
    // 1920, 960 and 960. The row "C D E F" spans four bars while "|C D E F|" fills one, because
    // the parser looks for a bar line before it strips the outer ones.
    const Case cases[] = {
        {"default chart",
         "G | D/F# | Em C | D",
         {{"G", 0, 3840}, {"D/F#", 3840, 3840}, {"Em", 7680, 1920}, {"C", 9600, 1920}, {"D", 11520, 3840}},
         15360},
        {"words without bars are one-chord bars",
         "G D Em C",
         {{"G", 0, 3840}, {"D", 3840, 3840}, {"Em", 7680, 3840}, {"C", 11520, 3840}},
         15360},
        {"outer bars are removed once", " | G | D | ", {{"G", 0, 3840}, {"D", 3840, 3840}}, 7680},
        {"three chords take two, one and one",
         "C D E | G",
         {{"C", 0, 1920}, {"D", 1920, 960}, {"E", 2880, 960}, {"G", 3840, 3840}},
         7680},
        {"four words are four bars",
         "C D E F",
         {{"C", 0, 3840}, {"D", 3840, 3840}, {"E", 7680, 3840}, {"F", 11520, 3840}},
         15360},
        {"four chords in one bar",
         "|C D E F|",
         {{"C", 0, 960}, {"D", 960, 960}, {"E", 1920, 960}, {"F", 2880, 960}},
         3840},
        {"unicode white space separates chords",
         "C\u3000G\u00a0|\u2003Am",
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
    // The order of checks decides which text wins. 2049 spaces hit the length limit because the
    // raw text is sized before trimming. An empty text never reaches a bar and asks for a
    // progression, whereas "|" leaves one empty bar, which fails the chord count. The 33rd bar is
    // refused once 32 * 3840 = 122880 ticks are used.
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
    // Padding counts toward the limit: 1 + 2047 bytes is exactly 2048, and trimming then leaves a
    // one-chord chart.
    EXPECT_TRUE(parse_chord_chart("C" + std::string(2047, ' '), 120).has_value());
    // The length rule passes a 48-byte word; the chord parser then judges its quality.
    const auto long_symbol = parse_chord_chart("C" + std::string(47, '7'), 120);
    ASSERT_FALSE(long_symbol.has_value());
    EXPECT_NE(long_symbol.error(), "Chord symbol is too long");
}

// Measuring walks the chart as parsing does: the same length or the same text, whatever fails.
TEST(ChordChart, MeasuresWhatItWouldParse) {
    // Several charts aim at the measurer's memory of recent symbols: "C C C Hm" must still fail
    // after skipped repeats, and in "Cm7 Cm7x" the longer word must not pass for the one already
    // read.
    const std::string charts[] = {
        "G | D/F# | Em C | D",
        "G D Em C",
        " | G | D | ",
        "C D E | G",
        "|C D E F|",
        "C\u3000G\u00a0|\u2003Am",
        "C D E F G | G",
        "G || D",
        "|",
        "",
        " \t ",
        bars_of(32, " | "),
        bars_of(33, " "),
        bars_of(33, "|"),
        "C" + std::string(48, '7'),
        "C" + std::string(47, '7'),
        "C Hm",
        "C C C Hm",
        "Am Am | Am Cxyz",
        "C | C/ | G",
        "Bbmin7/Ab G7(b9) | C6/9 Db7(b9)/F",
        "C7 C7 C7 C7 | C7 C7 C7 C7 | C7 C7 Z",
        "Cm7 Cm7x",
        "C Cb C# Cb#",
        "C" + std::string(2047, ' '),
    };
    for (const std::string& chart : charts) {
        for (const std::uint16_t bpm : {39, 40, 120, 220, 221}) {
            SCOPED_TRACE(chart + " at " + std::to_string(bpm));
            const auto song = parse_chord_chart(chart, bpm);
            const auto measure = measure_chord_chart(chart, bpm);
            ASSERT_EQ(measure.has_value(), song.has_value());
            if (song) {
                EXPECT_EQ(measure->length_ticks, song->length_ticks);
                EXPECT_EQ(measure->ticks_per_quarter, song->ticks_per_quarter);
            } else {
                EXPECT_EQ(measure.error(), song.error());
            }
        }
    }
}

// Chords are split by exactly the characters the shared text rule calls white space.
TEST(ChordChart, SplitsAtUnicodeWhiteSpaceOnly) {
    // Beside real white space the list holds near misses such as U+200B and U+FEFF, and the
    // cut-off UTF-8 sequences \xc2 and \xe3\x80, which do not decode once "G" follows.
    const char* const separators[] = {
        "\t",     "\n",     "\v",     "\f",     "\r",     " ",      "\u0085", "\u00a0", "\u1680", "\u2000", "\u2001",
        "\u2002", "\u2003", "\u2004", "\u2005", "\u2006", "\u2007", "\u2008", "\u2009", "\u200a", "\u2028", "\u2029",
        "\u202f", "\u205f", "\u3000", "\u200b", "\u180e", "\u001c", "\u001f", "\ufeff", "\u00ad", "\xc2",   "\xe3\x80",
    };
    for (const char* separator : separators) {
        const std::string chart = std::string("C") + separator + "G";
        SCOPED_TRACE(chart);
        // The shared splitter is the oracle here. When it finds two words, the first bar holds C
        // and G; otherwise the bar is one word with the separator inside, which must fail as a
        // chord symbol.
        const bool splits = base::split_unicode_whitespace(chart).size() == 2;
        // The added bar line makes C and G share a bar, so C gets 1920 ticks; without it each word
        // would be a bar of 3840.
        const auto song = parse_chord_chart(chart + " | D", 120);
        ASSERT_EQ(song.has_value(), splits) << (song ? "" : song.error());
        if (splits) {
            EXPECT_EQ(spans_of(*song).front(), (Span{"C", 0, 1920}));
        }
    }
}

TEST(ChordChart, AFailingBarAppendsNothing) {
    ChartState state;
    state.template_chord.symbol = "C";
    ASSERT_TRUE(parse_chart_measure("C G", state).has_value());
    // Am is accepted before Hm fails, so this shows that a bar's chords are held back until the
    // whole bar has passed.
    const auto failed = parse_chart_measure("Am Hm", state);
    ASSERT_FALSE(failed.has_value());
    EXPECT_EQ(state.chords.size(), 2u);
    EXPECT_EQ(state.ticks_used, 3840u);
    ASSERT_TRUE(parse_chart_measure("Am", state).has_value());
    // The next id comes from the two chords kept, so the dropped Am leaves no gap.
    EXPECT_EQ(state.chords.back().id, "chord-3");
}

}  // namespace
}  // namespace tarvel::player
