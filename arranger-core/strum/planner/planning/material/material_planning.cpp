/*
 * Decides whether the hand can get from one strummed voicing to the next in time, and records the
 * voicing chosen for each chord as a harmonic span. The transition test turns millisecond costs
 * into ticks at the context's ceiling tempo, then holds the stroke, the chord length and the hand
 * change against the onset of the next step. The span writer runs over chords, choices, candidates
 * and material bytes by one shared index, so these must be parallel.
 */
#include "arranger-core/strum/planner/planning/material/material_planning.hpp"

#include <cstdlib>
#include <optional>

#include "base-core/checked_math.hpp"

namespace tarvel::arranger {

namespace {

struct SoundingRange {
    std::uint64_t lowest = 0;
    std::uint64_t highest = 0;
};

// Empty when all strings are muted. Muted strings between the two ends still count as part of the
// range: strings 1, 2 and 4 sounding give 1 to 4.
std::optional<SoundingRange> sounding_range(const fret::SixStringVoicing& voicing) {
    std::optional<SoundingRange> range;
    for (std::uint64_t s = 0; s < fret::six_strings; ++s) {
        if (voicing.strings[s].kind == fret::StringKind::Muted) continue;
        // Strings are visited in ascending order, so the first one found fixes the low end and
        // later ones move only the high end.
        if (!range) range = SoundingRange{s, s};
        range->highest = s;
    }
    return range;
}

// False for a voicing of open and muted strings alone, which lets the hand leave it as soon as it
// is struck.
bool frets_a_string(const fret::SixStringVoicing& voicing) {
    for (const fret::StringState& state : voicing.strings) {
        if (fret::is_fretted(state)) return true;
    }
    return false;
}

}  // namespace

SixStringPitches six_string_pitches(const fret::SoundedVoicing& sounded) {
    SixStringPitches pitches{};
    for (std::size_t s = 0; s < fret::six_strings; ++s) {
        if (sounded.pitches[s]) pitches[s] = {1, *sounded.pitches[s]};
    }
    return pitches;
}

bool fingering_transition_fits(const TransitionContext& context, std::uint64_t from_step, std::uint64_t to_step,
                               const fret::SoundedVoicing& from, const fret::SoundedVoicing& to) {
    using base::saturating_add;
    using base::saturating_mul;
    const auto from_range = sounding_range(from.voicing);
    const auto to_range = sounding_range(to.voicing);
    // A voicing that sounds nothing cannot be strummed at all.
    if (!from_range || !to_range) return false;

    const HandTiming& t = context.timing;
    const std::uint16_t tpq = context.song.ticks_per_quarter;
    // A fixed number of milliseconds covers more ticks at a faster tempo, so timing at the ceiling
    // gives the largest tick costs.
    const float bpm = context.ceiling_bpm;
    const std::uint64_t gate = guitar_ms_to_ticks(t.min_gate_ms, bpm, tpq);
    const std::uint64_t step = guitar_ms_to_ticks(t.sweep_ms_per_string, bpm, tpq);
    const HandChange change_ms = hand_change_cost(from.voicing, six_string_pitches(from), to.voicing,
                                                  six_string_pitches(to), t);
    const std::uint64_t change = guitar_ms_to_ticks(static_cast<double>(change_ms.ms), bpm, tpq);
    // Strings the hand crosses between the end of one low-to-high sweep and the start of the next.
    // The signed casts matter because the difference is often negative: from string 5 back to
    // string 1 gives 4, where an unsigned subtraction would wrap.
    const auto crossing = static_cast<std::uint64_t>(
        std::abs(static_cast<std::int64_t>(to_range->lowest) - static_cast<std::int64_t>(from_range->highest)));
    const double recovery_ms = double{t.recovery_ms} + double{t.recovery_ms_per_string} * static_cast<double>(crossing);
    const std::uint64_t recovery = guitar_ms_to_ticks(recovery_ms, bpm, tpq);

    const std::uint64_t onset = context.onsets[from_step];
    // A step that does not move forward is the loop back to the start, so its target lies one song
    // length later. This includes a single step followed by itself.
    const std::uint64_t target = from_step < to_step
                                     ? context.onsets[to_step]
                                     : saturating_add(context.onsets[to_step], context.song.length_ticks);
    const std::uint64_t sweep_end =
        saturating_add(onset, saturating_mul(step, from_range->highest - from_range->lowest));
    const std::uint64_t gate_end = saturating_add(sweep_end, gate);
    const sequencer::ChordEvent& chord = context.chords[from_step];
    const std::uint64_t chord_end = saturating_add(chord.start_tick, chord.length_ticks);
    // A fretted voicing must be held until its last string has had the minimum gate, while an open
    // one frees the hand at the onset.
    const std::uint64_t change_start = frets_a_string(from.voicing) ? gate_end : onset;
    return saturating_add(sweep_end, recovery) <= target && chord_end >= gate_end &&
           saturating_add(change_start, change) <= target;
}

void make_harmonic_spans(std::span<const sequencer::ChordEvent> chords, std::span<const std::uint64_t> chosen,
                         std::span<const std::vector<fret::VoicingCandidate>> candidates,
                         std::span<const sequencer::Section> sections,
                         std::span<const std::uint8_t> material_bytes, std::vector<HarmonicSpan>& spans) {
    for (std::size_t k = 0; k < chords.size(); ++k) {
        const sequencer::ChordEvent& chord = chords[k];
        const fret::VoicingCandidate& candidate = candidates[k][chosen[k]];
        HarmonicSpan span;
        span.chord_id = chord.id;
        span.symbol = chord.symbol;
        span.fingering = candidate.facts.assignments;
        // Section ends are exclusive, so a chord starting on a boundary tick belongs to the later
        // section. The first match wins, and with no match the span keeps its default section.
        for (const sequencer::Section& section : sections) {
            if (section.start_tick <= chord.start_tick && chord.start_tick < section.end_tick) {
                span.section = section.id;
                break;
            }
        }
        span.start = chord.start_tick;
        span.end = base::saturating_add(chord.start_tick, chord.length_ticks);
        span.source = 0;
        span.candidate_count = candidates[k].size();
        span.candidate = chosen[k];
        for (std::size_t s = 0; s < fret::six_strings; ++s) {
            if (candidate.pitches[s]) span.pitches[s] = {1, *candidate.pitches[s]};
        }
        span.voicing = candidate.voicing;
        span.barre = candidate.facts.barre;
        span.material_byte = material_bytes[k];
        spans.push_back(std::move(span));
    }
}

}  // namespace tarvel::arranger
