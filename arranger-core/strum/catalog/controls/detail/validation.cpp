/*
 * Replays a stored performance's comping controls against its gestures and notes and returns the
 * first mismatch. The cheap whole-list checks run first: target, canonical form, then whether each
 * gesture's sweep fits the controls. The main loop then takes each strike to the gesture that
 * begins on its tick, checks that all unmuted strings sound, and recomputes the gate end that
 * every held note must have. The two onset tables are built once before that loop because the
 * release rule looks ahead to later notes and spans.
 */
#include "arranger-core/strum/catalog/controls/detail/validation.hpp"

#include <algorithm>
#include <map>
#include <optional>
#include <vector>

#include "arranger-core/strum/common/planning_operations.hpp"
#include "base-core/checked_math.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::string_view comping_only = "a guitar score may only capture comping controls";
constexpr std::string_view not_canonical = "guitar controls must be canonical";
constexpr std::string_view crosses_suppression = "physical guitar sweep crosses a suppressed attack boundary";
constexpr std::string_view orphan_hold = "hold continuation lacks its contiguous captured strike";
constexpr std::string_view missing_strike = "guitar Hold/Shot is missing its exact physical strike";
constexpr std::string_view partial_strike = "guitar instruction strike omits a physical chord string";
constexpr std::string_view wrong_release =
    "held guitar string release differs from the actual hold and hand-change boundary";
// Silence demanded between a held note and the next onset on its string, converted to ticks at the
// planning tempo.
constexpr double same_string_gap_ms = 10.0;

std::unexpected<GuitarError> failure(std::string_view text) { return std::unexpected(guitar_performance_error(text)); }

// For every note, the onset of the next note on its string (in list order), if any.
std::vector<std::optional<std::uint64_t>> next_onsets_on_string(const std::vector<GuitarNote>& notes) {
    std::vector<std::optional<std::uint64_t>> next(notes.size());
    std::array<std::optional<std::uint64_t>, 6> later{};
    // Walking backwards lets later[s] already hold the following onset on string s when note i is
    // reached, so one pass is enough. The last note on each string gets no value.
    for (std::size_t i = notes.size(); i-- > 0;) {
        const std::uint8_t s = notes[i].string;
        // An out-of-range string would index past the six slots; such a note keeps an empty entry.
        if (s >= later.size()) continue;
        next[i] = later[s];
        later[s] = notes[i].onset;
    }
    return next;
}

// The onset of the first note of each span, in list order.
std::vector<std::optional<std::uint64_t>> first_onsets_of_spans(const GuitarPerformance& p) {
    std::vector<std::optional<std::uint64_t>> first(p.spans.size());
    for (const GuitarNote& note : p.notes) {
        // Only the first note in list order sets the onset. A span without notes stays empty,
        // which held_release reads as no hand change to prepare for.
        if (note.span < first.size() && !first[note.span]) first[note.span] = note.onset;
    }
    return first;
}

// The release of a held strike: the hold's end, the span's end and the next span's preparation.
std::uint64_t held_release(const GuitarPerformance& p, std::uint64_t span_index, std::uint64_t run_end,
                           float planning_tempo, const std::vector<std::optional<std::uint64_t>>& first_onsets) {
    const HarmonicSpan& span = p.spans[span_index];
    std::uint64_t r = std::min(span.end, run_end);
    const bool last = span_index + 1 == p.spans.size();
    // Without loops nothing follows the last span, so no preparation time is taken from it.
    if (last && p.admission.loops == 0) return r;
    const std::uint64_t next_index = last ? 0 : span_index + 1;
    const auto next_onset = first_onsets[next_index];
    if (!next_onset) return r;
    // A looping record wraps to span 0, whose onset must be moved one full length later to be
    // comparable. With length 3840 and a first onset of 0, the next onset is 3840.
    const std::uint64_t onset = last ? base::saturating_add(*next_onset, p.length_ticks) : *next_onset;
    const HarmonicSpan& next = p.spans[next_index];
    const GuitarSetup& setup = p.sources[span.source].setup;
    const HandChange change =
        hand_change_cost(span.voicing, span.pitches, next.voicing, next.pitches, hand_timing(setup));
    const std::uint64_t preparation =
        guitar_ms_to_ticks(static_cast<double>(change.ms), planning_tempo, p.ticks_per_quarter);
    // The hand must leave early enough to reach the next voicing: with the next onset at 1920 and
    // 120 ticks of preparation, release is at 1800 at the latest. Saturation stops at tick 0
    // instead of wrapping to a huge value.
    return std::min(r, base::saturating_sub(onset, preparation));
}

}  // namespace

std::expected<void, GuitarError> validate_guitar_controls(const GuitarPerformance& p) {
    if (p.instructions.empty()) return {};
    // The index is built only when there are controls to check.
    return validate_guitar_controls(p, index_notes_by_id(p));
}

std::expected<void, GuitarError> validate_guitar_controls(const GuitarPerformance& p, const NoteIdIndex& note_by_id) {
    if (p.instructions.empty()) return {};
    for (const auto& instruction : p.instructions) {
        if (instruction.target != sequencer::PlaybackTarget::Comping) return failure(comping_only);
    }
    const auto normalized = sequencer::normalize_playback_instructions(p.instructions, p.length_ticks);
    if (!normalized) return failure(sequencer::to_string(normalized.error()));
    // Normalizing must change nothing; the loop below relies on this form when it looks only at
    // the directly preceding instruction.
    if (!sequencer::playback_instructions_equal(*normalized, p.instructions)) {
        return failure(not_canonical);
    }
    for (const GuitarGesture& gesture : p.gestures) {
        if (!attack_fits_instructions(p.instructions, gesture.attack, gesture.sweep_end)) {
            return failure(crosses_suppression);
        }
    }

    const auto next_onsets = next_onsets_on_string(p.notes);
    const auto first_onsets = first_onsets_of_spans(p);
    const float planning_tempo = guitar_planning_tempo(p);
    const std::uint64_t gap = guitar_ms_to_ticks(same_string_gap_ms, planning_tempo, p.ticks_per_quarter);

    for (std::size_t k = 0; k < p.instructions.size(); ++k) {
        const auto& instruction = p.instructions[k];
        const std::uint8_t kind = instruction_kind(instruction);
        if (kind == 0) {
            // A continuation needs a neighbour of kind 0 or 1 ending exactly where it starts.
            // Earlier continuations have already passed this test, so a chain leads back to a kind
            // 1 instruction. One at index 0 fails, even in a looping record.
            const bool follows = k > 0 && instruction_kind(p.instructions[k - 1]) <= 1 &&
                                 p.instructions[k - 1].end_tick == instruction.start_tick;
            if (!follows) return failure(orphan_hold);
            continue;
        }
        if (!is_strike_kind(kind)) continue;
        // The binary search needs gestures sorted by attack. It returns the first one at or after
        // the tick, hence the equality test that follows.
        const auto gesture_it =
            std::ranges::lower_bound(p.gestures, instruction.start_tick, {}, &GuitarGesture::attack);
        if (gesture_it == p.gestures.end() || gesture_it->attack != instruction.start_tick) {
            return failure(missing_strike);
        }
        const GuitarGesture& gesture = *gesture_it;
        const HarmonicSpan& span = p.spans[gesture.span];
        std::array<bool, 6> struck{};
        for (std::uint64_t id : gesture.notes) {
            const GuitarNote& note = p.notes[note_by_id.at(id)];
            if (note.string < struck.size()) struck[note.string] = true;
        }
        // Muted strings may be absent from the strike, but each other string of the voicing must
        // have a note.
        for (std::size_t s = 0; s < fret::six_strings; ++s) {
            if (span.voicing.strings[s].kind != fret::StringKind::Muted && !struck[s]) {
                return failure(partial_strike);
            }
        }
        const auto run_end = held_run_end(p.instructions, instruction.start_tick);
        if (!run_end) continue;
        const std::uint64_t r = held_release(p, gesture.span, *run_end, planning_tempo, first_onsets);
        for (std::uint64_t id : gesture.notes) {
            const std::size_t i = note_by_id.at(id);
            std::uint64_t expected = r;
            // A string struck again must stop sounding sooner: with r at 960, the next onset at
            // 900 and a gap of 10, the gate must end at 890. The comparison is exact, so a release
            // that is too early fails as well.
            if (next_onsets[i]) expected = std::min(r, base::saturating_sub(*next_onsets[i], gap));
            if (p.notes[i].gate_end != expected) return failure(wrong_release);
        }
    }
    return {};
}

}  // namespace tarvel::arranger
