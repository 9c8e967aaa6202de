// What every plan of the generation entries satisfies, whatever the style: over the built-in and
// the compatibility styles, charts in 4/4, 3/4 and 6/8 (and 5/8 and 7/8 on the chart-meter path),
// tempi across each style's range and half and double time where the song allows, the plan
// validates, its drums in part order have a recovery witness and its bass a fretboard solution at
// the tempo ceiling, and the same input gives the same plan.

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <algorithm>
#include <vector>

#include "arranger-core/generate/catalog_reachability/bass_release_solver.hpp"
#include "arranger-core/plan/generation_entry/alt_time.hpp"
#include "arranger-core/plan/generation_entry/chart_meter_composition.hpp"
#include "arranger-core/plan/generation_entry/detail/compatibility_adapter.hpp"
#include "arranger-core/plan/generation_entry/generation_entry.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "arranger-core/playability/drum_recovery/drum_recovery_witness.hpp"
#include "test-support/composer/charts.hpp"

namespace tarvel::arranger {
namespace {

using test_charts::ChartShape;

struct Style {
    StyleId id;
    StyleManifest manifest;
};

std::vector<Style> every_style() {
    const StyleRegistry& registry = global_style_registry();
    std::vector<Style> styles;
    for (const StyleId& id : registry.ids) styles.push_back({id, registry.registered.at(id)});
    for (const auto& [id, manifest] : registry.compatibility) styles.push_back({id, manifest});
    return styles;
}

bool plays_meter(const StyleManifest& manifest, std::uint8_t numerator, std::uint8_t denominator) {
    return std::ranges::find(manifest.supportedTimeSignatures, sequencer::TimeSignature{numerator, denominator}) !=
           manifest.supportedTimeSignatures.end();
}

// The physical proofs of one plan at the ceiling its adapters proved it at.
void expect_playable(const std::string& what, const sequencer::Song& song, const AccompanimentPlan& plan,
                     const StyleManifest& manifest) {
    EXPECT_TRUE(validate_accompaniment_plan(plan)) << what;
    EXPECT_TRUE(std::ranges::is_sorted(plan.drums, {}, [](const DrumHit& hit) {
        return std::pair{hit.start, hit.kind};
    })) << what;
    const float ceiling = instruction_tempo_ceiling(song, manifest, plan.options.alt_time);
    // Double time folds two ticks into one; only catalog styles are thinned for recovery after it.
    if (manifest.engine.catalogRecipe || plan.options.alt_time != AltTime::DoubleTime) {
        auto witness = find_drum_recovery_witness(55, 70, song, plan.drums, ceiling);
        EXPECT_TRUE(witness) << what << ": " << format_generation_error(witness.error());
    }
    if (!manifest.engine.catalogRecipe) return;  // the engine path proves no bass hand
    const BassTechnique technique = plan.timbre->bassTechnique;
    auto limits = select_bass_hand_limits(technique, plan.bass, fixed_bass_hand_profile());
    ASSERT_TRUE(limits) << what << ": " << format_bass_realization_error(limits.error());
    if (!*limits || plan.bass.empty()) return;
    std::vector<BassEvent> line = plan.bass;
    auto solved = solve_bass_fretboard_with_release(bass_hand_policy(**limits, true), song, line, ceiling,
                                                    fixed_bass_hand_profile().phrase_release_ms,
                                                    fixed_bass_hand_profile().retained_gate_percent);
    EXPECT_TRUE(solved) << what << ": " << to_string(solved.error());
}

TEST(GenerationEntryProperties, EveryStyleOnEveryChart) {
    const ChartShape shapes[] = {
        {.numerator = 4, .denominator = 4, .bars = 8, .chords_per_bar = 2, .sections = 2},
        {.numerator = 3, .denominator = 4, .bars = 8, .sections = 2},
        {.numerator = 6, .denominator = 8, .bars = 8, .chords_per_bar = 2},
    };
    for (const Style& style : every_style()) {
        const StyleTempo& tempo = style.manifest.tempo;
        for (const ChartShape& base : shapes) {
            if (!plays_meter(style.manifest, base.numerator, base.denominator)) continue;
            for (float share : {0.0f, 0.5f, 1.0f}) {
                ChartShape shape = base;
                shape.tempo = tempo.minimumBpm + share * (tempo.maximumBpm - tempo.minimumBpm);
                const sequencer::Song song = test_charts::chart_song(shape);
                for (AltTime mode : {AltTime::Off, AltTime::HalfTime, AltTime::DoubleTime}) {
                    const float scaled = song.tempo * alt_time_tempo_factor(mode);
                    if (mode != AltTime::Off && (scaled < 20.0f || scaled > 320.0f)) continue;
                    GenerationOptions options;
                    options.alt_time = mode;
                    options.bass_touch_mode = static_cast<std::uint8_t>((static_cast<int>(mode) + 1) % 4);
                    const std::string what =
                        fmt::format("{} {}/{} at {} BPM, ALT TIME {}", style.id.text, shape.numerator,
                                    shape.denominator, song.tempo, static_cast<int>(mode));
                    auto plan = generate_accompaniment_for_style(song, style.id, options, global_style_registry());
                    if (!plan && mode == AltTime::DoubleTime &&
                        format_generation_error(plan.error()).contains(" bass admission failed: ")) {
                        // Double time proves the written line at up to 160 BPM, twice that in
                        // feel: a dense line may be refused there, never passed unproved.
                        continue;
                    }
                    ASSERT_TRUE(plan) << what << ": " << format_generation_error(plan.error());
                    expect_playable(what, song, *plan, style.manifest);
                    if (share == 0.5f) {
                        auto again = generate_accompaniment_for_style(song, style.id, options, global_style_registry());
                        ASSERT_TRUE(again);
                        EXPECT_EQ(*again, *plan) << what;
                    }
                }
            }
        }
    }
}

TEST(GenerationEntryProperties, EveryBuiltinStyleOnOddChartMeters) {
    for (const Style& style : every_style()) {
        if (!style.manifest.engine.catalogRecipe) continue;
        const StyleTempo& tempo = style.manifest.tempo;
        for (std::uint8_t numerator : {5, 7}) {
            for (float share : {0.0f, 1.0f}) {
                ChartShape shape{.numerator = numerator, .denominator = 8, .bars = 8, .sections = 2};
                shape.tempo = tempo.minimumBpm + share * (tempo.maximumBpm - tempo.minimumBpm);
                const sequencer::Song song = test_charts::chart_song(shape);
                const std::string what = fmt::format("{} {}/8 at {} BPM", style.id.text, numerator, song.tempo);
                auto composed = compose_chart_meter(song, style.id, GenerationOptions{}, 1,
                                                    sequencer::SwingFeel::EvenEighths, global_style_registry());
                if (!composed) {
                    // Only the style's own meter support may refuse a chart.
                    EXPECT_TRUE(format_generation_error(composed.error()).contains("does not support chart component"))
                        << what << ": " << format_generation_error(composed.error());
                    continue;
                }
                expect_playable(what, song, composed->plan, style.manifest);
            }
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
