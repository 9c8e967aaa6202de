/*
 * Binds the services a session worker runs with: each factory returns a callable, and
 * product_worker_services puts the composer it is given beside the built-in rack builder.
 */
#include "player-core/session/product_services.hpp"

#include "player-core/builtin/builtin_sources.hpp"
#include "player-core/compose/chart_compose.hpp"

namespace tarvel::player {

RackBuilder builtin_rack_builder() {
    // The sources are fetched once, here, and kept in the closure, so later rack builds reuse
    // them.
    return [sources = builtin_instrument_sources()](PartRole part, std::uint32_t sample_rate, const Sound& sound) {
        return build_instrument_rack(part, sample_rate, sound, sources);
    };
}

ChartComposer chart_composer() {
    return [](const PartProfile& profile, const Settings& settings) -> std::expected<ComposedChart, std::string> {
        auto composed = compose_chart_accompaniment(profile, settings);
        if (!composed) return std::unexpected(std::move(composed.error()));
        return ComposedChart{std::move(composed->first), std::move(composed->second)};
    };
}

WorkerServices product_worker_services(ChartComposer compose) { return {std::move(compose), builtin_rack_builder()}; }

}  // namespace tarvel::player
