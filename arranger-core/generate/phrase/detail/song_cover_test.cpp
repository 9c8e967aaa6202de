#include "arranger-core/generate/phrase/song_cover.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace tarvel::arranger {
namespace {

constexpr std::uint64_t end_of_time = UINT64_MAX;

struct Span {
    std::uint64_t start;
    std::uint64_t length;
};

// A song whose chords and sections both lie on `spans`, in that order.
sequencer::Song song_on(const std::vector<Span>& spans) {
    sequencer::Song song;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        sequencer::ChordEvent chord;
        chord.id = fmt::format("c{}", i);
        chord.start_tick = spans[i].start;
        chord.length_ticks = spans[i].length;
        song.chords.push_back(chord);

        sequencer::Section section;
        section.id = fmt::format("s{}", i);
        section.start_tick = spans[i].start;
        section.end_tick = spans[i].start + spans[i].length;
        song.sections.push_back(section);
    }
    return song;
}

// Every span edge, one tick either side, and the ends of the tick range.
std::vector<std::uint64_t> probe_ticks(const std::vector<Span>& spans) {
    std::vector<std::uint64_t> ticks{0, 1, end_of_time - 1, end_of_time};
    for (const Span& span : spans) {
        for (const std::uint64_t edge : {span.start, span.start + span.length}) {
            ticks.push_back(edge);
            ticks.push_back(edge + 1);
            ticks.push_back(edge - 1);
        }
    }
    return ticks;
}

// The index must pick the very element the in-order scan picks (or none), for chords and sections.
void expect_same_as_scan(const sequencer::Song& song, const std::vector<std::uint64_t>& ticks,
                         const std::string& name) {
    const SongCover cover(song);
    for (const std::uint64_t tick : ticks) {
        EXPECT_EQ(cover.chord(tick), covering_chord(song, tick)) << name << " chord at " << tick;
        EXPECT_EQ(cover.section(tick), covering_section(song, tick)) << name << " section at " << tick;
    }
}

TEST(SongCover, AnswersAsTheInOrderScan) {
    struct Case {
        const char* name;
        std::vector<Span> spans;
    };
    const Case cases[] = {
        {"empty list", {}},
        {"sorted and touching", {{0, 10}, {10, 5}, {15, 20}}},
        {"sorted with gaps", {{5, 10}, {30, 5}, {100, 1}}},
        {"unsorted, apart", {{30, 5}, {0, 10}, {12, 3}}},
        {"overlapping: the first in list order wins", {{0, 20}, {10, 20}, {5, 1}}},
        {"later span nested in an earlier one", {{0, 100}, {40, 10}}},
        {"earlier span nested in a later one", {{40, 10}, {0, 100}}},
        {"same start twice", {{10, 5}, {10, 8}}},
        {"duplicate spans", {{0, 4}, {0, 4}, {4, 4}}},
        {"empty spans between and inside others", {{0, 10}, {5, 0}, {10, 0}, {10, 10}}},
        {"single-tick spans", {{0, 1}, {1, 1}, {3, 1}}},
        {"reaching the last tick", {{0, 10}, {end_of_time - 5, 5}}},
        {"reaching past the last tick", {{0, 10}, {end_of_time - 5, 100}}},
        {"whole range", {{0, end_of_time}}},
    };
    for (const Case& c : cases) expect_same_as_scan(song_on(c.spans), probe_ticks(c.spans), c.name);
}

TEST(SongCover, AnswersAsTheInOrderScanOnRandomLists) {
    // Short lists on a small timeline hit every mix of order, gaps, overlaps and empty spans; every
    // other list is laid out like a chart (in order, touching or gapped) to exercise the bisection.
    std::mt19937_64 draw(20261218);
    std::vector<std::uint64_t> ticks;
    for (std::uint64_t tick = 0; tick <= 64; ++tick) ticks.push_back(tick);
    for (int round = 0; round < 2000; ++round) {
        std::vector<Span> spans(draw() % 7);
        const bool chart_like = round % 2 == 0;
        std::uint64_t next = draw() % 4;
        for (Span& span : spans) {
            span.length = draw() % 9;
            span.start = chart_like ? next : draw() % 56;
            next += span.length + draw() % 3;
        }
        expect_same_as_scan(song_on(spans), ticks, fmt::format("round {}", round));
        if (testing::Test::HasFailure()) return;
    }
}

TEST(SongCover, SectionEndingBeforeItStartsHoldsNothing) {
    sequencer::Song song = song_on({{0, 10}, {20, 10}});
    song.sections[0].start_tick = 15;
    song.sections[0].end_tick = 5;
    const SongCover cover(song);
    for (const std::uint64_t tick : {0u, 5u, 10u, 15u, 19u, 20u, 29u, 30u}) {
        EXPECT_EQ(cover.section(tick), covering_section(song, tick)) << tick;
    }
    EXPECT_EQ(cover.section_index(25), std::optional<std::size_t>(1));
}

}  // namespace
}  // namespace tarvel::arranger
