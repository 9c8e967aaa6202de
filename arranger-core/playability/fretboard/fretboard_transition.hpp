#pragma once
// Whether a bass player can move from one fingered note to the next in the time the line gives:
// the plucking hand must restrike (and cross strings), the fretting hand must shift, and a held note
// may give up only the release time and must keep its gate share.

#include <cstdint>
#include <optional>

#include "arranger-core/playability/fretboard/bass_event.hpp"
#include "arranger-core/playability/fretboard/fingering_candidates.hpp"
#include "arranger-core/playability/fretboard/fretboard_policy.hpp"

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
[[nodiscard]] std::uint32_t pluck_ms(const FretboardPolicy& policy, std::uint32_t strings_crossed, bool same_stroke);
// Milliseconds of the fretting hand for a shift over `positions` hand positions.
[[nodiscard]] std::uint32_t shift_ms(const FretboardPolicy& policy, std::uint32_t positions);

// What one pair of consecutive notes fixes for every pair of their fingerings: the phrase rules
// reduced to the sounding intervals they allow, and the time the line gives the hands. The solver
// derives it once per pair of layers instead of once per pair of fingerings.
struct NotePair {
    bool refused = false;             // the phrase rules refuse every fingering (unpitched note)
    std::uint32_t max_sounding = 0;   // largest sounding interval allowed
    bool keeps_octave = false;        // a written octave must sound as that exact step
    int written_step = 0;             // later pitch - earlier pitch
    std::uint64_t onset_gap = 0;      // later start - earlier start
    std::uint64_t held_gap = 0;       // later start - earlier end (a fretted note is held)
    std::uint64_t release_ticks = 0;  // what a hand shift may cut off the earlier note
    std::uint64_t earlier_duration = 0;
    std::uint64_t retained = 0;  // ticks of the earlier note that must remain
};

[[nodiscard]] NotePair note_pair(const FretboardPolicy& policy, const BassEvent& earlier, const BassEvent& later,
                                 const FretboardContext& context);

// The sounding interval between two fingerings passes the leap limit and the phrase rules.
[[nodiscard]] inline bool sounding_allowed(const NotePair& pair, std::uint8_t from_midi, std::uint8_t to_midi) {
    const int step = int{to_midi} - int{from_midi};
    const auto size = static_cast<std::uint32_t>(step < 0 ? -step : step);
    return !pair.refused && size <= pair.max_sounding && (!pair.keeps_octave || step == pair.written_step);
}

// The plucking hand restrikes in time.
[[nodiscard]] inline bool pluck_allowed(const NotePair& pair, std::uint64_t pluck_ticks) {
    return pair.onset_gap >= pluck_ticks;
}

// The fretting hand's shift: whether it fits, what it cuts off the earlier note, and whether it
// costs the extra point of a shortened note.
struct ShiftOutcome {
    bool allowed = false;
    std::uint64_t shortage = 0;
    std::uint8_t extra_cost = 0;
};

[[nodiscard]] inline ShiftOutcome shift_outcome(const NotePair& pair, bool fretted, std::uint64_t shift_ticks) {
    // A fretted note is held by the finger to its end; an open string frees the hand at once.
    const std::uint64_t gap = fretted ? pair.held_gap : pair.onset_gap;
    if (!fretted && shift_ticks > gap) return {};
    const std::uint64_t shortage = shift_ticks > gap ? shift_ticks - gap : 0;
    if (shortage > pair.release_ticks || shortage > pair.earlier_duration) return {};
    if (pair.earlier_duration - shortage < pair.retained) return {};
    return {true, shortage, static_cast<std::uint8_t>(gap < shift_ticks ? 1 : 0)};
}

// The fretting hand's part of a move's cost.
[[nodiscard]] inline std::uint64_t hand_shift_cost(std::uint32_t hand_distance) {
    return 20 * std::uint64_t{hand_distance};
}

// The plucking hand's part of a move's cost: crossing strings, and the same stroke twice.
[[nodiscard]] inline std::uint64_t pluck_cost(std::uint32_t string_distance, bool same_stroke) {
    return 5 * std::uint64_t{string_distance} + (same_stroke ? 2 : 0);
}

// The cost of a move apart from the shift's extra point.
[[nodiscard]] inline std::uint64_t move_cost(std::uint32_t hand_distance, std::uint32_t string_distance,
                                             bool same_stroke) {
    return hand_shift_cost(hand_distance) + pluck_cost(string_distance, same_stroke);
}

// The transition test of one fingering pair with the move's times already in ticks.
[[nodiscard]] std::optional<FretboardTransition> transition(const NotePair& pair, const FingeringCandidate& from,
                                                            const FingeringCandidate& to, TransitionTicks ticks);

}  // namespace detail

}  // namespace tarvel::arranger
