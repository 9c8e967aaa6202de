/*
 * Checks the seeded off-beat displacement on measures and a song built by hand. A copy of the
 * draw, written apart from the code under test, lets a test search for a seed whose outcome it
 * wants and then compare the returned position with one worked out by hand. Table-driven cases pin
 * exact ticks, while sweeps over meters, ordinals and seeds check the rules that hold under every
 * draw. The last test adds chords, which can veto a move or a drop that the measure alone would
 * allow.
 */
#include "arranger-core/generate/catalog_composition/detail/catalog_displacement.hpp"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "arranger-core/style/assembly/builtin_style.hpp"

namespace tarvel::arranger {
namespace {

// A style outside the fixed-figure list, so its off-beats do move. The expected step from cell 20
// to 22 also needs a straight groove: a swung one would push that half-beat position four cells.
constexpr auto rock = static_cast<std::uint8_t>(BuiltinStyle::ClassicRock);

// The four-measure draw written out from its definition, so that tests can pick seeds for each
// of its six outcomes without going through the code under test.
std::uint64_t draw_outcome(std::uint64_t seed, std::uint64_t ordinal) {
    // The two literals take the place of displacement_salt and golden_gamma, so this copy does not
    // follow a change to either. Ordinals 0 to 3 divide to group 0, where the product is zero and
    // just the seed and the salt count.
    std::uint64_t h = seed ^ 0x28242920800000ull ^ ((ordinal / 4) * 0x9E3779B97F4A7C15ull);
    h ^= h >> 30;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 27;
    h *= 0x94D049BB133111EBull;
    // Folds the last xor-shift of the mix into the conversion: (h >> 11) ^ (h >> 42) equals (h ^
    // (h >> 31)) >> 11. The 53 bits left fit a double exactly, and the scale puts u in [0, 1).
    const double u = static_cast<double>((h >> 11) ^ (h >> 42)) * 0x1.0p-53;
    // Truncation gives 0 to 5 in the order of OffbeatMove; u = 0.5 gives 3, Later.
    return static_cast<std::uint64_t>(6.0 * u);
}

// Returns the smallest matching seed. The loop has no upper bound, so the outcome must lie in 0 to
// 5.
std::uint64_t seed_with_outcome(std::uint64_t outcome, std::uint64_t ordinal) {
    for (std::uint64_t seed = 0;; ++seed) {
        if (draw_outcome(seed, ordinal) == outcome) return seed;
    }
}

// One cell is 960 / 8 = 120 ticks, so the measure holds exactly one group of 32 cells.
CompositionMeasure four_four_measure(std::uint64_t ordinal) {
    return {.phased = 0,
            .phase_units = 0,
            .start = ordinal * 3840,
            .length = 3840,
            .beat_ticks = 960,
            .ordinal = ordinal,
            .written_beat_ticks = 960,
            .last = 0,
            .complete = 1};
}

// A measure of a meter: its length and counted beat as the grids lay them out.
struct Meter {
    const char* name;
    std::uint64_t length;
    // Each value in the table is a multiple of eight, which keeps a cell a whole number of ticks:
    // a beat of 48 gives 6.
    std::uint64_t beat;
};

// The 5/4 and 7/8 entries run past one four-beat group (40 and 56 cells), and the last entry ends
// in the middle of a beat, after 12 cells.
constexpr Meter meters[] = {
    {"4/4 at 960", 3840, 960},
    {"3/4 at 480", 1440, 480},
    {"6/8 at 960", 2880, 1440},
    {"7/8 at 96", 336, 48},
    {"5/4 at 120", 600, 120},
    {"7/8 at 480", 1680, 240},
    // The two chart measures of a 7/8 bar grouped 4+3 at 960, the 3/8 part also as the bass grid
    // counts it.
    {"2/4 part of 7/8", 1920, 960},
    {"3/8 part of 7/8", 1440, 480},
    {"3/8 part of 7/8 in quarters", 1440, 960},
};

CompositionMeasure measure_of(const Meter& meter, std::uint64_t ordinal) {
    return {.phased = 0,
            .phase_units = 0,
            .start = ordinal * meter.length,
            .length = meter.length,
            .beat_ticks = meter.beat,
            .ordinal = ordinal,
            .written_beat_ticks = meter.beat,
            .last = 0,
            .complete = 1};
}

TEST(DisplaceCatalogTick, OutcomesOfTheDrawOnOffBeats) {
    // Cells 6 (first half) and 20 (second half) of a measure, at ordinals 0 (first pair of a
    // group) and 2 (second pair), for every outcome of the draw.
    struct Case {
        std::uint64_t outcome;
        std::uint64_t ordinal;
        std::uint64_t cell;
        std::optional<std::uint64_t> to_cell;  // none: dropped
    };
    // clang-format off
    const Case cases[] = {
        {0, 0, 6, 6},         {0, 2, 20, 20},
        {1, 0, 6, 6},         {1, 0, 12, std::nullopt},  // dropped inside beats 2 and 4
        {1, 2, 28, std::nullopt}, {1, 2, 20, 20},
        {2, 0, 6, 4},         {2, 2, 20, 18},
        {3, 0, 6, 8},         {3, 2, 20, 22},
        {4, 0, 6, 4},         {4, 0, 20, 22},  // the leading half pulls, the other pushes
        {4, 2, 6, 8},         {4, 2, 20, 18},  // and they trade roles in the second pair
        {5, 0, 6, 6},         {5, 0, 20, std::nullopt},
        {5, 2, 6, std::nullopt}, {5, 2, 20, 20},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::uint64_t seed = seed_with_outcome(c.outcome, c.ordinal);
        const CompositionMeasure measure = four_four_measure(c.ordinal);
        // For outcome 3 at cell 6 the offset is 720 ticks; 720 * 8 / 960 gives back cell 6, the
        // push makes it 8, and the result is 960 ticks from the start.
        const Displacement result = displace_catalog_tick(rock, seed, measure, measure.start + c.cell * 120);
        SCOPED_TRACE(::testing::Message() << "outcome " << c.outcome << " ordinal " << c.ordinal << " cell " << c.cell);
        ASSERT_EQ(result.keep, c.to_cell.has_value());
        if (c.to_cell) {
            EXPECT_EQ(result.tick, measure.start + *c.to_cell * 120);
        }
    }
}

TEST(DisplaceCatalogTick, MovesStayInsideTheGroupAndTheMeasure) {
    struct Case {
        const char* name;
        std::uint64_t outcome;
        std::uint64_t offset;  // from the measure start
        std::uint64_t expected_offset;
    };
    // The clamp to cells 2 to 30 can turn a move around: cell 1 pulled by two would be -1 and ends
    // at 2, later than it began. Offset 500 truncates to cell 4, so its push lands on cell 6, tick
    // 720. Cell 33 counts as cell 1 of the second group and ends at 34.
    const Case cases[] = {
        {"cell 1 pulled earlier stops at cell 2", 2, 120, 240},
        {"a position between cells is placed on the cell grid", 3, 500, 720},
        {"cell 31 pushed later stops at cell 30", 3, 3720, 3600},
        {"cell 33 of a long measure keeps to its own group", 2, 3840 + 120, 3840 + 240},
    };
    for (const Case& c : cases) {
        const std::uint64_t seed = seed_with_outcome(c.outcome, 0);
        CompositionMeasure measure = four_four_measure(0);
        measure.length = 2 * 3840;  // a 8/4 measure plays two groups
        EXPECT_EQ(displace_catalog_tick(rock, seed, measure, c.offset), (Displacement{true, c.expected_offset}))
            << c.name;
    }
    // A move that would leave the measure keeps the position where it was.
    const CompositionMeasure five_eight{.phased = 1,
                                        .phase_units = 0,
                                        .start = 0,
                                        .length = 1200,
                                        .beat_ticks = 480,
                                        .ordinal = 0,
                                        .written_beat_ticks = 240,
                                        .last = 1,
                                        .complete = 1};
    // Offset 1140 is cell 19 of a 480-tick beat; two cells later is tick 1260, past the length of
    // 1200, so the original tick comes back.
    EXPECT_EQ(displace_catalog_tick(rock, seed_with_outcome(3, 0), five_eight, 1140), (Displacement{true, 1140}));
}

TEST(DisplaceCatalogTick, BeatsAndFixedFigureStylesAreNeverDisplaced) {
    // Raw indices for the styles of fixed_figure_styles; reordering BuiltinStyle means updating
    // them here.
    constexpr std::array fixed = {21, 22, 23, 26, 29, 32, 33, 34, 35, 40, 43, 44, 45, 46, 47};
    for (const Meter& meter : meters) {
        for (std::uint64_t ordinal = 0; ordinal < 12; ++ordinal) {
            const CompositionMeasure measure = measure_of(meter, ordinal);
            for (std::uint64_t seed = 0; seed < 16; ++seed) {
                for (std::uint64_t beat = 0; beat * meter.beat < meter.length; ++beat) {
                    const std::uint64_t tick = measure.start + beat * meter.beat;
                    EXPECT_EQ(displace_catalog_tick(rock, seed, measure, tick), (Displacement{true, tick}))
                        << meter.name;
                }
                for (const int style : fixed) {
                    // One tick past the half beat is never on a beat, so the rule that keeps beats
                    // cannot be what holds this position in place.
                    const std::uint64_t tick = measure.start + meter.beat / 2 + 1;
                    EXPECT_EQ(displace_catalog_tick(static_cast<std::uint8_t>(style), seed, measure, tick),
                              (Displacement{true, tick}))
                        << meter.name << " style " << style;
                }
            }
        }
    }
}

// Whatever the draw, a displaced off-beat moves by exactly a sixteenth within its four-beat group,
// never before cell 2 or after cell 30 of it, and never out of its measure.
TEST(DisplaceCatalogTick, DisplacedOffBeatsStayInTheirGroupOnEveryMeter) {
    for (const Meter& meter : meters) {
        SCOPED_TRACE(meter.name);
        const std::uint64_t cell_ticks = meter.beat / 8;
        for (std::uint64_t ordinal = 0; ordinal < 16; ++ordinal) {
            const CompositionMeasure measure = measure_of(meter, ordinal);
            for (std::uint64_t seed = 0; seed < 8; ++seed) {
                for (std::uint64_t cell = 0; cell * cell_ticks < meter.length; ++cell) {
                    if (cell % 8 == 0) continue;
                    const std::uint64_t tick = measure.start + cell * cell_ticks;
                    const Displacement result = displace_catalog_tick(rock, seed, measure, tick);
                    // Drops and unmoved positions have nothing to measure, and the checks below
                    // apply to real moves alone.
                    if (!result.keep || result.tick == tick) continue;
                    ASSERT_GE(result.tick, measure.start);
                    ASSERT_LT(result.tick, measure.start + measure.length);
                    const std::uint64_t offset = result.tick - measure.start;
                    ASSERT_EQ(offset % cell_ticks, 0u);
                    const std::uint64_t moved_cell = offset / cell_ticks;
                    EXPECT_EQ(moved_cell / 32, cell / 32);
                    EXPECT_GE(moved_cell % 32, 2u);
                    EXPECT_LE(moved_cell % 32, 30u);
                    // An upper bound and not an equality, because the clamp shortens moves at the
                    // group's edges: cell 31 pushed later stops at 30, one cell away.
                    EXPECT_LE(moved_cell > cell ? moved_cell - cell : cell - moved_cell, 2u);
                }
            }
        }
    }
}

TEST(DisplaceCatalogTick, TheDrawIsSeededAndHeldForFourMeasures) {
    // The same seed and position always give the same answer; a group of four measures shares
    // its draw, so measures of one pair within it are displaced alike.
    std::vector<Displacement> first_run;
    std::vector<Displacement> second_run;
    // Both passes make the same calls in the same order, so any state kept between calls would
    // show as a difference.
    for (int run = 0; run < 2; ++run) {
        auto& results = run == 0 ? first_run : second_run;
        for (std::uint64_t seed : {0ull, 1ull, 0xDEADBEEFull, ~0ull}) {
            for (std::uint64_t ordinal = 0; ordinal < 12; ++ordinal) {
                const CompositionMeasure measure = four_four_measure(ordinal);
                for (std::uint64_t cell : {4, 6, 12, 20, 28}) {
                    results.push_back(displace_catalog_tick(rock, seed, measure, measure.start + cell * 120));
                }
            }
        }
    }
    EXPECT_EQ(first_run, second_run);

    for (std::uint64_t seed = 0; seed < 32; ++seed) {
        for (std::uint64_t group = 0; group < 4; ++group) {
            // Compares measures within a pair, not across the group: under SplitHalves and
            // AlternateHalves the halves trade roles between ordinals 4n, 4n + 1 and 4n + 2, 4n +
            // 3.
            for (std::uint64_t pair_start : {4 * group, 4 * group + 2}) {
                const CompositionMeasure a = four_four_measure(pair_start);
                const CompositionMeasure b = four_four_measure(pair_start + 1);
                for (std::uint64_t cell : {4, 6, 12, 20, 28}) {
                    const Displacement in_a = displace_catalog_tick(rock, seed, a, a.start + cell * 120);
                    const Displacement in_b = displace_catalog_tick(rock, seed, b, b.start + cell * 120);
                    EXPECT_EQ(in_a.keep, in_b.keep);
                    // Offsets are compared because the two measures start at different ticks. A
                    // dropped position returns its original tick, so the comparison holds for
                    // drops too.
                    EXPECT_EQ(in_a.tick - a.start, in_b.tick - b.start);
                }
            }
        }
    }
    // Different seeds do reach different outcomes.
    std::array<bool, 6> seen{};
    // Also shows that seed_with_outcome finds each outcome of the first group within 256 seeds.
    for (std::uint64_t seed = 0; seed < 256; ++seed) seen[draw_outcome(seed, 0)] = true;
    EXPECT_EQ(seen, (std::array<bool, 6>{true, true, true, true, true, true}));
}

TEST(DisplaceWithinChord, ChordsHoldTheirNotes) {
    sequencer::Song song;
    song.ticks_per_quarter = 960;
    song.length_ticks = 4 * 3840;
    sequencer::ChordEvent first;
    first.id = "c1";
    first.start_tick = 0;
    // 1500 ticks is 12.5 cells, so the chord change falls off the beat, inside beat 2, where the
    // draw can drop or move a position.
    first.length_ticks = 1500;
    sequencer::ChordEvent second = first;
    second.id = "c2";
    second.start_tick = 1500;
    second.length_ticks = 3840 * 2 - 1500;
    song.chords = {first, second};  // nothing covers the last two measures

    const CompositionMeasure measure = four_four_measure(0);
    struct Case {
        const char* name;
        std::uint64_t outcome;
        std::uint64_t ordinal;
        std::uint64_t tick;
        Displacement expected;
    };
    // The boundary at 1500 decides the refusals: 1440 pushed later would reach 1680, in the second
    // chord, and 1680 pulled earlier would reach 1440, back in the first. Tick 720 moves to 480
    // and stays within its chord. Ordinal 8 starts at tick 30720, beyond both chords, so its seed
    // is drawn for group 2 and no chord is found.
    const Case cases[] = {
        {"a chord's first note stays even when the draw would drop it", 1, 0, 1500, {true, 1500}},
        {"a move inside the chord is taken", 2, 0, 720, {true, 480}},
        {"a move out of the chord is refused", 3, 0, 1440, {true, 1440}},
        {"a move back across the chord start is refused", 2, 0, 1680, {true, 1680}},
        {"a drop still drops", 1, 0, 1440, {false, 1440}},
        {"without a chord the tick never moves", 3, 8, 8 * 3840 + 720, {true, 8 * 3840 + 720}},
        {"without a chord a drop still drops", 1, 8, 8 * 3840 + 1440, {false, 8 * 3840 + 1440}},
    };
    for (const Case& c : cases) {
        const std::uint64_t seed = seed_with_outcome(c.outcome, c.ordinal);
        const CompositionMeasure at = c.ordinal == 0 ? measure : four_four_measure(c.ordinal);
        EXPECT_EQ(displace_within_chord(song, rock, seed, at, c.tick), c.expected) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::arranger
