/*
 * Pins how a song's meter becomes measures, and how pattern cells, swing and humanising become
 * ticks inside them. song_of builds a validated song, uniform_grid or chart_grid turns it into a
 * MeasureGrid, and the tests hand that grid, or one of its measures, to the function they check. A
 * uniform grid keeps an empty measure list and works measures out from one shared length, while a
 * chart grid lists its measures, each with a motif phase that runs on across bars. A pattern cell
 * is an eighth of a counted beat, so with a beat of 960 ticks one cell is 120 ticks.
 */
#include "arranger-core/generate/catalog_composition/composition_clock.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rhythm-core/feel/groove_feel.hpp"

namespace tarvel::arranger {
namespace {

using sequencer::MeterPoint;
using sequencer::Song;
using sequencer::SwingFeel;

// A valid song of one section and one chord over its whole length; a meter map makes it schema 3.
Song song_of(std::uint8_t numerator, std::uint8_t denominator, std::uint16_t ticks_per_quarter, std::uint64_t length,
             std::vector<MeterPoint> meter_map = {}) {
    // The EXPECT checks below do not stop the helper: an invalid song fails the calling test but
    // is still returned. A refusal seen in a test that passes its song checks therefore comes from
    // the grid code, not from a malformed song.
    Song song;
    song.schema = meter_map.empty() ? 2 : 3;
    song.time_signature = {numerator, denominator};
    song.ticks_per_quarter = ticks_per_quarter;
    song.length_ticks = length;
    song.meter_map = std::move(meter_map);
    // The section and the chord both span the full length, so a test can choose any length without
    // leaving a gap in the cover.
    song.sections.push_back({.id = "A", .label = "A", .start_tick = 0, .end_tick = length});
    sequencer::ChordEvent chord;
    chord.id = "c1";
    chord.length_ticks = length;
    EXPECT_TRUE(sequencer::set_chord_symbol(chord, "C").has_value());
    song.chords.push_back(chord);
    EXPECT_TRUE(sequencer::validate_song(song).has_value());
    return song;
}

// Multiplies before dividing, so no fraction is lost on the way: 7/8 at 480 gives 7 * 480 * 4 / 8
// = 1680. The 64-bit tpq keeps the product out of 8-bit or 16-bit range.
std::uint64_t bar_ticks(std::uint8_t numerator, std::uint8_t denominator, std::uint64_t tpq) {
    return numerator * tpq * 4 / denominator;
}

MeasureGrid uniform_grid(const Song& song) {
    auto grid = uniform_measure_grid(song);
    // The streamed message is evaluated only when the check fails, which matters because error()
    // may not be read while the grid holds a value.
    EXPECT_TRUE(grid.has_value()) << grid.error();
    // An empty grid stands in after a failure, so the caller goes on to report its own mismatches
    // instead of reading a missing value.
    return grid.value_or(MeasureGrid{});
}

// The defaults are the plainest reading of a chart: eighths counted as written and an even pulse.
// Cases that need quarters in an eighth-note part, or a triplet pulse, pass their own values.
MeasureGrid chart_grid(const Song& song, EighthBeats eighths = EighthBeats::Written,
                       SwingFeel pulse = SwingFeel::EvenEighths) {
    auto grid = chart_measure_grid(song, sequencer::published_chart_meter_revision, pulse, eighths);
    EXPECT_TRUE(grid.has_value()) << grid.error();
    return grid.value_or(MeasureGrid{});
}

// With no groups given, the point carries an empty grouping. The phase of 0 starts the meter on a
// downbeat; the pickup case overwrites it afterwards.
MeterPoint meter_at(std::uint64_t start, std::uint8_t numerator, std::uint8_t denominator,
                    std::vector<std::uint8_t> groups = {}) {
    // Designated initialisers have to follow the order in which the members are declared, so these
    // lines cannot be rearranged freely.
    return MeterPoint{.beat_groups = std::move(groups),
                      .start_tick = start,
                      .phase_ticks = 0,
                      .numerator = numerator,
                      .denominator = denominator};
}

// Compound meters count dotted beats and very short bars are joined into longer measures. The
// count rounds up: three 2/4 bars are 5760 ticks, which in measures of 3840 makes two, the second
// only half filled.
TEST(UniformMeasureGrid, MeasuresFollowTheMeter) {
    struct Case {
        const char* name;
        std::uint8_t numerator, denominator;
        std::uint16_t tpq;
        std::uint64_t length;
        std::uint64_t measure_length, beat_ticks, count;
    };
    // The joined rows show the arithmetic best. A 3/8 bar at 960 is 1440 ticks and four of them
    // make a measure of 5760, so five bars, 7200 ticks, need two measures. A 3/16 bar is 720 ticks
    // and stays a measure by itself, with one dotted eighth as its beat.
    const Case cases[] = {
        {"4/4 at 960", 4, 4, 960, 4 * 3840, 3840, 960, 4},
        {"3/4 at 480", 3, 4, 480, 3 * 1440, 1440, 480, 3},
        {"6/8 counts dotted quarters", 6, 8, 960, 2 * 2880, 2880, 1440, 2},
        {"12/8 counts dotted quarters", 12, 8, 480, 2 * 2880, 2880, 720, 2},
        {"7/8 counts eighths", 7, 8, 480, 3 * 1680, 1680, 240, 3},
        {"5/4 at 96", 5, 4, 96, 2 * 480, 480, 96, 2},
        {"6/4 is simple", 6, 4, 960, 5760, 5760, 960, 1},
        {"3/16 counts dotted eighths", 3, 16, 960, 720, 720, 720, 1},
        {"2/4 joins two bars", 2, 4, 960, 3 * 1920, 3840, 960, 2},
        {"3/8 joins four bars", 3, 8, 960, 5 * 1440, 5760, 1440, 2},
        {"a partial last bar is a measure", 4, 4, 960, 2 * 3840 + 1, 3840, 960, 3},
    };
    for (const Case& c : cases) {
        const MeasureGrid grid = uniform_grid(song_of(c.numerator, c.denominator, c.tpq, c.length));
        // The empty first member is the measure list, which a uniform grid leaves unfilled. The
        // parentheses around the expected grid keep the macro from splitting its arguments at the
        // commas inside the braces.
        EXPECT_EQ(grid, (MeasureGrid{{}, c.measure_length, c.beat_ticks, c.count})) << c.name;
    }
}

TEST(UniformMeasureGrid, RefusesMoreThan4096Bars) {
    struct Case {
        const char* name;
        std::uint8_t numerator, denominator;
        std::uint64_t length;
        // Whether the grid is built; a refused length must also give the exact error text checked
        // below.
        bool accepted;
    };
    // The bounds are tested one tick apart, since a bar that has only begun already counts as a
    // bar. The 2/4 row would make just 2049 measures, so a limit on measures would let it through.
    const Case cases[] = {
        {"4096 bars", 4, 4, 4096 * 3840, true},
        {"one tick into bar 4097", 4, 4, 4096 * 3840 + 1, false},
        {"4097 bars", 4, 4, 4097 * 3840, false},
        // The limit counts written bars, even where two of them form one measure.
        {"4097 bars of 2/4", 2, 4, 4097 * 1920, false},
    };
    for (const Case& c : cases) {
        // Calls the function directly, because uniform_grid would record a failure for the lengths
        // that are meant to be refused.
        const auto grid = uniform_measure_grid(song_of(c.numerator, c.denominator, 960, c.length));
        // ASSERT rather than EXPECT: the error is read next, and reading it from a grid that was
        // accepted would be undefined.
        ASSERT_EQ(grid.has_value(), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(grid.error(), "catalog composition supports at most 4096 bars");
        }
    }
}

// No measure is stored, so both lookups must rebuild the same one. In measures of 2880 ticks, 2880
// and 5759 both fall in ordinal 1, 2879 is still in ordinal 0, and 5760 opens the third and last.
TEST(UniformMeasureGrid, MeasuresAreComputedByOrdinalAndTick) {
    const MeasureGrid grid = uniform_grid(song_of(3, 4, 960, 3 * 2880));
    // On a uniform grid phased and phase_units are 0, and the written beat equals the counted
    // beat. A chart grid can set these apart.
    const CompositionMeasure second{.phased = 0,
                                    .phase_units = 0,
                                    .start = 2880,
                                    .length = 2880,
                                    .beat_ticks = 960,
                                    .ordinal = 1,
                                    .written_beat_ticks = 960,
                                    .last = 0,
                                    .complete = 1};
    EXPECT_EQ(measure_by_ordinal(grid, 1), second);
    EXPECT_EQ(measure_at_tick(grid, 2880), second);
    EXPECT_EQ(measure_at_tick(grid, 5759), second);
    EXPECT_EQ(measure_at_tick(grid, 2879).ordinal, 0u);
    EXPECT_EQ(measure_at_tick(grid, 5760).last, 1);
}

// Expected ticks are offsets from the measure start.
struct ExpansionCase {
    const char* name;
    std::uint8_t numerator, denominator;
    std::uint16_t tpq;
    // Selects the measure by its zero-based place; with a two-bar pattern its parity also decides
    // which half of the cells is played.
    std::uint64_t ordinal;
    // Length of the pattern in bars of 32 cells, so cells of a two-bar pattern run from 0 to 63.
    std::uint64_t pattern_bars;
    // Places in the pattern, eight to a counted beat whatever the length of that beat.
    std::vector<PatternCell> cells;
    // Pairs of a tick and the cell played there. On uniform measures that cell is counted from the
    // measure start, so a repeated cell 0 appears as 32 and not as 0.
    std::vector<PatternTick> expected;
};

// A cell lands at cell * beat / 8 from the measure start, and the 32-cell pattern repeats until
// the measure ends. For 7/8 at 480 the counted beat is 240: cell 8 of the repeat is unit 40, or
// 1200 ticks, while cell 24 of the repeat would be unit 56, or 1680, the end of the measure, and
// is cut. Division rounds down, so at 100 ticks a beat cell 3 lands on 37.
TEST(ExpandPatternCells, UniformMeasuresRepeatAndCutTheFourBeatPattern) {
    // clang-format off
    const ExpansionCase cases[] = {
        {"4/4: cell 6 lands 720 ticks in", 4, 4, 960, 1, 1, {0, 6, 8},
         {{0, 0}, {720, 6}, {960, 8}}},
        {"3/4 cuts the fourth beat", 3, 4, 960, 0, 1, {0, 12, 24, 28}, {{0, 0}, {1440, 12}}},
        {"6/8 keeps only the first two dotted beats", 6, 8, 960, 0, 1, {0, 4, 8, 12, 16, 24},
         {{0, 0}, {720, 4}, {1440, 8}, {2160, 12}}},
        {"7/8 repeats from the fifth eighth and is cut after the seventh", 7, 8, 480, 0, 1,
         {0, 8, 16, 24, 28},
         {{0, 0}, {240, 8}, {480, 16}, {720, 24}, {840, 28}, {960, 32}, {1200, 40}, {1440, 48}}},
        {"5/4 plays one beat of the second group", 5, 4, 96, 0, 1, {0, 4, 8, 28},
         {{0, 0}, {48, 4}, {96, 8}, {336, 28}, {384, 32}, {432, 36}}},
        {"7/4 repeats from beat five and is cut after beat seven", 7, 4, 960, 0, 1,
         {0, 8, 16, 24},
         {{0, 0}, {960, 8}, {1920, 16}, {2880, 24}, {3840, 32}, {4800, 40}, {5760, 48}}},
        {"2/4: one pattern spans two written bars", 2, 4, 960, 0, 1, {0, 8, 16, 24},
         {{0, 0}, {960, 8}, {1920, 16}, {2880, 24}}},
        {"a two-bar pattern plays its first bar in even measures", 4, 4, 960, 2, 2,
         {0, 8, 32, 44}, {{0, 0}, {960, 8}}},
        {"a two-bar pattern plays its second bar in odd measures", 4, 4, 960, 3, 2,
         {0, 8, 32, 44}, {{0, 0}, {1440, 12}}},
        {"cells round down where the resolution does not divide an eighth of a beat", 4, 4, 100,
         0, 1, {3, 6, 31}, {{37, 3}, {75, 6}, {387, 31}}},
    };
    // clang-format on
    for (const ExpansionCase& c : cases) {
        // Eight written bars make the song long enough to hold the highest ordinal used, 3, and
        // whole measures even where 2/4 bars are joined in pairs.
        const std::uint64_t length = 8 * bar_ticks(c.numerator, c.denominator, c.tpq);
        const MeasureGrid grid = uniform_grid(song_of(c.numerator, c.denominator, c.tpq, length));
        const CompositionMeasure measure = measure_by_ordinal(grid, c.ordinal);
        std::vector<PatternTick> expected = c.expected;
        // Turns the offsets into song ticks. For ordinal 1 in 4/4 the measure starts at 3840, so
        // the offset 720 is expected at 4560.
        for (PatternTick& at : expected) at.tick += measure.start;
        EXPECT_EQ(expand_pattern_cells(measure, c.pattern_bars, c.cells), expected) << c.name;
    }
}

// Expected measures list phased, phase_units, start, length, beat_ticks, ordinal,
// written_beat_ticks, last and complete, in that order. The phase grows by eight units for each
// counted beat. In 7/8 grouped 4+3 with quarters counted, the 2/4 part adds 16 and the 3/8 part,
// one and a half quarters, adds 12, so the next bar begins at 28.
TEST(ChartMeasureGrid, WrittenBarsBecomeTheirAdmittedMeasures) {
    struct Case {
        const char* name;
        Song song;
        EighthBeats eighths;
        SwingFeel pulse;
        // Parts split from one written bar share its ordinal, and only the part that closes the
        // bar is complete. A final bar cut short by the song end keeps its full length but is not
        // complete.
        std::vector<CompositionMeasure> expected;
    };
    // clang-format off
    const Case cases[] = {
        {"the motif phase runs from a 3/4 bar into a 4/4 bar",
         song_of(3, 4, 960, 2880 + 3840, {meter_at(0, 3, 4), meter_at(2880, 4, 4)}),
         EighthBeats::Written, SwingFeel::EvenEighths,
         {{1, 0, 0, 2880, 960, 0, 960, 0, 1}, {1, 24, 2880, 3840, 960, 1, 960, 1, 1}}},
        {"6/8 with even eighths is played as 3/4", song_of(6, 8, 960, 2 * 2880),
         EighthBeats::Doubled, SwingFeel::EvenEighths,
         {{1, 0, 0, 2880, 960, 0, 960, 0, 1}, {1, 24, 2880, 2880, 960, 1, 960, 1, 1}}},
        {"6/8 with a triplet pulse is played as 2/4 of dotted beats", song_of(6, 8, 960, 2880),
         EighthBeats::Written, SwingFeel::Triplet, {{1, 0, 0, 2880, 1440, 0, 1440, 1, 1}}},
        {"7/8 grouped 4+3 splits into 2/4 and 3/8",
         song_of(7, 8, 960, 3360, {meter_at(0, 7, 8, {4, 3})}), EighthBeats::Written,
         SwingFeel::EvenEighths,
         {{1, 0, 0, 1920, 960, 0, 960, 0, 0}, {1, 16, 1920, 1440, 480, 0, 480, 1, 1}}},
        {"the bass grid counts the 3/8 part in quarters",
         song_of(7, 8, 960, 2 * 3360, {meter_at(0, 7, 8, {4, 3})}), EighthBeats::Doubled,
         SwingFeel::EvenEighths,
         {{1, 0, 0, 1920, 960, 0, 960, 0, 0},
          {1, 16, 1920, 1440, 960, 0, 480, 0, 1},
          {1, 28, 3360, 1920, 960, 1, 960, 0, 0},
          {1, 44, 5280, 1440, 960, 1, 480, 1, 1}}},
        {"5/4 splits 3+2 by default", song_of(5, 4, 480, 2400), EighthBeats::Written,
         SwingFeel::EvenEighths,
         {{1, 0, 0, 1440, 480, 0, 480, 0, 0}, {1, 24, 1440, 960, 480, 0, 480, 1, 1}}},
        {"a song ending inside its last bar leaves that bar incomplete",
         song_of(4, 4, 960, 3840 + 1920), EighthBeats::Written, SwingFeel::EvenEighths,
         {{1, 0, 0, 3840, 960, 0, 960, 0, 1}, {1, 32, 3840, 3840, 960, 1, 960, 1, 0}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const MeasureGrid grid = chart_grid(c.song, c.eighths, c.pulse);
        EXPECT_EQ(grid.measures, c.expected) << c.name;
        // The count is checked apart from the list, because a uniform grid relies on the count
        // alone and charts must keep the two in step.
        EXPECT_EQ(grid.measure_count, c.expected.size()) << c.name;
    }
}

// These songs pass song validation, so each refusal belongs to the chart rules. The whole message
// is compared, which makes the wording part of what callers may rely on.
TEST(ChartMeasureGrid, RefusesChartsItCannotCompose) {
    struct Case {
        const char* name;
        Song song;
        std::uint32_t revision;
        SwingFeel pulse;
        std::string error;
    };
    // Shared by the two ways a bar can be partial: a meter change 1920 ticks into a bar of 3840,
    // and a song that starts partway through a bar.
    const std::string partial =
        "chart source composition needs a downbeat start and complete internal measures; partial "
        "source phases cannot be restarted";
    MeterPoint pickup = meter_at(0, 4, 4);
    // Starts the song 2880 ticks into a 4/4 bar of 3840, leaving one beat before the first
    // downbeat.
    pickup.phase_ticks = 2880;
    const Case cases[] = {
        {"a meter outside the policy", song_of(11, 8, 960, 5280), 1, SwingFeel::EvenEighths,
         "this written meter is outside the published fourteen-meter policy: TimeSignature { "
         "numerator: 11, denominator: 8 }"},
        {"a meter the pulse cannot play", song_of(3, 8, 960, 1440), 1, SwingFeel::Triplet,
         "the declared style pulse Triplet cannot play written meter TimeSignature { numerator: "
         "3, denominator: 8 }"},
        {"an unpublished policy revision", song_of(4, 4, 960, 3840), 2, SwingFeel::EvenEighths,
         "unsupported published chart-meter revision 2"},
        {"a meter change inside a bar", song_of(4, 4, 960, 1920 + 2880, {meter_at(1920, 3, 4)}), 1,
         SwingFeel::EvenEighths, partial},
        {"a pickup bar", song_of(4, 4, 960, 3840, {pickup}), 1, SwingFeel::EvenEighths, partial},
        {"4097 written bars", song_of(4, 4, 960, 4097 * 3840), 1, SwingFeel::EvenEighths,
         "chart composition exceeds 4096 written bars"},
    };
    for (const Case& c : cases) {
        // Uses the case's own revision instead of the published constant that chart_grid passes,
        // so that an unknown revision can be tried.
        const auto grid = chart_measure_grid(c.song, c.revision, c.pulse, EighthBeats::Written);
        ASSERT_FALSE(grid.has_value()) << c.name;
        EXPECT_EQ(grid.error(), c.error) << c.name;
    }
    // The accepting side of the limit: exactly 4096 bars still compose, where the last refused
    // case has one more.
    EXPECT_TRUE(chart_measure_grid(song_of(4, 4, 960, 4096 * 3840), 1, SwingFeel::EvenEighths, EighthBeats::Written)
                    .has_value());
}

TEST(ChartMeasureGrid, MeasuresAreFoundByTick) {
    const MeasureGrid grid = chart_grid(song_of(3, 4, 960, 2880 + 3840 * 2, {meter_at(0, 3, 4), meter_at(2880, 4, 4)}));
    struct Case {
        std::uint64_t tick;
        std::uint64_t start;
    };
    // A measure owns its start tick but not its end tick: 2879 belongs to the first and 2880 to
    // the second. The song end, 10560, lies past the final measure and still resolves to it, so a
    // lookup there has an answer.
    const Case cases[] = {{0, 0}, {2879, 0}, {2880, 2880}, {6719, 2880}, {6720, 6720}, {2880 + 3840 * 2, 6720}};
    for (const Case& c : cases) EXPECT_EQ(measure_at_tick(grid, c.tick).start, c.start) << c.tick;
}

// A chart measure starts the cycle at its own phase, not at cell 0. The three bars start at units
// 0, 24 and 56, and 56 wraps to 24 in a 32-cell cycle, which is why the second and third bars both
// open on cell 24.
TEST(ExpandPatternCells, ChartMeasuresContinueThePatternAcrossBars) {
    const Song three_four_four =
        song_of(3, 4, 960, 2880 + 3840 + 2880, {meter_at(0, 3, 4), meter_at(2880, 4, 4), meter_at(6720, 3, 4)});
    // Two 7/8 bars give four measures, so index 2 is the first part of the second bar.
    const Song seven_eight = song_of(7, 8, 960, 2 * 3360, {meter_at(0, 7, 8, {4, 3})});
    const std::vector<PatternCell> beats = {0, 8, 16, 24};
    const std::vector<PatternCell> eighths = {0, 4, 8, 12, 16, 24};
    struct Case {
        const char* name;
        const Song* song;
        EighthBeats grid;
        // An index into the grid's measure list, not a bar number; a split bar takes up two
        // places.
        std::size_t measure;
        std::uint64_t pattern_bars;
        std::vector<PatternCell> cells;
        // Here ticks count from the song start, and the cell is given within its own 32-cell bar.
        // In the two-bar case the 4/4 bar covers units 24 to 55, so cell 36 plays 12 units in, at
        // 2880 + 1440 = 4320, and is reported as cell 4.
        std::vector<PatternTick> expected;
    };
    // clang-format off
    const Case cases[] = {
        {"a 3/4 bar plays three beats of the cycle", &three_four_four, EighthBeats::Written, 0, 1,
         beats, {{0, 0}, {960, 8}, {1920, 16}}},
        // The cycle's beat 4 opens the 4/4 bar, which restarts the cycle on its second beat.
        {"the next 4/4 bar finishes the cycle first", &three_four_four, EighthBeats::Written, 1, 1,
         beats, {{2880, 24}, {3840, 0}, {4800, 8}, {5760, 16}}},
        {"the closing 3/4 bar picks up where the cycle stopped", &three_four_four,
         EighthBeats::Written, 2, 1, beats, {{6720, 24}, {7680, 0}, {8640, 8}}},
        {"two-bar cells keep their place in the 64-cell cycle", &three_four_four,
         EighthBeats::Written, 1, 2, {4, 24, 36, 60}, {{2880, 24}, {4320, 4}}},
        {"the 3/8 part of 7/8 in written eighths", &seven_eight, EighthBeats::Written, 1, 1,
         eighths, {{1920, 16}, {2400, 24}, {2880, 0}, {3120, 4}}},
        {"the 3/8 part of 7/8 counted in quarters", &seven_eight, EighthBeats::Doubled, 1, 1,
         eighths, {{1920, 16}, {2880, 24}}},
        {"the next 7/8 bar continues the quarter-counted cycle", &seven_eight,
         EighthBeats::Doubled, 2, 1, eighths, {{3840, 0}, {4320, 4}, {4800, 8}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const MeasureGrid grid = chart_grid(*c.song, c.grid);
        // Stops before the index below could run past a list that came out shorter than expected.
        ASSERT_LT(c.measure, grid.measures.size()) << c.name;
        EXPECT_EQ(expand_pattern_cells(grid.measures[c.measure], c.pattern_bars, c.cells), c.expected) << c.name;
    }
}

// On a chart, a half bar is a phase that is a multiple of 16 units. The 4/4 bar begins at phase
// 24, so its own downbeat is not a half bar while its second beat, at 32, is. On a uniform grid,
// multiples of two beats from the song start count, even across 3/4 bars.
TEST(PhasePosition, HalfBarsFollowTheMotifPhaseOnChartsAndTheSongOnUniformGrids) {
    const MeasureGrid chart = chart_grid(song_of(3, 4, 960, 2880 + 3840, {meter_at(0, 3, 4), meter_at(2880, 4, 4)}));
    const CompositionMeasure four_four = chart.measures[1];
    struct ChartCase {
        std::uint64_t tick;
        std::uint64_t phase;
        bool half_bar;
    };
    const ChartCase chart_cases[] = {
        {2880, 24, false}, {3840, 32, true}, {4800, 40, false}, {5760, 48, true}, {5880, 49, false},
    };
    for (const ChartCase& c : chart_cases) {
        EXPECT_EQ(phase_units_at(four_four, c.tick), c.phase) << c.tick;
        EXPECT_EQ(on_half_bar(four_four, c.tick), c.half_bar) << c.tick;
    }

    // The second 3/4 measure starts at 2880, three beats in, so its downbeat is not a half bar;
    // beat four of the song, at 3840, is.
    const MeasureGrid uniform = uniform_grid(song_of(3, 4, 960, 3 * 2880));
    EXPECT_TRUE(on_half_bar(measure_at_tick(uniform, 1920), 1920));
    EXPECT_FALSE(on_half_bar(measure_at_tick(uniform, 2880), 2880));
    EXPECT_TRUE(on_half_bar(measure_at_tick(uniform, 3840), 3840));
    // A default measure must still give an answer: tick 0 is a half bar and 960 is not.
    EXPECT_FALSE(on_half_bar(CompositionMeasure{}, 960));
    EXPECT_TRUE(on_half_bar(CompositionMeasure{}, 0));
}

// Triplet swing moves the middle of a beat to two thirds of it: 480 in a beat of 960 becomes 640.
// On charts the written beat decides, so in the 3/8 part 240 of 480 becomes 320 even when the grid
// counts quarters.
TEST(CatalogSwingTick, SwingsByTheSongOnUniformGridsAndByTheWrittenBeatOnCharts) {
    EngineSettings triplet;
    triplet.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 1.0f};
    // Default settings carry no groove feel, so ticks must come back unchanged on both kinds of
    // grid.
    const EngineSettings straight;
    const Song four_four = song_of(4, 4, 960, 2 * 3840);
    const Song six_eight = song_of(6, 8, 960, 2 * 2880);
    const Song seven_eight = song_of(7, 8, 960, 3360, {meter_at(0, 7, 8, {4, 3})});
    struct Case {
        const char* name;
        const Song* song;
        // Held by value, since the helpers return temporaries that a pointer would outlive.
        MeasureGrid grid;
        const EngineSettings* settings;
        std::uint64_t tick, expected;
    };
    const Case cases[] = {
        {"uniform off-beat eighth", &four_four, uniform_grid(four_four), &triplet, 3840 + 480, 3840 + 640},
        {"uniform beat", &four_four, uniform_grid(four_four), &triplet, 960, 960},
        {"no groove feel", &four_four, uniform_grid(four_four), &straight, 480, 480},
        // A compound meter is never swung on the song clock, but its chart measures are simple.
        {"uniform 6/8", &six_eight, uniform_grid(six_eight), &triplet, 480, 480},
        {"chart 6/8 as 3/4", &six_eight, chart_grid(six_eight), &triplet, 2880 + 480, 2880 + 640},
        // The 3/8 part of a 7/8 bar swings inside its written eighth, whichever beat the grid
        // counts.
        {"chart 7/8 written", &seven_eight, chart_grid(seven_eight), &triplet, 1920 + 240, 1920 + 320},
        {"chart 7/8 doubled", &seven_eight, chart_grid(seven_eight, EighthBeats::Doubled), &triplet, 1920 + 240,
         1920 + 320},
        {"chart without a feel", &six_eight, chart_grid(six_eight), &straight, 480, 480},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalog_swing_tick(c.grid, *c.song, *c.settings, c.tick), c.expected) << c.name;
    }
}

TEST(CatalogHumanizedTick, AnchoredTicksStayAndOthersStayInsideTheirWindow) {
    Song song = song_of(4, 4, 960, 2 * 3840);
    // Chords: a long one, one starting off the beat, and one only a sixteenth long.
    song.chords[0].length_ticks = 3000;
    sequencer::ChordEvent off_beat = song.chords[0];
    off_beat.id = "c2";
    off_beat.start_tick = 3000;
    off_beat.length_ticks = 4440;
    sequencer::ChordEvent short_chord = song.chords[0];
    short_chord.id = "c3";
    short_chord.start_tick = 7440;
    short_chord.length_ticks = 240;
    song.chords.push_back(off_beat);
    song.chords.push_back(short_chord);
    const MeasureGrid grid = uniform_grid(song);

    struct Case {
        const char* name;
        std::uint64_t tick;
    };
    // Each tick is held for a different reason. 7500 is neither a beat nor a chord start, and
    // stays put because its chord lasts just 240 ticks.
    const Case anchored[] = {{"on a beat", 1920}, {"on a chord start", 3000}, {"in a sixteenth-wide chord", 7500}};
    // Two of these sit 10 and 5 ticks before the end of their window, so a larger late shift would
    // cross it if nothing held it back.
    const Case unanchored[] = {{"near a chord end", 2990}, {"mid measure", 1450}, {"near a measure end", 3835}};
    const rhythm::Humanizer humanizer{.seed = 7, .amount = 1.0, .range = 200.0};
    for (const Case& c : anchored) {
        EXPECT_EQ(catalog_humanized_tick(grid, song, humanizer, c.tick), c.tick) << c.name;
    }

    struct Window {
        std::uint64_t start, end;
    };
    // Paired by index with the unanchored ticks. A window is the overlap of the tick's measure and
    // its chord, end excluded: 3835 lies in the measure 0 to 3840 and the chord 3000 to 7440,
    // which leaves 3000 to 3840.
    const Window windows[] = {{0, 3000}, {0, 3000}, {3000, 3840}};
    for (std::size_t i = 0; i < std::size(unanchored); ++i) {
        bool moved = false;
        // One seed could happen to draw no shift, so 64 are tried: every result must stay inside
        // the window and at least one must differ from the original tick.
        for (std::uint64_t seed = 0; seed < 64; ++seed) {
            const rhythm::Humanizer seeded{.seed = seed, .amount = 1.0, .range = 200.0};
            const std::uint64_t tick = catalog_humanized_tick(grid, song, seeded, unanchored[i].tick);
            EXPECT_GE(tick, windows[i].start) << unanchored[i].name;
            EXPECT_LT(tick, windows[i].end) << unanchored[i].name;
            moved = moved || tick != unanchored[i].tick;
        }
        EXPECT_TRUE(moved) << unanchored[i].name << " never humanised";
    }
    EXPECT_EQ(catalog_humanized_tick(grid, song, humanizer, song.length_ticks), song.length_ticks)
        << "the song end has an empty window";
}

}  // namespace
}  // namespace tarvel::arranger
