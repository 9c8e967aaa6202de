/*
 * Scans a zone's generators for one with the given operator, whatever its amount.
 */
#include "synth-core/soundfont/file/soundfont_bank.hpp"

#include <algorithm>

namespace tarvel::synth {

bool zone_names(const SoundFontZone& zone, std::uint16_t oper) {
    return std::ranges::any_of(zone.generators, [oper](const SoundFontGenerator& g) { return g.oper == oper; });
}

}  // namespace tarvel::synth
