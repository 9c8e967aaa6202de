/*
 * Decides whether a bass player can get from one fingering to the next in time, and at what cost.
 * The policy's millisecond times become ticks, note_pair gathers what depends only on the two
 * notes and the context, and transition tests a pair of fingerings against both. A refusal is an
 * empty optional; otherwise the result carries the cost and the ticks by which the earlier note
 * falls short.
 */
#include "arranger-core/playability/fretboard/fretboard_transition.hpp"

#include <algorithm>
#include <cstdlib>

#include "base-core/checked_math.hpp"
#include "sequencer-core/timing/tempo_time.hpp"

namespace tarvel::arranger {

namespace {

// Widening to int before subtracting keeps the result right in either order; 28 and 33 give 5 both
// ways.
std::uint32_t distance(std::uint8_t a, std::uint8_t b) { return static_cast<std::uint32_t>(std::abs(int{a} - int{b})); }

// ceil(duration x gate / 100) without overflow for any duration.
std::uint64_t retained_ticks(std::uint64_t duration, std::uint8_t gate_percent) {
    // A 64-bit duration times an 8-bit percentage needs up to 72 bits, hence the wide product.
    // Adding 99 rounds up: 480 ticks at 41 percent is 196.8 and gives 197.
    const unsigned __int128 product = static_cast<unsigned __int128>(duration) * gate_percent;
    return static_cast<std::uint64_t>((product + 99) / 100);
}

}  // namespace

namespace detail {

// Crossing time is added per string. With crossing 20, attack 60 and repeat 90, one string crossed
// takes 80 ms with alternating strokes and 110 ms with the same stroke.
std::uint32_t pluck_ms(const FretboardPolicy& policy, std::uint32_t strings_crossed, bool same_stroke) {
    return policy.crossing_ms * strings_crossed + (same_stroke ? policy.repeat_ms : policy.attack_ms);
}

std::uint32_t shift_ms(const FretboardPolicy& policy, std::uint32_t positions) {
    return policy.shift_ms_per_fret * positions;
}

// The role rules keep a phrase's shape: approaches resolve by step, passing tones stay stepwise
// when written so, and written octaves stay octaves in the same direction.
NotePair note_pair(const FretboardPolicy& policy, const BassEvent& earlier, const BassEvent& later,
                   const FretboardContext& context) {
    NotePair pair;
    pair.max_sounding = policy.max_leap;
    if (context.phrase_rules) {
        // The test is not symmetric: the later note must be of the pitched kind, while the earlier
        // one is refused only if it is unpitched.
        pair.refused = later.kind != bass_kind_pitched || earlier.kind == bass_kind_unpitched;
        const std::uint32_t written = distance(later.pitch, earlier.pitch);
        // Taking the minimum lets a policy with a leap limit below 2 stay in force.
        if (earlier.role == BassNoteRole::Approach) pair.max_sounding = std::min(pair.max_sounding, 2u);
        const bool passing = earlier.role == BassNoteRole::PassingTone || later.role == BassNoteRole::PassingTone;
        // The cap applies only to passing tones written within 7 semitones; one written 19 away
        // keeps the policy's own leap limit.
        if (passing && written <= 7) pair.max_sounding = std::min(pair.max_sounding, 7u);
        const bool octave = earlier.role == BassNoteRole::Octave || later.role == BassNoteRole::Octave;
        pair.keeps_octave = octave && written == 12;
        // Signed, unlike the distance above, so that an octave up (+12) can be told from an octave
        // down (-12).
        pair.written_step = int{later.pitch} - int{earlier.pitch};
    }
    // Measured from onset to onset, while held_gap below starts at the earlier note's end. Both
    // saturate, so overlapping notes give a held_gap of 0 instead of a huge wrapped value.
    pair.onset_gap = base::saturating_sub(later.start_tick, earlier.start_tick);
    pair.held_gap =
        base::saturating_sub(later.start_tick, base::saturating_add(earlier.start_tick, earlier.duration_ticks));
    pair.release_ticks = context.release_ticks;
    pair.earlier_duration = earlier.duration_ticks;
    pair.retained = retained_ticks(earlier.duration_ticks, context.gate_percent);
    return pair;
}

std::optional<FretboardTransition> transition(const NotePair& pair, const FingeringCandidate& from,
                                              const FingeringCandidate& to, TransitionTicks ticks) {
    if (!sounding_allowed(pair, from.midi, to.midi) || !pluck_allowed(pair, ticks.pluck)) {
        return std::nullopt;
    }
    // Whether the earlier note is fretted matters because a fretted note ties the hand down while
    // an open string does not.
    const ShiftOutcome shift = shift_outcome(pair, from.fretted != 0, ticks.shift);
    if (!shift.allowed) return std::nullopt;
    const std::uint64_t cost = move_cost(distance(to.hand_position, from.hand_position),
                                         distance(to.string, from.string), from.stroke == to.stroke) +
                               shift.extra_cost;
    return FretboardTransition{cost, shift.shortage};
}

}  // namespace detail

std::optional<FretboardTransition> fretboard_transition_allowed(const FretboardPolicy& policy,
                                                                const FingeringCandidate& from,
                                                                const FingeringCandidate& to, const BassEvent& earlier,
                                                                const BassEvent& later,
                                                                const FretboardContext& context) {
    // Rounding up keeps a fraction of a tick from making a move look possible: 80 ms at 120 BPM
    // and 960 ticks per quarter is 153.6 ticks and counts as 154. The tempo ceiling is used
    // because a faster tempo packs more ticks into the same time.
    const detail::TransitionTicks ticks{
        .pluck = sequencer::ms_to_ticks_ceil(
            detail::pluck_ms(policy, distance(to.string, from.string), from.stroke == to.stroke), context.tempo_ceiling,
            context.ticks_per_quarter),
        .shift = sequencer::ms_to_ticks_ceil(detail::shift_ms(policy, distance(to.hand_position, from.hand_position)),
                                             context.tempo_ceiling, context.ticks_per_quarter),
    };
    return detail::transition(detail::note_pair(policy, earlier, later, context), from, to, ticks);
}

}  // namespace tarvel::arranger
