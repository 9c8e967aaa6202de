/*
 * Compares guitar records field by field and tests whether a performance is pure silence. The
 * overload for a performance calls those for its parts, down to setups and voicings, and stops at
 * the first difference. Helpers handle values that carry no meaning in some states, such as the
 * fret of an open string. A field added to a record must also be added to its overload here, or
 * differences in it go unnoticed.
 */
#include "arranger-core/strum/performance/guitar_performance.hpp"

#include <algorithm>
#include <span>

#include "sequencer-core/model/clock.hpp"

namespace tarvel::arranger {

namespace {

// Lists are equal when they have the same length and equal elements in order.
template <typename T>
bool lists_equal(std::span<const T> a, std::span<const T> b) {
    // The lambda lets overload resolution choose the function for T, which the bare name of an
    // overloaded function cannot do. Callers spell out T because it cannot be deduced from a
    // vector argument.
    return std::ranges::equal(a, b, [](const T& x, const T& y) { return guitar_records_equal(x, y); });
}

// An absent feel equals just another absent one, not a straight one. Outside swing the ratio is
// never read, so even NaN there leaves two feels equal.
bool groove_feels_equal(const std::optional<rhythm::GrooveFeel>& a, const std::optional<rhythm::GrooveFeel>& b) {
    if (!a || !b) return !a && !b;
    if (a->kind != b->kind) return false;
    return a->kind != rhythm::GrooveKind::Swing || a->ratio == b->ratio;
}

// With no pulse on either side, revisions 1 and 7 compare equal; with pulse 0 on both sides they
// differ.
bool chart_pulses_equal(const GuitarSourceRecord& a, const GuitarSourceRecord& b) {
    if (a.chart_pulse == no_chart_pulse || b.chart_pulse == no_chart_pulse) {
        // At least one side has no pulse here, so equal bytes mean that neither has one.
        return a.chart_pulse == b.chart_pulse;
    }
    return a.chart_pulse == b.chart_pulse && a.revision == b.revision;
}

}  // namespace

// Walks the rests in stored order, so they must already be sorted by start; an unsorted list gives
// false even if it covers the length.
bool is_uncontrolled_contiguous_source(const GuitarPerformance& performance) {
    // A source record alone is enough for false, even when nothing sounds.
    if (!performance.sources.empty() || !performance.notes.empty() || !performance.gestures.empty() ||
        !performance.spans.empty()) {
        return false;
    }
    std::uint64_t covered = 0;
    for (const RestRange& rest : performance.rests) {
        // After a rest ending at 480 the next must start at exactly 480: 481 leaves a gap and 479
        // overlaps, and both fail.
        if (rest.kind != 0 || rest.start != covered) return false;
        covered = rest.end;
    }
    // Without rests covered is still 0, so just a length of 0 passes.
    return covered == performance.length_ticks;
}

bool voicings_equal(const fret::SixStringVoicing& a, const fret::SixStringVoicing& b) {
    for (std::size_t s = 0; s < fret::six_strings; ++s) {
        const fret::StringState& x = a.strings[s];
        const fret::StringState& y = b.strings[s];
        if (x.kind != y.kind) return false;
        // The kinds are equal by now, so testing x also answers for y.
        if (fret::is_fretted(x) && x.fret != y.fret) return false;
    }
    return true;
}

bool sounding_pitches_equal(const SixStringPitches& a, const SixStringPitches& b) {
    for (std::size_t s = 0; s < a.size(); ++s) {
        // Presence is compared as a number, so 1 and 2 differ although the next line treats both
        // as present.
        if (a[s].present != b[s].present) return false;
        if (a[s].present != 0 && a[s].pitch != b[s].pitch) return false;
    }
    return true;
}

// The groove feel needs its own rule because its ratio may be meaningless; the other fields use
// plain ==.
bool guitar_records_equal(const GuitarSetup& a, const GuitarSetup& b) {
    return groove_feels_equal(a.groove_feel, b.groove_feel) && a.seed == b.seed && a.intensity == b.intensity &&
           a.fill == b.fill && a.loops == b.loops && a.playing_mode == b.playing_mode &&
           a.hand_position == b.hand_position && a.barre_allowed == b.barre_allowed &&
           a.open_strings == b.open_strings && a.capo == b.capo && a.lowest_fret == b.lowest_fret &&
           a.highest_fret == b.highest_fret && a.max_fret_span == b.max_fret_span &&
           a.min_voiced_strings == b.min_voiced_strings && a.min_gate_ms == b.min_gate_ms &&
           a.sweep_ms_per_string == b.sweep_ms_per_string && a.recovery_ms == b.recovery_ms &&
           a.recovery_ms_per_string == b.recovery_ms_per_string && a.shift_ms_per_fret == b.shift_ms_per_fret &&
           a.finger_change_ms == b.finger_change_ms && a.preparation_ms == b.preparation_ms;
}

// The chart pulse and revision are compared as a pair, since one decides whether the other counts.
bool guitar_records_equal(const GuitarSourceRecord& a, const GuitarSourceRecord& b) {
    return a.manifest == b.manifest && a.section_key == b.section_key && guitar_records_equal(a.setup, b.setup) &&
           chart_pulses_equal(a, b) && a.meter_factor == b.meter_factor && a.texture == b.texture;
}

// Pitches and voicing ignore unused values, while the fingering and barre must match by their own
// ==.
bool guitar_records_equal(const HarmonicSpan& a, const HarmonicSpan& b) {
    return a.chord_id == b.chord_id && a.symbol == b.symbol && a.fingering == b.fingering && a.section == b.section &&
           a.start == b.start && a.end == b.end && a.source == b.source && a.candidate_count == b.candidate_count &&
           a.candidate == b.candidate && sounding_pitches_equal(a.pitches, b.pitches) &&
           voicings_equal(a.voicing, b.voicing) && a.barre == b.barre && a.material_byte == b.material_byte;
}

// Ids and indices count too, so two parts that sound alike but are numbered differently are
// unequal.
bool guitar_records_equal(const GuitarNote& a, const GuitarNote& b) {
    return a.chord_id == b.chord_id && a.section == b.section && a.id == b.id && a.origin == b.origin &&
           a.onset == b.onset && a.gate_end == b.gate_end && a.gesture == b.gesture && a.span == b.span &&
           a.upstroke == b.upstroke && a.string == b.string && a.fret == b.fret && a.pitch == b.pitch &&
           a.velocity == b.velocity;
}

// The order of the note ids matters: the same ids in another sweep order make a different gesture.
bool guitar_records_equal(const GuitarGesture& a, const GuitarGesture& b) {
    return a.notes == b.notes && a.index == b.index && a.span == b.span && a.attack == b.attack &&
           a.sweep_end == b.sweep_end && a.upstroke == b.upstroke && a.flag == b.flag;
}

// Rests are not merged before comparison, so 0..480 plus 480..1920 differs from a single 0..1920.
bool guitar_records_equal(const RestRange& a, const RestRange& b) {
    return a.start == b.start && a.end == b.end && a.kind == b.kind;
}

bool guitar_records_equal(const OmissionRecord& a, const OmissionRecord& b) {
    return a.chord_id == b.chord_id && a.reason == b.reason && a.tick == b.tick;
}

bool guitar_records_equal(const TransitionWitness& a, const TransitionWitness& b) {
    return a.from_span == b.from_span && a.to_span == b.to_span && a.release_tick == b.release_tick &&
           a.next_onset_tick == b.next_onset_tick && a.required_ticks == b.required_ticks &&
           a.fret_shift == b.fret_shift && a.changed_fingers == b.changed_fingers;
}

// The slack is compared even when its presence field is 0, unlike a string's pitch, so its stored
// value still matters then. A NaN planning tempo makes the admission unequal even to itself.
bool guitar_records_equal(const GuitarAdmission& a, const GuitarAdmission& b) {
    return a.min_pick_slack_present == b.min_pick_slack_present && a.min_pick_slack == b.min_pick_slack &&
           lists_equal<TransitionWitness>(a.transitions, b.transitions) &&
           lists_equal<OmissionRecord>(a.omissions, b.omissions) && a.note_count == b.note_count &&
           a.gesture_count == b.gesture_count && a.policy_revision == b.policy_revision &&
           a.planning_tempo == b.planning_tempo && a.loops == b.loops;
}

// Meter points and instructions use the sequencer's own comparisons; the other lists go through
// lists_equal. The policy revision is checked here and again inside the admission, as each holds
// its own copy.
bool guitar_records_equal(const GuitarPerformance& a, const GuitarPerformance& b) {
    return guitar_records_equal(a.admission, b.admission) &&
           sequencer::meter_points_equal(a.meter_points, b.meter_points) &&
           sequencer::playback_instructions_equal(a.instructions, b.instructions) &&
           lists_equal<GuitarSourceRecord>(a.sources, b.sources) && lists_equal<GuitarNote>(a.notes, b.notes) &&
           lists_equal<GuitarGesture>(a.gestures, b.gestures) && lists_equal<HarmonicSpan>(a.spans, b.spans) &&
           lists_equal<RestRange>(a.rests, b.rests) && a.length_ticks == b.length_ticks && a.schema == b.schema &&
           a.policy_revision == b.policy_revision && a.tempo_bpm == b.tempo_bpm && a.numerator == b.numerator &&
           a.denominator == b.denominator && a.ticks_per_quarter == b.ticks_per_quarter;
}

// Not reflexive: a performance with a NaN tempo compares unequal to itself.
bool operator==(const GuitarPerformance& a, const GuitarPerformance& b) { return guitar_records_equal(a, b); }

}  // namespace tarvel::arranger
