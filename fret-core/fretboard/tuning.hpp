#pragma once
// Tuned necks: the open-string pitches of an instrument, the notes its frets sound and where a pitch
// class lies on it. The bass solver and the walking bass find their fingerings here.

#include <cstdint>
#include <vector>

#include "fret-core/fretboard/note.hpp"

namespace tarvel::fret {

// One open string as a pitch class and octave (E1 = 4, 1).
struct TuningPitch {
    std::uint8_t pitch_class = 0;
    std::uint8_t octave = 0;

    bool operator==(const TuningPitch&) const = default;
};

// The open strings, lowest first; string numbers count from 1 at the lowest.
struct Tuning {
    std::vector<TuningPitch> strings;

    bool operator==(const Tuning&) const = default;
};

// Where a note sounds: 1-based string number from the lowest string (saturating at 255), fret 0 open.
struct FretPosition {
    Note note;
    std::uint8_t string = 0;
    std::uint8_t fret = 0;

    bool operator==(const FretPosition&) const = default;
};

// Kind 1 five-string, 2 six-string, 3 drop D; every other kind the standard four-string E1 A1 D2 G2.
[[nodiscard]] Tuning bass_tuning(std::uint8_t kind);

// The lowest string's open note, or E1 for an empty tuning.
[[nodiscard]] Note tuning_lowest_note(const Tuning& tuning);

// The note of string `string_index` (0-based, lowest first) at `fret`. The index must lie inside the
// tuning: callers iterate over its strings.
[[nodiscard]] Note tuning_note_at(const Tuning& tuning, std::uint8_t string_index, std::uint8_t fret);

// Every position of `pitch_class` up to `max_fret`, by string from the lowest, then fret ascending.
[[nodiscard]] std::vector<FretPosition> positions_of_pitch_class(const Tuning& tuning, std::uint8_t pitch_class,
                                                                 std::uint8_t max_fret);

}  // namespace tarvel::fret
