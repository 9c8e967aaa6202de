#pragma once
// The strummed guitar part a plan's captured guitar source holds. Only the physical clock of the
// record is declared here: the plan carries it whole and refuses it in validation until the guitar
// planner's checks of the full record are wired in.

#include <cstdint>

namespace tarvel::arranger {

// A strummed guitar part over one song, as far as an accompaniment plan carries it.
struct GuitarPerformance {
    std::uint64_t length_ticks = 0;
    std::uint32_t schema = 1;
    std::uint32_t policy_revision = 1;
    float tempo_bpm = 120.0f;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    std::uint16_t ticks_per_quarter = 960;

    bool operator==(const GuitarPerformance&) const = default;
};

}  // namespace tarvel::arranger
