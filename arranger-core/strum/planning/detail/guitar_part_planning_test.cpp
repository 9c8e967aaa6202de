/*
 * Exercises plan_guitar_part from end to end on small generated charts, and
 * planned_stroke_velocity on its own. One test plans with every built-in style that
 * admit_planner_style accepts, one checks which error stops a bad input, and one inspects timing,
 * rests and string order in a finished record. The helpers supply a four-bar chart, a setup
 * without an explicit playing mode and a tempo inside the style's range, so a refusal case changes
 * only what it wants refused.
 */
#include "arranger-core/strum/planning/guitar_part_planning.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/strum/catalog/roles/style_picking.hpp"
#include "arranger-core/strum/planning/build/detail/gesture_build.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

constexpr std::string_view legacy_progression[] = {"C", "Am7", "G/B", "Fmaj7", "N.C.", "D7", "Em", "Bb"};

sequencer::Song legacy_chart(float tempo, std::uint64_t chords_per_bar = 2) {
    planner_test::Chart chart;
    chart.tempo = tempo;
    // Four bars of two chords make eight chords, as many as the progression has symbols; one chord
    // per bar makes four.
    chart.bars = 4;
    chart.chords_per_bar = chords_per_bar;
    chart.progression = legacy_progression;
    return planner_test::chart_song(chart);
}

GuitarSetup legacy_setup(std::uint64_t seed) {
    GuitarSetup setup;
    setup.seed = seed;
    setup.playing_mode = no_playing_mode;
    return setup;
}

// 100 BPM where the style allows it, otherwise the nearer bound: a style running from 120 to 160
// gives 120, which the planner's range check still accepts.
float middle_tempo(const StyleManifest& m) { return std::clamp(100.0f, m.tempo.minimumBpm, m.tempo.maximumBpm); }

TEST(GuitarPartPlanning, EveryAdmittedStyleVerifiesAndRepeats) {
    std::size_t admitted = 0;
    for (BuiltinStyle style : all_builtin_styles()) {
        const StyleManifest manifest = builtin_style_manifest(style);
        // Styles the planner does not admit are skipped, so the count checked at the end keeps the
        // test from passing without planning anything.
        if (!admit_planner_style(manifest)) continue;
        ++admitted;
        for (const std::uint64_t seed : {std::uint64_t{5}, std::uint64_t{0xfeedface}}) {
            SCOPED_TRACE(testing::Message() << builtin_style_id(style) << " seed " << seed);
            const sequencer::Song song = legacy_chart(middle_tempo(manifest));
            const auto record = plan_guitar_part(song, manifest, legacy_setup(seed));
            ASSERT_TRUE(record.has_value()) << format_guitar_error(record.error());
            EXPECT_EQ(record->spans.size(), song.chords.size() - 1);  // one "N.C."
            EXPECT_EQ(record->schema, 1);
            EXPECT_EQ(record->policy_revision, 1u);
            EXPECT_TRUE(reverify_guitar_admission(*record).has_value());
            for (std::uint64_t s = 0; s < record->spans.size(); ++s) {
                EXPECT_TRUE(std::ranges::any_of(record->gestures, [s](const auto& g) { return g.span == s; }));
            }
            // Planning again from equal inputs has to give an equal record, so any variation must
            // come from the seed and the other inputs.
            const auto again = plan_guitar_part(song, manifest, legacy_setup(seed));
            ASSERT_TRUE(again.has_value());
            EXPECT_TRUE(guitar_records_equal(*record, *again));
        }
    }
    EXPECT_GT(admitted, 0u);
}

// The first style the planning entry admits, with its manifest.
StyleManifest admitted_manifest() {
    for (BuiltinStyle style : all_builtin_styles()) {
        StyleManifest manifest = builtin_style_manifest(style);
        if (admit_planner_style(manifest)) return manifest;
    }
    // Reached only when no built-in style is admitted; callers then get a default manifest instead
    // of a failure here.
    return {};
}

TEST(GuitarPartPlanning, RefusalsWithTheirTexts) {
    const StyleManifest base = admitted_manifest();
    const float maximum = base.tempo.maximumBpm;
    struct Case {
        const char* name;
        float tempo;
        void (*change)(StyleManifest&, GuitarSetup&);
        std::string prefix;
    };
    auto none = [](StyleManifest&, GuitarSetup&) {};
    const Case cases[] = {
        {"explicit playing mode", maximum,
         [](StyleManifest& m, GuitarSetup& g) {
             g.playing_mode = 4;
             m.engine.catalogRecipe.reset();  // refused before the style is looked at
         },
         "guitar options: explicit playing modes require catalog planning"},
        {"0.01 BPM above the maximum", maximum + 0.01f, none, "guitar song: song tempo outside captured style range"},
        {"NaN tempo", std::numeric_limits<float>::quiet_NaN(), none, "guitar song: "},
        {"invalid manifest", maximum, [](StyleManifest& m, GuitarSetup&) { m.tempo.minimumBpm = 500.0f; },
         "guitar song: "},
    };
    for (const Case& c : cases) {
        StyleManifest manifest = base;
        GuitarSetup setup = legacy_setup(1);
        c.change(manifest, setup);
        sequencer::Song song = legacy_chart(100.0f);
        // The chart is built at 100 BPM and the case's tempo is set afterwards, so the chart
        // builder never sees NaN and the refusal comes from the planner.
        song.tempo = c.tempo;
        const auto record = plan_guitar_part(song, manifest, setup);
        ASSERT_FALSE(record.has_value()) << c.name;
        EXPECT_TRUE(format_guitar_error(record.error()).starts_with(c.prefix))
            << c.name << ": " << format_guitar_error(record.error());
    }
    // The upper bound is inclusive: the maximum plans, while 0.01 BPM more is among the refusals
    // above.
    sequencer::Song at_maximum = legacy_chart(maximum);
    EXPECT_TRUE(plan_guitar_part(at_maximum, base, legacy_setup(1)).has_value());
}

TEST(GuitarPartPlanning, GatesRestsAndTouchOfTheBuild) {
    const StyleManifest manifest = admitted_manifest();
    for (const std::uint8_t loops : {std::uint8_t{0}, std::uint8_t{1}}) {
        GuitarSetup setup = legacy_setup(9);
        setup.loops = loops;
        const sequencer::Song song = legacy_chart(middle_tempo(manifest), 1);
        const auto record = plan_guitar_part(song, manifest, setup);
        ASSERT_TRUE(record.has_value()) << format_guitar_error(record.error());
        // The last span prepares the change back to the first only when the part loops.
        const HarmonicSpan& last = record->spans.back();
        const bool prepared =
            std::ranges::any_of(record->rests, [&](const RestRange& r) { return r.kind == 1 && r.end == last.end; });
        // A kind 1 rest that ends with the last span is the hand's preparation. It is expected
        // only for a looping part whose last and first voicings differ, since equal voicings need
        // no change.
        EXPECT_EQ(prepared, loops == 1 && !voicings_equal(last.voicing, record->spans.front().voicing));
        for (const GuitarGesture& g : record->gestures) {
            const GuitarNote& first = record->notes[g.notes.front()];
            EXPECT_EQ(first.onset, g.attack);
            EXPECT_EQ(record->notes[g.notes.back()].onset, g.sweep_end);
            // An upstroke starts on its highest string; touch falls by string within a stroke.
            if (g.notes.size() > 1) {
                const GuitarNote& second = record->notes[g.notes[1]];
                EXPECT_EQ(g.upstroke != 0, second.string < first.string);
                EXPECT_LE(second.velocity, first.velocity);
            }
            for (const RestRange& r : record->rests) {
                // Only no-chord silences (0) and comping rests (3) must not be rung into. With an
                // attack at 960 and a gate end at 1200, a rest starting at 1200 passes and one
                // starting at 1199 fails.
                if (r.kind != 0 && r.kind != 3) continue;
                EXPECT_FALSE(r.start > g.attack && r.start < first.gate_end) << "gate crosses a silence";
            }
        }
    }
}

TEST(GuitarPartPlanning, StrokeTouchFollowsTheSeedAccentAndString) {
    GuitarSetup setup;
    setup.intensity = 1.0f;
    // Full intensity scales by one: 76 + 6 (u - 0.5) - 1.5 k, so every note lies within 3 of it.
    for (std::uint64_t tick : {0ull, 480ull, 12345ull}) {
        for (std::uint64_t k = 0; k < 6; ++k) {
            // For the third note k is 2, so the centre is 73, or 93 with an accent. The tolerance
            // of 3.5 leaves half a unit beyond the largest draw of 3.
            const double plain = 76.0 - 1.5 * static_cast<double>(k);
            EXPECT_NEAR(planned_stroke_velocity(setup, tick, false, k), plain, 3.5);
            EXPECT_NEAR(planned_stroke_velocity(setup, tick, true, k), plain + 20.0, 3.5);
        }
    }
    setup.intensity = 0.0f;
    // Zero intensity still sounds: 0.45 of 76 is 34.2.
    EXPECT_NEAR(planned_stroke_velocity(setup, 0, false, 0), 0.45 * 76.0, 1.5);
}

}  // namespace
}  // namespace tarvel::arranger
