/*
 * Gives the worker a composer chosen by the caller and racks built from the built-in sources,
 * which are fetched once and kept in the builder's closure.
 */
#include "player-core/session/worker/product_services.hpp"

#include "player-core/builtin/builtin_sources.hpp"

namespace tarvel::player {

RackBuilder builtin_rack_builder() {
    return [sources = builtin_instrument_sources()](PartRole part, std::uint32_t sample_rate, const Sound& sound) {
        return build_instrument_rack(part, sample_rate, sound, sources);
    };
}

WorkerServices product_worker_services(ChartComposer compose) { return {std::move(compose), builtin_rack_builder()}; }

}  // namespace tarvel::player
