/*
 * Decides whether a player can move from one fingered bass note to the next, and at what cost.
 * Limits in milliseconds become ticks at the tempo ceiling, and are then compared with the time
 * between the two notes. If the hand needs longer than the gap, the earlier note may be shortened
 * within limits, and the result reports by how much. An empty result means the move is impossible
 * or breaks a phrase rule.
 */
#include "arranger-core/accompaniment/playability/fretboard/fretboard_transition.hpp"

#include <cstdlib>

#include "base-core/checked_math.hpp"
#include "sequencer-core/timing/entry/tempo_time.hpp"

namespace tarvel::arranger {

namespace {

// Subtracts as ints, so the order of the arguments does not matter: 3 and 5 give 2 either way.
std::uint32_t distance(std::uint8_t a, std::uint8_t b) {
    return static_cast<std::uint32_t>(std::abs(int{a} - int{b}));
}

// The role rules keep a phrase's shape: approaches resolve by step, passing tones stay stepwise
// when written so, and written octaves stay octaves in the same direction.
bool phrase_rules_allow(const FingeringCandidate& from, const FingeringCandidate& to,
                        const BassEvent& earlier, const BassEvent& later) {
    if (later.kind != bass_kind_pitched || earlier.kind == bass_kind_unpitched) return false;
    const std::uint32_t sounding = distance(to.midi, from.midi);
    const std::uint32_t written = distance(later.pitch, earlier.pitch);
    // The limit applies to the pitches as fingered, not as written, since a fingering may sound in
    // another octave.
    if (earlier.role == BassNoteRole::Approach && sounding > 2) return false;
    const bool passing =
        earlier.role == BassNoteRole::PassingTone || later.role == BassNoteRole::PassingTone;
    if (passing && written <= 7 && sounding > 7) return false;
    const bool octave = earlier.role == BassNoteRole::Octave || later.role == BassNoteRole::Octave;
    // The signed comparison also refuses a flipped octave: written 40 to 52 must sound 12 higher,
    // not 12 lower.
    if (octave && written == 12 &&
        int{to.midi} - int{from.midi} != int{later.pitch} - int{earlier.pitch}) {
        return false;
    }
    return true;
}

// ceil(duration x gate / 100) without overflow for any duration.
std::uint64_t retained_ticks(std::uint64_t duration, std::uint8_t gate_percent) {
    const unsigned __int128 product = static_cast<unsigned __int128>(duration) * gate_percent;
    // Adding 99 rounds up: 101 ticks at 50 percent give 5050, then 5149 / 100 = 51.
    return static_cast<std::uint64_t>((product + 99) / 100);
}

}  // namespace

namespace detail {

std::uint32_t pluck_ms(const FretboardPolicy& policy, std::uint32_t strings_crossed,
                       bool same_stroke) {
    return policy.crossing_ms * strings_crossed +
           (same_stroke ? policy.repeat_ms : policy.attack_ms);
}

std::uint32_t shift_ms(const FretboardPolicy& policy, std::uint32_t positions) {
    return policy.shift_ms_per_fret * positions;
}

// `ticks` must have been converted for this same pair of fingerings, policy and tempo ceiling;
// nothing here checks that.
std::optional<FretboardTransition> transition_with_ticks(
    const FretboardPolicy& policy, const FingeringCandidate& from, const FingeringCandidate& to,
    const BassEvent& earlier, const BassEvent& later, const FretboardContext& context,
    TransitionTicks ticks) {
    if (context.phrase_rules && !phrase_rules_allow(from, to, earlier, later)) return std::nullopt;
    if (distance(to.midi, from.midi) > policy.max_leap) return std::nullopt;

    const std::uint64_t onset_gap = base::saturating_sub(later.start_tick, earlier.start_tick);
    // Plucking is timed from onset to onset, so the length of the earlier note plays no part.
    if (onset_gap < ticks.pluck) return std::nullopt;

    // A fretted note is held by the finger to its end; an open string frees the hand at once.
    const std::uint64_t earlier_end =
        base::saturating_add(earlier.start_tick, earlier.duration_ticks);
    const std::uint64_t gap = from.fretted != 0
                                  ? base::saturating_sub(later.start_tick, earlier_end)
                                  : onset_gap;
    // Shortening an open note gains the hand no time, so its shift must fit as it is.
    if (from.fretted == 0 && ticks.shift > gap) return std::nullopt;
    const std::uint64_t shortage = base::saturating_sub(ticks.shift, gap);
    // The second comparison also keeps the subtraction below from wrapping.
    if (shortage > context.release_ticks || shortage > earlier.duration_ticks) return std::nullopt;
    // A note of 480 ticks at gate 90 must keep 432, so it can give up at most 48.
    if (earlier.duration_ticks - shortage <
        retained_ticks(earlier.duration_ticks, context.gate_percent)) {
        return std::nullopt;
    }

    const bool same_stroke = from.stroke == to.stroke;
    // Lower is easier. Two positions and one string with the same stroke cost 40 + 5 + 2 = 47,
    // plus 1 if the earlier note must be shortened.
    const std::uint64_t cost = 20 * std::uint64_t{distance(to.hand_position, from.hand_position)} +
                               5 * std::uint64_t{distance(to.string, from.string)} +
                               (same_stroke ? 2 : 0) + (gap < ticks.shift ? 1 : 0);
    return FretboardTransition{cost, shortage};
}

}  // namespace detail

std::optional<FretboardTransition> fretboard_transition_allowed(
    const FretboardPolicy& policy, const FingeringCandidate& from, const FingeringCandidate& to,
    const BassEvent& earlier, const BassEvent& later, const FretboardContext& context) {
    // The ceiling is used instead of the song's tempo: a faster tempo packs more ticks into each
    // millisecond, which makes this the strictest case.
    const detail::TransitionTicks ticks{
        .pluck = sequencer::ms_to_ticks_ceil(detail::pluck_ms(policy, distance(to.string, from.string),
                                              from.stroke == to.stroke),
                             context.tempo_ceiling, context.ticks_per_quarter),
        .shift = sequencer::ms_to_ticks_ceil(detail::shift_ms(policy, distance(to.hand_position, from.hand_position)),
                             context.tempo_ceiling, context.ticks_per_quarter),
    };
    return detail::transition_with_ticks(policy, from, to, earlier, later, context, ticks);
}

}  // namespace tarvel::arranger
