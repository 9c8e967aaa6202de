// The composer's front door at the speed band composition needs: a drums-and-bass plan of the
// default chart and of a 32-bar chart for one style of each family, the instruction adapter's
// maximum-tempo reference and admission included; and played rhythm controls (one drum Shot and
// one Silence) attached to the 32-bar plan, each validation of which solves the limbs again.
// BM_RhythmControlSurvey attaches the controls once for every built-in style and reports, per
// style, whether the attachment succeeds and which refusals come from the limb solver's budget.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "arranger-core/plan/generation_entry/generation_entry.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "arranger-core/plan/validation/rhythm_controls.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer_plans/accompaniment_plans.hpp"

namespace {

using namespace tarvel::arranger;
using tarvel::sequencer::InstructionKind;
using tarvel::sequencer::PlaybackTarget;
using tarvel::sequencer::Song;

// The first built-in style of each of the ten families.
std::vector<BuiltinStyle> one_style_per_family() {
    std::vector<BuiltinStyle> styles;
    for (std::uint8_t family = 0; family < 10; ++family) {
        for (BuiltinStyle style : all_builtin_styles()) {
            if (static_cast<std::uint8_t>(builtin_style_family(style)) == family) {
                styles.push_back(style);
                break;
            }
        }
    }
    return styles;
}

// The chart fitted into the style's tempo range.
Song chart_for(BuiltinStyle style, std::uint64_t bars) {
    const StyleManifest& manifest = lookup_style(global_style_registry(), builtin_style_id(style))->get();
    const float tempo = std::clamp(106.0f, manifest.tempo.minimumBpm, manifest.tempo.maximumBpm);
    return test_plans::default_chart_song(bars, tempo);
}

void BM_GenerateAccompaniment(benchmark::State& state) {
    const BuiltinStyle style = one_style_per_family()[static_cast<std::size_t>(state.range(0))];
    const Song song = chart_for(style, static_cast<std::uint64_t>(state.range(1)));
    const StyleId id{std::string(builtin_style_id(style))};
    state.SetLabel(id.text);
    for (auto _ : state) {
        auto plan = generate_accompaniment_for_style(song, id, GenerationOptions{}, global_style_registry());
        if (!plan) state.SkipWithError(format_generation_error(plan.error()).c_str());
        benchmark::DoNotOptimize(plan);
    }
}
BENCHMARK(BM_GenerateAccompaniment)
    ->ArgsProduct({benchmark::CreateDenseRange(0, 9, 1), {4, 32}})
    ->Unit(benchmark::kMillisecond);

// The band parts stage's control settings: the default drummer with its hi-hat flag set (no foot
// works the hi-hat; the survey also runs the drummer with the pedal), the song's own tempo as
// ceiling and the 32 ms phrase release; no bass controls, so no bass hand.
RhythmControlSettings parts_stage_settings(const Song& song, bool hihat_without_pedal = true) {
    DrummerSetup drummer = default_drummer_setup();
    drummer.hihat_without_pedal = hihat_without_pedal;
    return RhythmControlSettings{drummer, song.tempo, 32, std::nullopt};
}

// The song with a drum Shot in bar 9 and a drum Silence over bar 17.
Song with_drum_controls(Song song) {
    song.schema = 3;
    song.playback_instructions = {
        {8 * test_plans::bar, 8 * test_plans::bar + 480, InstructionKind::Shot, PlaybackTarget::Drums},
        {16 * test_plans::bar, 17 * test_plans::bar, InstructionKind::Silence, PlaybackTarget::Drums}};
    return song;
}

void BM_AttachRhythmControls(benchmark::State& state) {
    const BuiltinStyle style = one_style_per_family()[static_cast<std::size_t>(state.range(0))];
    const Song song = chart_for(style, 32);
    const StyleId id{std::string(builtin_style_id(style))};
    state.SetLabel(id.text);
    auto plan = generate_accompaniment_for_style(song, id, GenerationOptions{}, global_style_registry());
    if (!plan) {
        state.SkipWithError(format_generation_error(plan.error()).c_str());
        return;
    }
    const Song controlled = with_drum_controls(song);
    const RhythmControlSettings settings = parts_stage_settings(song);
    for (auto _ : state) {
        auto attached = attach_rhythm_controls(*plan, controlled, settings);
        if (!attached) {
            state.SkipWithError(format_rhythm_control_error(attached.error()).c_str());
            break;
        }
        benchmark::DoNotOptimize(attached);
    }
}
BENCHMARK(BM_AttachRhythmControls)->DenseRange(0, 9, 1)->Unit(benchmark::kMillisecond);

// One validation of a stored controlled plan: it realizes the controls again (one limb solve and
// one limb verification), where an attachment does that twice.
void BM_ValidateControlledPlan(benchmark::State& state) {
    const BuiltinStyle style = one_style_per_family()[static_cast<std::size_t>(state.range(0))];
    const Song song = chart_for(style, 32);
    const StyleId id{std::string(builtin_style_id(style))};
    state.SetLabel(id.text);
    auto plan = generate_accompaniment_for_style(song, id, GenerationOptions{}, global_style_registry());
    auto attached = plan ? attach_rhythm_controls(*plan, with_drum_controls(song), parts_stage_settings(song))
                         : std::expected<AccompanimentPlan, RhythmControlError>{};
    if (!plan || !attached) {
        state.SkipWithError("the controls do not attach");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(validate_accompaniment_plan(*attached));
}
BENCHMARK(BM_ValidateControlledPlan)->DenseRange(0, 9, 1)->Unit(benchmark::kMillisecond);

void BM_RhythmControlSurvey(benchmark::State& state) {
    for (auto _ : state) {
        std::uint64_t attached_count = 0;
        std::uint64_t budget_refusals = 0;
        for (BuiltinStyle style : all_builtin_styles()) {
            const Song song = chart_for(style, 32);
            const StyleId id{std::string(builtin_style_id(style))};
            auto plan = generate_accompaniment_for_style(song, id, GenerationOptions{}, global_style_registry());
            if (!plan) {
                std::fprintf(stderr, "%s: plan refused: %s\n", id.text.c_str(),
                             format_generation_error(plan.error()).c_str());
                continue;
            }
            const Song controlled = with_drum_controls(song);
            auto attached = attach_rhythm_controls(*plan, controlled, parts_stage_settings(song, state.range(0) != 0));
            if (attached) {
                ++attached_count;
                std::fprintf(stderr, "%s: attached (%zu drum hits)\n", id.text.c_str(), attached->drums.size());
                continue;
            }
            const auto* kit = std::get_if<RhythmControlError::DrumKit>(&attached.error().value);
            if (kit && kit->error.kind == DrumKitError::Kind::WorkBudgetExceeded) ++budget_refusals;
            std::fprintf(stderr, "%s: refused (%zu drum hits): %s\n", id.text.c_str(), plan->drums.size(),
                         format_rhythm_control_error(attached.error()).c_str());
        }
        state.counters["attached"] = static_cast<double>(attached_count);
        state.counters["budget_refusals"] = static_cast<double>(budget_refusals);
    }
}
BENCHMARK(BM_RhythmControlSurvey)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
