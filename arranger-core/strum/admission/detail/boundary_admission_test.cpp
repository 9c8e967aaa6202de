/*
 * Plans one real guitar source and performs it back to back, so that the end of the source meets
 * its own beginning. The tests check the release for the hand change, the untouched score of a
 * locked source and the unchanged map after a refusal. Admission edits the map in place, so each
 * test copies the performance first and compares with that copy afterwards.
 */
#include "arranger-core/strum/admission/boundary_admission.hpp"

#include <gtest/gtest.h>

#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/strum/planning/catalog_builder.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

struct Fixture {
    CanonicalGuitarSourceMap sources;
    std::uint64_t length = 0;

    // The source covers the whole song from tick 0, so source ticks and note onsets coincide.
    Fixture() {
        planner_test::Chart chart;
        chart.tempo = 100.0f;
        const sequencer::Song song = planner_test::chart_song(chart);
        auto record = plan_catalog_guitar(song, builtin_style_manifest(BuiltinStyle::ModernPop),
                                          planner_test::standard_setup(4), 1, no_chart_pulse);
        if (!record) ADD_FAILURE() << format_guitar_error(record.error());
        length = song.length_ticks;
        sources["A"] = {std::move(*record), 0, length};
    }

    // The whole source is performed once from the given tick. Starting at 0 and at the length
    // gives two passes that touch without a gap or an overlap.
    SectionOccurrence occurrence(std::string key, std::uint64_t performed_start) const {
        return {
            key + "@" + std::to_string(performed_start), key, 0, length, performed_start, performed_start + length, 0};
    }
};

TEST(SourceBoundaries, BackToBackRepeatReleasesTheLastChordForTheHandChange) {
    Fixture f;
    // The loop is two lengths long, so the wrap back to the start has the same gap as the inner
    // boundary, namely the onset of the first pick. One limit therefore covers both.
    const std::vector<SectionOccurrence> occurrences{f.occurrence("A", 0), f.occurrence("A", f.length)};
    const GuitarPerformance before = *f.sources["A"].performance;
    ASSERT_TRUE(admit_source_boundaries(f.sources, occurrences, 2 * f.length, true, {}).has_value());
    const GuitarPerformance& after = *f.sources["A"].performance;
    EXPECT_TRUE(reverify_guitar_admission(after).has_value());

    // The next pick is the source's own first note, one source length on.
    const GuitarNote& first = *std::ranges::min_element(before.notes, {}, &GuitarNote::onset);
    // Read from the admitted score, because trailing gestures may have been dropped and the hand
    // then leaves from the last one that remains.
    const HarmonicSpan& last_chord = after.spans[after.gestures.back().span];
    const HandChange change =
        hand_change_cost(last_chord.voicing, last_chord.pitches, before.spans[first.span].voicing,
                         before.spans[first.span].pitches, hand_timing(after.sources.front().setup));
    // The limit is worked out independently of the admission: one length plus the first onset
    // gives the next pick, less the ticks of the hand change. Both sides are the same source, so a
    // single planning tempo applies.
    const std::uint64_t limit =
        f.length + first.onset -
        guitar_ms_to_ticks(static_cast<double>(change.ms), guitar_planning_tempo(after), after.ticks_per_quarter);
    for (const GuitarNote& note : after.notes) {
        // Open strings are left out because they may ring past the limit.
        if (note.span == after.gestures.back().span && note.fret != 0) {
            EXPECT_LE(note.gate_end, limit);
        }
    }
}

TEST(SourceBoundaries, LockedSourcesStayAsCaptured) {
    Fixture f;
    const std::vector<SectionOccurrence> occurrences{f.occurrence("A", 0), f.occurrence("A", f.length)};
    const GuitarPerformance before = *f.sources["A"].performance;
    // These are the occurrences of the test above; only the lock on A differs, and it must keep
    // every record equal.
    ASSERT_TRUE(admit_source_boundaries(f.sources, occurrences, 2 * f.length, true, {"A"}).has_value());
    EXPECT_TRUE(guitar_records_equal(*f.sources["A"].performance, before));
}

TEST(SourceBoundaries, RefusalsLeaveTheSourcesUnchanged) {
    struct Case {
        const char* name;
        // A function and not a list, because the ranges depend on the length of a fixture that is
        // built later for each case.
        std::vector<SectionOccurrence> (*occurrences)(const Fixture&);
        std::string text;
    };
    const Case cases[] = {
        {"missing source",
         [](const Fixture& f) {
             // The map holds no source B, so the lookup fails before any boundary is formed.
             return std::vector{f.occurrence("A", 0), f.occurrence("B", f.length)};
         },
         "guitar source composition: missing boundary source"},
        {"overlapping occurrences",
         [](const Fixture& f) {
             // The second pass begins halfway through the first, so its first pick comes before
             // the first pass has ended.
             return std::vector{f.occurrence("A", 0), f.occurrence("A", f.length / 2)};
         },
         "guitar source composition: overlapping source boundary"},
        {"occurrence beyond the score",
         [](const Fixture& f) {
             SectionOccurrence o = f.occurrence("A", 0);
             // One tick past the score is already too far; ending exactly at the length would be
             // accepted.
             o.source_end = f.length + 1;
             return std::vector{o};
         },
         "guitar source composition: source boundary lies outside canonical score"},
        {"too many occurrences",
         [](const Fixture& f) { return std::vector<SectionOccurrence>(4097, f.occurrence("A", 0)); },
         "guitar bounded preparation: source boundary graph"},
    };
    for (const Case& c : cases) {
        // A fresh fixture per case keeps one refusal from affecting the next.
        Fixture f;
        const GuitarPerformance before = *f.sources["A"].performance;
        const auto result = admit_source_boundaries(f.sources, c.occurrences(f), 2 * f.length, true, {});
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(format_guitar_error(result.error()), c.text) << c.name;
        // The error text alone would not show a partly changed map, so the score is compared as
        // well.
        EXPECT_TRUE(guitar_records_equal(*f.sources["A"].performance, before)) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::arranger
