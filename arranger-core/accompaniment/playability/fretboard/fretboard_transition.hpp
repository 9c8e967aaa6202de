#pragma once
// Whether a bass player can move from one fingered note to the next in the time the line gives:
// the plucking hand must restrike (and cross strings), the fretting hand must shift, and a held note
// may give up only the release time and must keep its gate share.

#include <cstdint>
#include <optional>

#include "arranger-core/accompaniment/playability/fretboard/bass_event.hpp"
#include "arranger-core/accompaniment/playability/fretboard/fingering_candidates.hpp"
#include "arranger-core/accompaniment/playability/fretboard/fretboard_policy.hpp"

namespace tarvel::arranger {

// The solver's release argument, unpacked: bits 0..15 the release in ms, bits 16..23 the retained
// gate in percent, bit 24 the phrase-rule flag.
struct FretboardRelease {
    std::uint16_t release_ms = 0;     // how much of a note a hand shift may cut off
    std::uint8_t gate_percent = 100;  // the share of a note's length that must remain
    bool phrase_rules = false;        // apply the role rules of the transition test

    bool operator==(const FretboardRelease&) const = default;
};

[[nodiscard]] constexpr FretboardRelease unpack_fretboard_release(std::uint32_t word) {
    return FretboardRelease{
        .release_ms = static_cast<std::uint16_t>(word & 0xFFFFu),
        .gate_percent = static_cast<std::uint8_t>((word >> 16) & 0xFFu),
        .phrase_rules = ((word >> 24) & 1u) != 0,
    };
}

[[nodiscard]] constexpr std::uint32_t pack_fretboard_release(const FretboardRelease& release) {
    return std::uint32_t{release.release_ms} | (std::uint32_t{release.gate_percent} << 16) |
           (release.phrase_rules ? (1u << 24) : 0u);
}

// What one solve holds fixed for every transition.
struct FretboardContext {
    std::uint64_t release_ticks = 0;        // the release in ticks, rounded down
    std::uint16_t ticks_per_quarter = 960;  // the song's resolution
    float tempo_ceiling = 120.0f;
    std::uint8_t gate_percent = 100;
    bool phrase_rules = false;

    bool operator==(const FretboardContext&) const = default;
};

// An allowed move: its cost and the ticks the earlier note must give up for the hand shift.
struct FretboardTransition {
    std::uint64_t cost = 0;
    std::uint64_t shortage = 0;

    bool operator==(const FretboardTransition&) const = default;
};

// The move from `earlier` fingered as `from` to `later` fingered as `to`, or none when refused.
[[nodiscard]] std::optional<FretboardTransition> fretboard_transition_allowed(
    const FretboardPolicy& policy, const FingeringCandidate& from, const FingeringCandidate& to,
    const BassEvent& earlier, const BassEvent& later, const FretboardContext& context);

namespace detail {

// The two converted times of one move: restriking (with its crossings) and the hand shift.
struct TransitionTicks {
    std::uint64_t pluck = 0;
    std::uint64_t shift = 0;
};

// Milliseconds of the plucking hand for a move across `strings_crossed` strings.
[[nodiscard]] std::uint32_t pluck_ms(const FretboardPolicy& policy, std::uint32_t strings_crossed,
                                     bool same_stroke);
// Milliseconds of the fretting hand for a shift over `positions` hand positions.
[[nodiscard]] std::uint32_t shift_ms(const FretboardPolicy& policy, std::uint32_t positions);

// The transition test with the move's times already in ticks (the solver converts them once).
[[nodiscard]] std::optional<FretboardTransition> transition_with_ticks(
    const FretboardPolicy& policy, const FingeringCandidate& from, const FingeringCandidate& to,
    const BassEvent& earlier, const BassEvent& later, const FretboardContext& context,
    TransitionTicks ticks);

}  // namespace detail

}  // namespace tarvel::arranger
