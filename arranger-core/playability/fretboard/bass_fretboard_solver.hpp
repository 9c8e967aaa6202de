#pragma once
// Assigns a string, a fret and a hand position to every note of a bass line so one fretting hand and
// one plucking hand can play it at the tempo ceiling: the cheapest path through one layer of
// fingering candidates per note. Decorating notes no fingering reaches are left out; a required note
// no fingering reaches is an error.

#include <cstdint>
#include <expected>
#include <vector>

#include "arranger-core/playability/fretboard/bass_event.hpp"
#include "arranger-core/playability/fretboard/fretboard_error.hpp"
#include "arranger-core/playability/fretboard/fretboard_policy.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// One solved note: where it was in the caller's list, where it is among the kept notes, and how it
// is fingered.
struct BassFingering {
    std::uint64_t event = 0;  // index into the list before the solve
    std::uint64_t kept = 0;   // index into the kept notes
    std::uint64_t start_tick = 0;
    std::uint8_t fretted = 0;
    std::uint8_t finger = 0;
    std::uint8_t stroke = 0;
    std::uint8_t midi = 0;
    std::uint8_t string = 0;
    std::uint8_t fret = 0;
    std::uint8_t hand_position = 0;

    bool operator==(const BassFingering&) const = default;
};

// A note cut short to give the fretting hand time to shift.
struct ShortenedNote {
    std::uint64_t event = 0;
    std::uint64_t removed_ticks = 0;

    bool operator==(const ShortenedNote&) const = default;
};

// The solved line: every kept note's fingering and what the solve had to change to reach it.
struct FretboardSolution {
    std::vector<BassFingering> positions;  // in note order
    std::vector<std::uint64_t> omitted;    // event indices, ascending
    std::vector<std::uint64_t> repitched;  // sounding pitch differs from the written one
    std::vector<ShortenedNote> shortened;  // in note order
    std::uint64_t hand_shifts = 0;         // consecutive positions with different hand positions

    bool operator==(const FretboardSolution&) const = default;
};

// A note the solver must keep: all but unaccented passing tones, approaches and ghost notes.
[[nodiscard]] bool is_required_bass_note(const BassEvent& event);

// Solves `notes` under `policy` at `tempo_ceiling`; `release` packs the release, gate and phrase-rule
// flag (see FretboardRelease). On success `notes` becomes the kept notes, shortened and repitched as
// the solution says; on failure it is unchanged.
[[nodiscard]] std::expected<FretboardSolution, FretboardError> solve_bass_fretboard(const FretboardPolicy& policy,
                                                                                    const sequencer::Song& song,
                                                                                    std::vector<BassEvent>& notes,
                                                                                    float tempo_ceiling,
                                                                                    std::uint32_t release);

}  // namespace tarvel::arranger
