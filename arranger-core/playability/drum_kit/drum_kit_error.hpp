#pragma once
// Why the drum-kit limb solver refused a part or a stored plan.

#include <cstdint>
#include <string>

namespace tarvel::arranger {

// The most hits one solve accepts; it keeps the 2-SAT literal ids within 16 bits.
inline constexpr std::uint64_t max_drum_kit_events = 4096;

// One refusal, with the data its text names.
struct DrumKitError {
    enum class Kind : std::uint8_t {
        InvalidSetup,          // "invalid drummer setup: {}"
        InvalidTimeline,       // "invalid drum timeline: {}"
        EventCountExceeded,    // "drum kit event count exceeds {}" (4096)
        HiHatHardwareMissing,  // "event {} needs hi-hat hardware/state not declared by this setup"
        UnsupportedChoke,      // "event {} uses an unsupported physical choke gesture"
        NoWitness,             // "required score has no witness under ... (event {})"
        WorkBudgetExceeded,    // "drum search/verification exceeded its explicit work budget"
        InvalidWitness,        // "invalid drum witness: {}"
        EmptyResult,           // "no playable strokes remain; ..."
    };
    Kind kind = Kind::InvalidSetup;
    std::string detail;     // InvalidSetup, InvalidTimeline, InvalidWitness
    std::uint64_t hit = 0;  // HiHatHardwareMissing, UnsupportedChoke, NoWitness

    bool operator==(const DrumKitError&) const = default;
};

// The error's display text.
[[nodiscard]] std::string to_string(const DrumKitError& error);

}  // namespace tarvel::arranger
