/*
 * Supplies the arithmetic and lookups that strum planning rests on: input limits, tempo ceilings,
 * queries over playback instructions and the cost of a hand change. The functions keep no state
 * between calls and report bad input as an error value, an empty optional or null. Ceilings build
 * on one another: the meter factor limits one source, a fold takes the smallest over several, and
 * that becomes the planning tempo. The instruction queries use binary search, so their lists must
 * be sorted by start tick and free of overlaps. The two id helpers do keep state, and the note
 * index also views notes it does not own.
 */
#include "arranger-core/strum/common/planning_operations.hpp"

#include <algorithm>
#include <cmath>

#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "sequencer-core/timing/tempo_time.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::string_view collection_capacity = "song input collection capacity";
constexpr std::string_view text_capacity = "source identity/chord text";
constexpr float max_planning_tempo = 320.0f;

// Empty when no string is fretted, which callers must tell apart from a real fret number.
std::optional<std::uint8_t> lowest_fretted_fret(const fret::SixStringVoicing& voicing) {
    std::optional<std::uint8_t> lowest;
    for (const fret::StringState& state : voicing.strings) {
        if (!fret::is_fretted(state)) continue;
        if (!lowest || state.fret < *lowest) lowest = state.fret;
    }
    return lowest;
}

}  // namespace

HandTiming hand_timing(const GuitarSetup& setup) {
    // The values are matched to HandTiming by position, and its fields share one type, so a
    // swapped pair would still compile.
    return {setup.min_gate_ms,       setup.sweep_ms_per_string, setup.recovery_ms,   setup.recovery_ms_per_string,
            setup.shift_ms_per_fret, setup.finger_change_ms,    setup.preparation_ms};
}

std::expected<void, GuitarError> check_guitar_input_capacity(const sequencer::Song& song) {
    // A size equal to its limit passes: 65536 chords are accepted, 65537 are not. Counting first
    // also bounds how many texts the scans below can visit.
    if (song.chords.size() > max_guitar_collection || song.sections.size() > max_guitar_collection ||
        song.playback_instructions.size() > max_guitar_collection || song.meter_map.size() > max_guitar_meter_points) {
        return std::unexpected(GuitarError{GuitarError::BoundedPreparation{collection_capacity}});
    }
    // Length is counted in bytes, so a symbol with multi-byte characters reaches the limit with
    // fewer characters.
    const auto too_long = [](const std::string& text) { return text.size() > max_guitar_text_bytes; };
    const bool chord_text = std::ranges::any_of(
        song.chords, [&](const sequencer::ChordEvent& c) { return too_long(c.id) || too_long(c.symbol); });
    const bool section_text =
        std::ranges::any_of(song.sections, [&](const sequencer::Section& s) { return too_long(s.id); });
    if (chord_text || section_text) {
        return std::unexpected(GuitarError{GuitarError::BoundedPreparation{text_capacity}});
    }
    return {};
}

std::uint64_t guitar_ms_to_ticks(double ms, float tempo, std::uint16_t ticks_per_quarter) {
    // Rounding up never grants a player less time than the milliseconds say.
    return sequencer::ms_to_ticks_ceil(ms, tempo, ticks_per_quarter);
}

float meter_factor_value(std::uint8_t meter_factor) {
    switch (meter_factor) {
        case 1:
            return 0.5f;
        case 2:
            return 2.0f;
        default:
            return 1.0f;
    }
}

float source_planning_ceiling(const GuitarSourceRecord& source, std::uint32_t policy_revision) {
    const float maximum = source.manifest.tempo.maximumBpm;
    // Outside revision 2 the maximum is returned untouched, so a NaN can leave here and the fold
    // below has to cope with it.
    if (policy_revision != 2) return maximum;
    const float cap = max_planning_tempo / meter_factor_value(source.meter_factor);
    // The result of std::min with a NaN depends on argument order, so that case is settled first.
    // With factor 2.0 the cap is 320 / 2 = 160.
    if (std::isnan(maximum)) return cap;
    return std::min(cap, maximum);
}

float min_source_tempo_ceiling(std::span<const GuitarSourceRecord> further_sources, std::uint32_t policy_revision,
                               float start) {
    float running = start;
    for (const GuitarSourceRecord& source : further_sources) {
        const float ceiling = source_planning_ceiling(source, policy_revision);
        // Comparisons with NaN are false, so the first test alone could never leave a NaN start.
        // The result is NaN only if the start and every ceiling are NaN.
        if (ceiling < running || std::isnan(running)) running = ceiling;
    }
    return running;
}

float guitar_planning_tempo(const GuitarPerformance& performance) {
    if (performance.sources.empty()) return performance.tempo_bpm;
    const float first = source_planning_ceiling(performance.sources.front(), performance.policy_revision);
    // The first source seeds the fold, and the empty check above is what makes subspan(1) valid.
    return min_source_tempo_ceiling(std::span(performance.sources).subspan(1), performance.policy_revision, first);
}

const sequencer::PlaybackInstruction* find_span_at_tick(std::span<const sequencer::PlaybackInstruction> instructions,
                                                        std::uint64_t tick) {
    // The search finds the first instruction starting after the tick, so only its predecessor can
    // contain the tick. Ends are exclusive: a 480 to 960 span holds 959 but not 960. The returned
    // pointer refers to the caller's storage.
    const auto after = std::ranges::upper_bound(instructions, tick, {}, &sequencer::PlaybackInstruction::start_tick);
    if (after == instructions.begin()) return nullptr;
    const sequencer::PlaybackInstruction& candidate = *(after - 1);
    return tick < candidate.end_tick ? &candidate : nullptr;
}

bool attack_fits_instructions(std::span<const sequencer::PlaybackInstruction> instructions, std::uint64_t onset,
                              std::uint64_t gate_end) {
    if (const auto* containing = find_span_at_tick(instructions, onset)) {
        return onset == containing->start_tick && gate_end < containing->end_tick &&
               is_strike_kind(instruction_kind(*containing));
    }
    // The onset lies in a gap here, so the first later start is the only instruction the gate
    // could run into.
    const auto next = std::ranges::upper_bound(instructions, onset, {}, &sequencer::PlaybackInstruction::start_tick);
    return next == instructions.end() || gate_end < next->start_tick;
}

std::optional<std::uint64_t> held_run_end(std::span<const sequencer::PlaybackInstruction> instructions,
                                          std::uint64_t tick) {
    auto it = std::ranges::lower_bound(instructions, tick, {}, &sequencer::PlaybackInstruction::start_tick);
    // Kinds 4 and 5 also strike, but only kind 1 can head a held run.
    if (it == instructions.end() || it->start_tick != tick || instruction_kind(*it) != 1) {
        return std::nullopt;
    }
    std::uint64_t end = it->end_tick;
    // A continuation must start exactly where the run ends. With 0 to 480, 480 to 960 and 961 to
    // 1440, the run stops at 960.
    for (++it; it != instructions.end() && it->start_tick == end && instruction_kind(*it) == 0; ++it) {
        end = it->end_tick;
    }
    return end;
}

HandChange hand_change_cost(const fret::SixStringVoicing& voicing_a, const SixStringPitches& pitches_a,
                            const fret::SixStringVoicing& voicing_b, const SixStringPitches& pitches_b,
                            const HandTiming& timing) {
    if (voicings_equal(voicing_a, voicing_b) && sounding_pitches_equal(pitches_a, pitches_b)) {
        return {};
    }
    // This is a weighted count, not a number of fingers: a new fret on a string fretted in both
    // voicings adds 2, a finger only added or only lifted adds 1. Six strings give at most 12,
    // which fits the byte returned.
    std::uint64_t changed = 0;
    for (std::size_t s = 0; s < fret::six_strings; ++s) {
        const bool fretted_a = fret::is_fretted(voicing_a.strings[s]);
        const bool fretted_b = fret::is_fretted(voicing_b.strings[s]);
        if (fretted_a && fretted_b) {
            if (voicing_a.strings[s].fret != voicing_b.strings[s].fret) changed += 2;
        } else if (fretted_a != fretted_b) {
            changed += 1;
        }
    }
    // Reached when only pitches or open and muted strings differ; returning here keeps the fixed
    // preparation time from being charged.
    if (changed == 0) return {};
    const auto lowest_a = lowest_fretted_fret(voicing_a);
    const auto lowest_b = lowest_fretted_fret(voicing_b);
    std::uint8_t shift = 0;
    // Without a fretted string on both sides there is no position to measure from, so the shift
    // stays 0.
    if (lowest_a && lowest_b) {
        shift = static_cast<std::uint8_t>(*lowest_a > *lowest_b ? *lowest_a - *lowest_b : *lowest_b - *lowest_a);
    }
    const std::uint64_t ms = std::uint64_t{timing.shift_ms_per_fret} * shift +
                             std::uint64_t{timing.finger_change_ms} * changed + timing.preparation_ms;
    return {ms, shift, static_cast<std::uint8_t>(changed)};
}

NoteIdIndex::NoteIdIndex(std::span<const GuitarNote> notes) : notes_(notes) {
    by_id_.reserve(notes.size());
    for (std::size_t i = 0; i < notes.size(); ++i) by_id_.emplace_back(notes[i].id, i);
    // Stable sorting keeps equal ids in note order, so the binary search lands on the lowest index
    // among them.
    std::ranges::stable_sort(by_id_, {}, &std::pair<std::uint64_t, std::size_t>::first);
}

std::optional<std::size_t> NoteIdIndex::find(std::uint64_t id) const {
    // Admission refuses repeated ids before it looks a note up, so a direct hit is the note.
    if (id < notes_.size() && notes_[id].id == id) return static_cast<std::size_t>(id);
    const auto first = std::ranges::lower_bound(by_id_, id, {}, &std::pair<std::uint64_t, std::size_t>::first);
    if (first == by_id_.end() || first->first != id) return std::nullopt;
    return first->second;
}

// An absent id is an invariant failure here, so a caller that has not proven the id uses find
// instead.
std::size_t NoteIdIndex::at(std::uint64_t id) const {
    const auto index = find(id);
    if (!index) base::invariant_failure(base::invariant_text::input_is_validated);
    return *index;
}

// The index views the performance's notes, so that list must outlive it and stay unchanged.
NoteIdIndex index_notes_by_id(const GuitarPerformance& performance) { return NoteIdIndex(performance.notes); }

// Each id belongs to exactly one store, chosen by the dense size, so a repeat always meets its
// earlier entry.
bool DistinctIds::insert(std::uint64_t id) {
    if (id < dense_.size()) {
        if (dense_[id]) return false;
        dense_[id] = true;
        return true;
    }
    return sparse_.insert(id).second;
}

}  // namespace tarvel::arranger
