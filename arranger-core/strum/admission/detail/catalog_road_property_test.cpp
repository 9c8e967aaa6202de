// Properties of the catalogue stroke road over every built-in style, the figure playing modes and
// the common meters: the stroke lists are ordered, every chord is entered, the notes and gestures
// are admitted, the record verifies and re-verifies, and the same seed gives the same record.

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "arranger-core/strum/admission/detail/validation.hpp"
#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

using planner_test::Chart;

struct Meter {
    std::uint8_t numerator;
    std::uint8_t denominator;
};
// The list mixes simple, compound and odd meters. 4/4 is the one entry with numerator 4, and so
// the one that gets two chords in a bar below.
constexpr Meter meters[] = {{4, 4}, {3, 4}, {6, 8}, {12, 8}, {5, 8}, {7, 8}};
// Both parities matter. admit_catalog_entries tests the low bit of the playing mode, so modes 5
// and 7 may enter a chord on its lowest string alone, while 4, 6 and 8 need a matching figure or
// the full chord.
constexpr std::uint8_t playing_modes[] = {4, 5, 6, 7, 8};
constexpr std::uint64_t seeds[] = {1, 0x5eed5eed1234ull};

// Picks 100 bpm and pulls it into the range the style can be planned at, because
// admit_guitar_sources refuses a tempo above the same policy 2 ceiling. A style with a ceiling of
// 90 is tested at 90, and one with a minimum of 110 at 110. The clamp needs the minimum not to
// exceed the ceiling.
float playable_tempo(const GuitarSourceRecord& source) {
    return std::clamp(100.0f, source.manifest.tempo.minimumBpm, source_planning_ceiling(source, 2));
}

TEST(CatalogStrokeRoad, EveryStyleModeAndMeterVerifiesAndRepeats) {
    for (BuiltinStyle style : all_builtin_styles()) {
        for (std::uint8_t mode : playing_modes) {
            for (const Meter& meter : meters) {
                for (std::uint64_t seed : seeds) {
                    // The small integers are widened to int because a std::uint8_t would be
                    // streamed as a character, not as a number.
                    SCOPED_TRACE(testing::Message()
                                 << builtin_style_id(style) << " mode " << int{mode} << " in " << int{meter.numerator}
                                 << "/" << int{meter.denominator} << " seed " << seed);
                    const GuitarSourceRecord source =
                        planner_test::catalog_source(style, planner_test::standard_setup(mode, seed));
                    Chart chart;
                    chart.numerator = meter.numerator;
                    chart.denominator = meter.denominator;
                    chart.tempo = playable_tempo(source);
                    // Two chords in a 4/4 bar put a harmony change inside the bar as well as on
                    // its first beat.
                    chart.chords_per_bar = meter.numerator == 4 ? 2 : 1;
                    const sequencer::Song song = planner_test::chart_song(chart);

                    const auto lists = build_stroke_lists(song, source);
                    // A failed ASSERT leaves the whole test, so the remaining combinations do not
                    // run. The EXPECT checks below let the loops go on.
                    ASSERT_TRUE(lists.has_value()) << format_guitar_error(lists.error());
                    for (const auto& list : *lists) {
                        // The search looks for a neighbouring pair that does not rise, so reaching
                        // the end means strictly increasing ticks. Two strokes at one tick fail
                        // just as two in the wrong order do.
                        EXPECT_TRUE(std::ranges::adjacent_find(list, [](const auto& a, const auto& b) {
                                        return a.tick >= b.tick;
                                    }) == list.end());
                    }

                    const auto record = planner_test::assemble_catalog_record(song, source);
                    ASSERT_TRUE(record.has_value()) << format_guitar_error(record.error());
                    // Gestures name their span by index, so each index needs at least one match.
                    // This is stricter than admit_catalog_entries, which excuses a span lying
                    // wholly inside a kind 3 rest.
                    for (std::uint64_t s = 0; s < record->spans.size(); ++s) {
                        EXPECT_TRUE(std::ranges::any_of(record->gestures, [s](const auto& g) { return g.span == s; }))
                            << "span " << s << " has no attack";
                    }
                    const auto clock = sequencer::song_clock(song);
                    ASSERT_TRUE(clock.has_value());
                    // Runs the note and gesture checks directly on the song's own clock, apart
                    // from the re-verification on the next line.
                    EXPECT_TRUE(admit_notes_and_gestures(*record, *clock).has_value());
                    EXPECT_TRUE(reverify_guitar_admission(*record).has_value());

                    // Assembles again from the same song and source, so a result that varied
                    // between runs with equal inputs would show up as unequal records.
                    const auto again = planner_test::assemble_catalog_record(song, source);
                    ASSERT_TRUE(again.has_value());
                    EXPECT_TRUE(guitar_records_equal(*record, *again));
                }
            }
        }
    }
}

TEST(CatalogStrokeRoad, ChartPulseSourcesVerifyAsChartPulseParts) {
    struct PulseMeter {
        std::uint8_t numerator;
        std::uint8_t denominator;
        std::uint8_t pulse;  // 0 even eighths, 1 triplet
    };
    constexpr PulseMeter pulse_meters[] = {{4, 4, 0},  {3, 4, 1}, {6, 8, 0}, {6, 8, 1},
                                           {12, 8, 1}, {5, 8, 0}, {7, 8, 0}, {9, 8, 1}};
    for (BuiltinStyle style : all_builtin_styles()) {
        // One even and one odd mode are enough to reach both sides of the low-bit entry rule.
        for (std::uint8_t mode : {4, 7}) {
            for (const PulseMeter& meter : pulse_meters) {
                SCOPED_TRACE(testing::Message()
                             << builtin_style_id(style) << " mode " << int{mode} << " in " << int{meter.numerator}
                             << "/" << int{meter.denominator} << " pulse " << int{meter.pulse});
                const GuitarSourceRecord source =
                    planner_test::catalog_source(style, planner_test::standard_setup(mode, 3), meter.pulse);
                Chart chart;
                chart.numerator = meter.numerator;
                chart.denominator = meter.denominator;
                chart.tempo = playable_tempo(source);
                const auto record = planner_test::assemble_catalog_record(planner_test::chart_song(chart), source);
                ASSERT_TRUE(record.has_value()) << format_guitar_error(record.error());
                // A chart pulse raises the record to schema 3, whereas the played-controls test
                // below expects schema 2 from sources built without one.
                EXPECT_EQ(record->schema, 3u);
            }
        }
    }
}

TEST(CatalogStrokeRoad, PlayedControlsVerifyOnTheControlledLane) {
    // Takes the instruction kind as a raw number so that the list below can name kinds by value.
    // Start and end are ticks.
    const auto comping = [](std::uint64_t start, std::uint64_t end, std::uint8_t kind) {
        return sequencer::PlaybackInstruction{start, end, static_cast<sequencer::InstructionKind>(kind),
                                              sequencer::PlaybackTarget::Comping};
    };
    for (BuiltinStyle style : all_builtin_styles()) {
        for (std::uint8_t mode : playing_modes) {
            SCOPED_TRACE(testing::Message() << builtin_style_id(style) << " mode " << int{mode});
            const GuitarSourceRecord source =
                planner_test::catalog_source(style, planner_test::standard_setup(mode, 11));
            Chart chart;
            chart.tempo = playable_tempo(source);
            sequencer::Song song = planner_test::chart_song(chart);
            // Kinds 0 to 4 each appear once. The first two windows touch at tick 1440, which
            // covers a direct change from one control to the next, and the others have gaps
            // between them.
            song.playback_instructions = {comping(960, 1440, 1), comping(1440, 1920, 0), comping(2880, 3360, 4),
                                          comping(4320, 4800, 2), comping(6720, 7680, 3)};
            const auto record = planner_test::assemble_catalog_record(song, source);
            ASSERT_TRUE(record.has_value()) << format_guitar_error(record.error());
            EXPECT_EQ(record->schema, 2u);
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
