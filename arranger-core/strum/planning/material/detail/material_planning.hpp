#pragma once
// The strummed guitar's musical material: whether the hand can leave one voicing and be ready for
// the next in the time between their onsets, and the chosen material candidates turned into the
// performance's harmonic spans.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "fret-core/fretboard/voicing.hpp"
#include "fret-core/material/voicing_material_search.hpp"
#include "sequencer-core/model/clock.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// One planned stroke position of a harmonic span.
struct StrumAttack {
    std::uint64_t tick = 0;
    std::uint8_t upstroke = 0;  // sweeps from the highest string down
    std::uint8_t partial = 0;   // the top strings only
    std::uint8_t accent = 0;
    std::uint8_t kind = 0;  // 0 required by the pattern or fitting, 1 optional turnaround

    bool operator==(const StrumAttack&) const = default;
};

inline constexpr std::uint8_t turnaround_attack = 1;

// The song's clock when its bars, grouping, size and comping controls are what the strummed
// guitar plays: whole 4/4 bars, at most 4096 of them, and only comping rests among the controls.
[[nodiscard]] std::expected<sequencer::Clock, GuitarError> check_metric_preparation(const sequencer::Song& song);

// The strokes of one span from the strum pattern vocabulary, swung, with the optional turnaround;
// a turnaround that cannot be played is appended to `omissions`.
[[nodiscard]] std::expected<std::vector<StrumAttack>, GuitarError> plan_span_attacks(
    const sequencer::Song& song, const HarmonicSpan& span, const GuitarSourceRecord& source, std::uint64_t usable_end,
    std::uint64_t span_sweep, std::vector<OmissionRecord>& omissions);

// What a chord change is timed against: the hand bounds, the ceiling tempo the milliseconds turn
// into ticks at, the song, and per step its onset tick and its chord.
struct TransitionContext {
    const HandTiming& timing;
    float ceiling_bpm = 0.0f;
    const sequencer::Song& song;
    std::span<const std::uint64_t> onsets;
    std::span<const sequencer::ChordEvent> chords;
};

// True when a guitarist can leave `from`, strummed at step `from_step`, and be ready to strum `to` at
// step `to_step`; a step not after the first is reached one song length later (the loop's wrap).
[[nodiscard]] bool fingering_transition_fits(const TransitionContext& context, std::uint64_t from_step,
                                             std::uint64_t to_step, const fret::SoundedVoicing& from,
                                             const fret::SoundedVoicing& to);

// The planner's pitch record of a validated voicing.
[[nodiscard]] SixStringPitches six_string_pitches(const fret::SoundedVoicing& sounded);

// One harmonic span per chord, appended to `spans`: the chosen candidate of each step with its
// fingering, the section holding the chord's start, and the step's material byte.
void make_harmonic_spans(std::span<const sequencer::ChordEvent> chords, std::span<const std::uint64_t> chosen,
                         std::span<const std::vector<fret::VoicingCandidate>> candidates,
                         std::span<const sequencer::Section> sections, std::span<const std::uint8_t> material_bytes,
                         std::vector<HarmonicSpan>& spans);

}  // namespace tarvel::arranger
