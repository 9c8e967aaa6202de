/*
 * Builds two separate instruments from the same part, rate, sound and sources, one for performance
 * and one for audition, and returns them as one rack; the first build that fails ends the work and
 * passes its error text on.
 */
#include "player-core/stream/kit/instrument_rack.hpp"

namespace tarvel::player {

std::expected<std::unique_ptr<InstrumentRack>, std::string> build_instrument_rack(PartRole part,
                                                                                  std::uint32_t sample_rate,
                                                                                  const Sound& sound,
                                                                                  const InstrumentSources& sources) {
    auto performance = build_part_instrument(part, sample_rate, sound, sources);
    if (!performance) return std::unexpected(performance.error());
    auto audition = build_part_instrument(part, sample_rate, sound, sources);
    if (!audition) return std::unexpected(audition.error());
    // Allocated only once both builds have succeeded, so a caller never receives a half-filled
    // rack.
    auto rack = std::make_unique<InstrumentRack>();
    rack->performance = std::move(*performance);
    rack->audition = std::move(*audition);
    return rack;
}

}  // namespace tarvel::player
