/*
 * Returns a closure that resolves the style from the settings and profile, builds a song at a
 * tempo that style accepts, and runs the real generator over it. An unresolved style and a failed
 * generation both come back as error text.
 */
#include "test-support/session/generation_composer.hpp"

#include <algorithm>

#include "arranger-core/accompaniment/generate/adapters/generation_entry.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "test-support/composer_plans/accompaniment_plans.hpp"

namespace tarvel::test_support {

player::ChartComposer generation_composer(std::uint64_t bars) {
    return [bars](const player::PartProfile& profile, const player::Settings& settings)
               -> std::expected<player::ComposedChart, std::string> {
        const auto style = player::effective_style_id(settings, profile);
        if (!style) return std::unexpected(std::string("Unknown scene"));
        const arranger::StyleId id{std::string(*style)};
        const auto manifest = arranger::lookup_style(arranger::global_style_registry(), id.text);
        float tempo = static_cast<float>(settings.bpm);
        // A bpm of 90 with a style range of 100 to 140 becomes 100. A style not found in the
        // registry keeps the bpm as set.
        if (manifest) tempo = std::clamp(tempo, manifest->get().tempo.minimumBpm, manifest->get().tempo.maximumBpm);
        player::ComposedChart chart{arranger::test_plans::default_chart_song(bars, tempo), {}};
        arranger::GenerationOptions options;
        options.take_offsets.drums = settings.take;
        options.take_offsets.bass = settings.take;
        // Generation reads the song already stored in the chart, so the song must be built first.
        auto plan = arranger::generate_accompaniment_for_style(chart.song, id, options, arranger::global_style_registry());
        if (!plan) return std::unexpected(arranger::format_generation_error(plan.error()));
        chart.plan = std::move(*plan);
        return chart;
    };
}

}  // namespace tarvel::test_support
