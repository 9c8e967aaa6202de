// The catalogue score builder over every built-in style, the playing modes and the common meters:
// each record verifies and re-verifies, carries one span per harmonic chord, and repeats per seed;
// and its refusals come in the builder's order.

#include "arranger-core/strum/planning/catalog_builder.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

using planner_test::Chart;

constexpr std::string_view mixed_progression[] = {"C", "Am7", "G/B", "N.C.", "Fmaj7", "D7", "Em", "Bb"};

struct Meter {
    std::uint8_t numerator;
    std::uint8_t denominator;
};
constexpr Meter meters[] = {{4, 4}, {3, 4}, {6, 8}, {12, 8}};
constexpr std::uint8_t playing_modes[] = {4, 5, 6, 7};
constexpr std::uint64_t seeds[] = {3, 0x0123456789abcdefull};

// Gives 100 BPM where the style allows it and the nearest limit otherwise, so a style with a
// minimum of 110 is tested at 110. The policy revision 2 matches the builder's, which keeps the
// upper limit the same as the one it checks.
float playable_tempo(const StyleManifest& manifest) {
    GuitarSourceRecord source;
    source.manifest = manifest;
    return std::clamp(100.0f, manifest.tempo.minimumBpm, source_planning_ceiling(source, 2));
}

sequencer::Song chart_for(const Meter& meter, float tempo) {
    Chart chart;
    chart.numerator = meter.numerator;
    chart.denominator = meter.denominator;
    chart.tempo = tempo;
    chart.bars = 4;
    // Over four bars, meters with a numerator of 4 ask for eight chords, the length of the mixed
    // progression, and the other meters ask for four.
    chart.chords_per_bar = meter.numerator == 4 ? 2 : 1;
    chart.progression = mixed_progression;
    return planner_test::chart_song(chart);
}

// Skips the same chords as the builder does, so the result is the number of spans a record should
// have.
std::size_t harmonic_chords(const sequencer::Song& song) {
    return static_cast<std::size_t>(
        std::ranges::count_if(song.chords, [](const auto& c) { return !is_explicit_no_chord(c); }));
}

// Runs each style with the four modes and four meters, and checks the span count, the schema, both
// admission checks and repeatability on each record.
TEST(CatalogScoreBuilder, EveryStyleModeAndMeterVerifiesAndRepeats) {
    std::size_t case_index = 0;
    for (BuiltinStyle style : all_builtin_styles()) {
        const StyleManifest manifest = builtin_style_manifest(style);
        for (std::uint8_t mode : playing_modes) {
            for (const Meter& meter : meters) {
                // The seeds take turns so every style and mode meets each of them.
                {
                    // The counter runs on across styles and modes. With four meters and two seeds,
                    // 4/4 and 6/8 take the first seed, and 3/4 and 12/8 take the second.
                    const std::uint64_t seed = seeds[case_index++ % std::size(seeds)];
                    SCOPED_TRACE(testing::Message()
                                 << builtin_style_id(style) << " mode " << int{mode} << " in " << int{meter.numerator}
                                 << "/" << int{meter.denominator} << " seed " << seed);
                    const sequencer::Song song = chart_for(meter, playable_tempo(manifest));
                    const GuitarSetup setup = planner_test::standard_setup(mode, seed);
                    const auto record = plan_catalog_guitar(song, manifest, setup, 1, no_chart_pulse);
                    // A failed plan ends the test here, before the record is dereferenced below.
                    ASSERT_TRUE(record.has_value()) << format_guitar_error(record.error());
                    EXPECT_EQ(record->spans.size(), harmonic_chords(song));
                    // Schema 1 is expected because the chart has no comping controls beyond rests
                    // and no chart pulse is passed.
                    EXPECT_EQ(record->schema, 1);
                    EXPECT_TRUE(verify_guitar_admission(*record).has_value());
                    EXPECT_TRUE(reverify_guitar_admission(*record).has_value());
                    // Planning again from identical inputs must give an equal record, which would
                    // fail if any choice depended on more than the inputs and the seed.
                    const auto again = plan_catalog_guitar(song, manifest, setup, 1, no_chart_pulse);
                    ASSERT_TRUE(again.has_value());
                    EXPECT_TRUE(guitar_records_equal(*record, *again));
                }
            }
        }
    }
}

// Built once and shared by reference. Tests that alter the manifest take their own copy.
const StyleManifest& pop_manifest() {
    static const StyleManifest manifest = builtin_style_manifest(BuiltinStyle::ModernPop);
    return manifest;
}

// Takes the kind as a bare number so that a test can name the same values the builder compares: 3
// for a rest, and another kind for a control that needs a lane.
sequencer::PlaybackInstruction comping(std::uint64_t start, std::uint64_t end, std::uint8_t kind) {
    return {start, end, static_cast<sequencer::InstructionKind>(kind), sequencer::PlaybackTarget::Comping};
}

// Plans one chart with a rest, with a control and with a chart pulse, to show how each of them
// changes the schema and the stored instructions.
TEST(CatalogScoreBuilder, SchemaRestsAndInstructionsFollowTheControls) {
    const GuitarSetup setup = planner_test::standard_setup(4);
    const sequencer::Song plain = chart_for({4, 4}, 100.0f);
    const std::uint64_t bar = 4 * std::uint64_t{plain.ticks_per_quarter};

    sequencer::Song rested = plain;
    // The rest covers the second bar. It is no reason to build a lane, so the schema stays 1 and
    // no instructions are stored, as only a lane supplies them.
    rested.playback_instructions.push_back(comping(bar, 2 * bar, 3));
    const auto rest_record = plan_catalog_guitar(rested, pop_manifest(), setup, 1, no_chart_pulse);
    ASSERT_TRUE(rest_record.has_value()) << format_guitar_error(rest_record.error());
    EXPECT_EQ(rest_record->schema, 1);
    EXPECT_TRUE(rest_record->instructions.empty());
    // Start and end are compared exactly, so normalising the instruction must leave the bounds of
    // a lone rest unchanged.
    EXPECT_TRUE(std::ranges::any_of(
        rest_record->rests, [&](const RestRange& r) { return r.start == bar && r.end == 2 * bar && r.kind == 3; }));
    // The chart's "N.C." is a hard silence of kind 0.
    EXPECT_TRUE(std::ranges::any_of(rest_record->rests, [](const RestRange& r) { return r.kind == 0; }));

    sequencer::Song controlled = plain;
    // Kind 1 over the first half of the second bar sends the song through the controlled lane,
    // which gives schema 2 and fills the instructions.
    controlled.playback_instructions.push_back(comping(bar, bar + bar / 2, 1));
    const auto lane_record = plan_catalog_guitar(controlled, pop_manifest(), setup, 1, no_chart_pulse);
    ASSERT_TRUE(lane_record.has_value()) << format_guitar_error(lane_record.error());
    EXPECT_EQ(lane_record->schema, 2);
    EXPECT_FALSE(lane_record->instructions.empty());
    // Spans and notes carry the written chart's chord ids, not the lane's.
    for (const HarmonicSpan& span : lane_record->spans) {
        EXPECT_TRUE(std::ranges::any_of(plain.chords, [&](const auto& c) { return c.id == span.chord_id; }));
    }

    // Pulse 0 counts as a given pulse, distinct from the value that means none, so the plain song
    // moves to schema 3.
    const auto pulse_record = plan_catalog_guitar(plain, pop_manifest(), setup, 1, 0);
    ASSERT_TRUE(pulse_record.has_value()) << format_guitar_error(pulse_record.error());
    EXPECT_EQ(pulse_record->schema, 3);
}

TEST(CatalogScoreBuilder, RefusalsComeInTheBuildersOrder) {
    // The builder's own message starts after "guitar song: ", a prefix that comes from formatting
    // the error.
    const std::string tempo_text =
        "guitar song: native catalog planning tempo is outside the declared style/ALT ceiling; practice generation "
        "must use its explicit reference-clock policy";
    // Each change breaks one valid set of inputs in place. An empty text means that only the
    // prefix of the message is checked.
    struct Case {
        const char* name;
        void (*change)(sequencer::Song&, StyleManifest&, GuitarSetup&, std::uint8_t&);
        std::string text;
    };
    const Case cases[] = {
        {"tempo above the style maximum",
         [](sequencer::Song& s, StyleManifest& m, GuitarSetup&, std::uint8_t&) {
             m.tempo = {60.0f, 120.0f, 180.0f};
             s.tempo = 200.0f;
         },
         tempo_text},
        {"tempo above the maximum under factor 0.5",
         [](sequencer::Song& s, StyleManifest& m, GuitarSetup&, std::uint8_t& factor) {
             m.tempo = {60.0f, 120.0f, 180.0f};
             s.tempo = 200.0f;
             // The meter factor is changed as well, and 200 BPM must still be refused with the
             // same message.
             factor = 1;
         },
         tempo_text},
        {"tempo below the style minimum",
         [](sequencer::Song& s, StyleManifest& m, GuitarSetup&, std::uint8_t&) {
             // The song's 80 BPM is below the minimum of 90 but well under the maximum, so only
             // the lower limit can refuse it.
             m.tempo = {90.0f, 120.0f, 180.0f};
             s.tempo = 80.0f;
         },
         tempo_text},
        {"chord symbol of 1025 bytes",
         [](sequencer::Song& s, StyleManifest&, GuitarSetup&, std::uint8_t&) {
             // An overlong symbol is expected to be refused as bounded preparation and not as song
             // input, although the song carries it.
             s.chords[0].symbol = std::string(1025, 'C');
         },
         "guitar bounded preparation: source identity/chord text"},
        {"invalid song is song input",
         [](sequencer::Song& s, StyleManifest&, GuitarSetup&, std::uint8_t&) { s.ticks_per_quarter = 0; }, ""},
        {"invalid manifest is song input",
         [](sequencer::Song&, StyleManifest& m, GuitarSetup&, std::uint8_t&) { m.tempo.minimumBpm = 500.0f; }, ""},
        {"invalid setup", [](sequencer::Song&, StyleManifest&, GuitarSetup& g, std::uint8_t&) { g.max_fret_span = 9; },
         ""},
    };
    for (const Case& c : cases) {
        // Inputs are made afresh for each case, so one case's change cannot reach the next.
        sequencer::Song song = chart_for({4, 4}, 100.0f);
        StyleManifest manifest = pop_manifest();
        GuitarSetup setup = planner_test::standard_setup(4);
        std::uint8_t factor = 0;
        c.change(song, manifest, setup, factor);
        // Calls the builder directly because the planning entry fixes the meter factor at 0 and
        // offers no way to pass another.
        const auto record = build_catalog_guitar_score(song, manifest, setup, factor, nullptr, 1, no_chart_pulse);
        ASSERT_FALSE(record.has_value()) << c.name;
        const std::string text = format_guitar_error(record.error());
        if (!c.text.empty()) {
            EXPECT_EQ(text, c.text) << c.name;
        } else if (std::string_view(c.name).ends_with("song input")) {
            // The end of the case name selects the expected prefix, so renaming a case can change
            // what it checks. Other cases without a text are expected to be refused as guitar
            // options.
            EXPECT_TRUE(text.starts_with("guitar song: ")) << c.name << ": " << text;
        } else {
            EXPECT_TRUE(text.starts_with("guitar options: ")) << c.name << ": " << text;
        }
    }
}

// Alters a finished record in two ways and expects the admission checks to notice, which shows
// that they compare the stored parts with each other or with a fresh plan.
TEST(CatalogScoreBuilder, SwappedStoredChoicesAreCaught) {
    const sequencer::Song song = chart_for({4, 4}, 100.0f);
    const auto record = plan_catalog_guitar(song, pop_manifest(), planner_test::standard_setup(4), 1, no_chart_pulse);
    ASSERT_TRUE(record.has_value()) << format_guitar_error(record.error());
    // Both of the first two spans are used below, so a shorter record must stop the test here.
    ASSERT_GE(record->spans.size(), 2u);
    // Span 0 takes span 1's voicing whole (pitches, fingering, barre): a consistent voicing of the
    // wrong chord that the notes no longer sound.
    GuitarPerformance swapped = *record;
    // The target refers into the copy and the donor into the untouched record, so the donor's
    // values stay as planned throughout the swap.
    HarmonicSpan& first = swapped.spans[0];
    const HarmonicSpan& other = record->spans[1];
    first.voicing = other.voicing;
    first.pitches = other.pitches;
    first.fingering = other.fingering;
    first.barre = other.barre;
    EXPECT_FALSE(reverify_guitar_admission(swapped).has_value());
    EXPECT_FALSE(verify_guitar_admission(swapped).has_value());

    GuitarPerformance recounted = *record;
    // Candidate indices start at 0, so an index equal to the count is one past the end. With a
    // count of 5, the valid choices are 0 to 4.
    recounted.spans[0].candidate = recounted.spans[0].candidate_count;
    EXPECT_FALSE(reverify_guitar_admission(recounted).has_value());
}

}  // namespace
}  // namespace tarvel::arranger
