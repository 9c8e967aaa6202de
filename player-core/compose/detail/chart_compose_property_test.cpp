// Every built-in style, with each scene's density and effort and takes 0 to 3, on charts of 4, 8
// and 32 bars at a tempo inside the style's range, below its minimum (slow practice) and above its
// maximum: the take composes (or is refused only by the bass proof under slow practice), the plan
// validates, song and plan keep the chart's tempo, the drums pass the recovery witness at their
// planning ceiling, and the same take gives the same plan.

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>

#include "arranger-core/band/compose.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "arranger-core/playability/drum_recovery/drum_recovery_witness.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "player-core/compose/chart_compose.hpp"
#include "test-support/composer/charts.hpp"

namespace tarvel::player {
namespace {

constexpr std::string_view bass_refusal =
    "locked accompaniment is incompatible: source-canonical bass admission has no common witness";

struct Tempi {
    std::uint16_t inside;
    std::uint16_t below;  // 0 when the style's minimum is at the chart floor
    std::uint16_t above;  // 0 when the style's maximum is at the chart ceiling
};

Tempi tempi_for(const arranger::StyleManifest& manifest) {
    const float minimum = manifest.tempo.minimumBpm;
    const float maximum = manifest.tempo.maximumBpm;
    const auto inside = static_cast<std::uint16_t>(std::clamp(std::round((minimum + maximum) / 2), 40.0f, 220.0f));
    const auto below =
        minimum > 40.0f ? static_cast<std::uint16_t>(std::max(40.0f, std::ceil(minimum) - 8)) : std::uint16_t{0};
    const auto above =
        maximum < 220.0f ? static_cast<std::uint16_t>(std::min(220.0f, std::floor(maximum) + 8)) : std::uint16_t{0};
    return {inside, below, above};
}

void expect_drums_recover(const sequencer::Song& song, const arranger::AccompanimentPlan& plan, float composed_tempo,
                          const std::string& label) {
    auto at_composed = song;
    at_composed.tempo = composed_tempo;
    const float ceiling = std::max(composed_tempo, std::min(plan.style_manifest->tempo.maximumBpm, 320.0f));
    std::vector<arranger::DrumHit> hits = plan.drums;
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.start < b.start; });
    const auto witness = arranger::find_drum_recovery_witness(55, 70, at_composed, hits, ceiling);
    EXPECT_TRUE(witness.has_value()) << label << ": "
                                     << (witness ? "" : arranger::format_generation_error(witness.error()));
}

TEST(ChartComposeProperties, EveryStyleSceneTakeChartAndTempo) {
    const auto& registry = arranger::global_style_registry();
    std::map<std::string, int> slow_refusals;
    std::map<std::string, int> repair_lines;
    for (std::size_t index = 0; index < arranger::builtin_style_count; ++index) {
        const auto style = static_cast<arranger::BuiltinStyle>(index);
        const auto& manifest = arranger::lookup_style(registry, arranger::builtin_style_id(style))->get();
        const auto tempi = tempi_for(manifest);
        for (const std::size_t bars : {4, 8, 32}) {
            for (const auto bpm : {tempi.inside, tempi.below, tempi.above}) {
                if (bpm == 0) continue;
                for (std::uint8_t scene = 0; scene < 3; ++scene) {
                    // Each scene's density and effort; the takes cycle so that every take 0 to 3
                    // meets every chart and tempo of a style.
                    const std::uint32_t take = (scene + bars / 4 + bpm) % 4;
                    Settings settings = new_default_settings(drum_part_profile);
                    settings.chart = arranger::test_charts::default_chart_text(bars);
                    settings.bpm = bpm;
                    settings.scene = scene;
                    settings.style = style;
                    settings.density = drum_part_profile.scenes[scene].density;
                    settings.effort = drum_part_profile.scenes[scene].effort;
                    settings.take = take;
                    const std::string label =
                        fmt::format("{} {} bars {} BPM scene {} take {}", manifest.id.text, bars, bpm, scene, take);
                    const auto result = compose_chart_accompaniment(drum_part_profile, settings);
                    const bool slow = bpm < manifest.tempo.minimumBpm;
                    if (!result && slow && result.error().starts_with(bass_refusal)) {
                        ++slow_refusals[manifest.id.text];
                        continue;
                    }
                    ASSERT_TRUE(result.has_value()) << label << ": " << result.error();
                    const auto& [song, plan] = *result;
                    EXPECT_EQ(song.tempo, static_cast<float>(bpm)) << label;
                    EXPECT_EQ(plan.tempo, static_cast<float>(bpm)) << label;
                    EXPECT_TRUE(arranger::validate_accompaniment_plan(plan).has_value()) << label;
                    EXPECT_EQ(arranger::plan_uses_slow_practice(plan), slow) << label;
                    // Slow practice goes through the section plan and its bass proof.
                    EXPECT_EQ(!plan.occurrences.empty() && plan.sections.size() == 1, slow) << label;
                    if (slow) {
                        for (const auto& line : plan.explanations) {
                            if (line.starts_with("Bass source")) ++repair_lines[line.substr(0, 40)];
                        }
                    }
                    expect_drums_recover(song, plan, std::min<float>(bpm, manifest.tempo.maximumBpm), label);
                    if (bars == 4) {
                        const auto again = compose_chart_accompaniment(drum_part_profile, settings);
                        ASSERT_TRUE(again.has_value()) << label;
                        EXPECT_EQ(again->second, plan) << label;
                    }
                }
            }
        }
    }
    for (const auto& [style, count] : slow_refusals) {
        std::printf("slow-practice bass refusals: %s %d\n", style.c_str(), count);
    }
    for (const auto& [line, count] : repair_lines) std::printf("repair: %s %d\n", line.c_str(), count);
}

}  // namespace
}  // namespace tarvel::player

namespace tarvel::player {
namespace {

PartProfile profile_for(PartRole role) {
    PartProfile profile = drum_part_profile;
    profile.part = role;
    return profile;
}

// The guitar, keys and drum parts of every style's take, below, at and above the style's range:
// the returned plan validates, and serves as the previous plan of a regeneration at the tempo the
// take was composed at. (A lock across the tempo change is refused by design: a locked part keeps
// its clock.) A guitar above the style's maximum is refused: it is proven only up to there.
TEST(ChartComposeProperties, EveryRoleAroundTheStyleRange) {
    const auto& registry = arranger::global_style_registry();
    for (std::size_t index = 0; index < arranger::builtin_style_count; ++index) {
        const auto style = static_cast<arranger::BuiltinStyle>(index);
        const auto& manifest = arranger::lookup_style(registry, arranger::builtin_style_id(style))->get();
        const auto tempi = tempi_for(manifest);
        const auto minimum =
            static_cast<std::uint16_t>(std::clamp(std::ceil(manifest.tempo.minimumBpm), 40.0f, 220.0f));
        const auto maximum =
            static_cast<std::uint16_t>(std::clamp(std::floor(manifest.tempo.maximumBpm), 40.0f, 220.0f));
        for (const PartRole role : {PartRole::Guitar, PartRole::Keys, PartRole::Drums}) {
            for (const auto bpm : {tempi.below, minimum, maximum, tempi.above}) {
                if (bpm == 0) continue;
                Settings settings = new_default_settings(drum_part_profile);
                settings.chart = arranger::test_charts::default_chart_text(4);
                settings.bpm = bpm;
                settings.style = style;
                const std::string label =
                    fmt::format("{} role {} at {} BPM", manifest.id.text, static_cast<int>(role), bpm);
                const auto result = compose_chart_accompaniment(profile_for(role), settings);
                const bool slow = bpm < manifest.tempo.minimumBpm;
                if (!result && slow && result.error().starts_with(bass_refusal)) continue;
                if (role == PartRole::Guitar && bpm > manifest.tempo.maximumBpm) {
                    ASSERT_FALSE(result.has_value()) << label;
                    EXPECT_TRUE(result.error().starts_with("Guitar plays " + manifest.metadata.displayName + " up to "))
                        << label << ": " << result.error();
                    continue;
                }
                ASSERT_TRUE(result.has_value()) << label << ": " << result.error();
                const auto& [song, plan] = *result;
                const float composed_tempo = std::min<float>(bpm, manifest.tempo.maximumBpm);
                EXPECT_EQ(song.tempo, static_cast<float>(bpm)) << label;
                EXPECT_EQ(plan.tempo, static_cast<float>(bpm)) << label;
                if (plan.guitar_source) {
                    EXPECT_EQ(plan.guitar_source->performance.tempo_bpm, static_cast<float>(bpm)) << label;
                }
                const auto valid = arranger::validate_accompaniment_plan(plan);
                EXPECT_TRUE(valid.has_value())
                    << label << ": " << (valid ? "" : arranger::format_generation_error(valid.error()));

                auto composed = song;
                composed.tempo = composed_tempo;
                const auto sequence = sequencer::default_performance_sequence(composed);
                const auto performed = sequencer::compile_performance(composed, sequence);
                ASSERT_TRUE(performed.has_value()) << label;
                auto options = plan.options;
                options.take_offsets.bass += 1;
                const auto again =
                    arranger::compose_band_accompaniment(composed, sequence, *performed, manifest, options, plan);
                ASSERT_TRUE(again.has_value()) << label << " regenerated: " << again.error();
                EXPECT_TRUE(arranger::validate_accompaniment_plan(*again).has_value()) << label;
            }
        }
    }
}

}  // namespace
}  // namespace tarvel::player
