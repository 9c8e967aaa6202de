/*
 * Holds the built-in bass tunings and finds notes on the strings of a tuning. Open strings are
 * kept as pitch class and octave, turned into a MIDI number, raised by one per fret, and passed to
 * note_from_midi, which works out the new pitch class and octave.
 */
#include "fret-core/fretboard/tuning.hpp"

#include <algorithm>
#include <array>
#include <span>

#include "base-core/invariant.hpp"

namespace tarvel::fret {

namespace {

// Each pair is the pitch class, in semitones above C, then the octave.
constexpr TuningPitch B0{11, 0};
constexpr TuningPitch D1{2, 1};
constexpr TuningPitch E1{4, 1};
constexpr TuningPitch A1{9, 1};
constexpr TuningPitch D2{2, 2};
constexpr TuningPitch G2{7, 2};
constexpr TuningPitch C3{0, 3};

constexpr std::array standard_four{E1, A1, D2, G2};       // MIDI 28 33 38 43
constexpr std::array low_b_five{B0, E1, A1, D2, G2};      // MIDI 23 28 33 38 43
constexpr std::array six_string{B0, E1, A1, D2, G2, C3};  // MIDI 23 28 33 38 43 48
constexpr std::array drop_d{D1, A1, D2, G2};              // MIDI 26 33 38 43

// The span owns nothing; it stays valid because the arrays above have static storage.
struct BassTuningRow {
    std::uint8_t kind;
    std::span<const TuningPitch> strings;
};

constexpr std::array<BassTuningRow, 4> bass_tunings{{
    {0, standard_four},
    {1, low_b_five},
    {2, six_string},
    {3, drop_d},
}};

// Reverses the octave rule of note_from_midi: C3 gives 0 + 36 + 12 = 48, and 48 / 12 - 1 is 3
// again.
std::uint16_t open_midi(const TuningPitch& pitch) {
    return static_cast<std::uint16_t>(pitch.pitch_class + 12 * pitch.octave + 12);
}

}  // namespace

Tuning bass_tuning(std::uint8_t kind) {
    const auto* row = std::ranges::find(bass_tunings, kind, &BassTuningRow::kind);
    // Unknown kinds take the first row, so the standard tuning must stay there.
    if (row == bass_tunings.end()) row = bass_tunings.begin();
    return Tuning{{row->strings.begin(), row->strings.end()}};
}

Note tuning_lowest_note(const Tuning& tuning) {
    if (tuning.strings.empty()) return note_from_midi(open_midi(E1));
    // Nothing is compared here: the front string is the lowest only if the tuning lists its
    // strings from low to high.
    return note_from_midi(open_midi(tuning.strings.front()));
}

Note tuning_note_at(const Tuning& tuning, std::uint8_t string_index, std::uint8_t fret) {
    if (string_index >= tuning.strings.size()) {
        base::invariant_failure("tuning string index lies inside the tuning");
    }
    return note_from_midi(static_cast<std::uint16_t>(open_midi(tuning.strings[string_index]) + fret));
}

std::vector<FretPosition> positions_of_pitch_class(const Tuning& tuning, std::uint8_t pitch_class,
                                                   std::uint8_t max_fret) {
    std::vector<FretPosition> positions;
    for (std::size_t index = 0; index < tuning.strings.size(); ++index) {
        // Numbers start at 1; beyond 255 strings they stay at 255 instead of wrapping to 0.
        const auto string_number = static_cast<std::uint8_t>(std::min<std::size_t>(index + 1, 255));
        const std::uint16_t open = open_midi(tuning.strings[index]);
        // An int counter is needed: a std::uint8_t would wrap at a max_fret of 255 and never end
        // the loop.
        for (int fret = 0; fret <= max_fret; ++fret) {
            const Note note = note_from_midi(static_cast<std::uint16_t>(open + fret));
            if (note.pitch_class != pitch_class) continue;
            positions.push_back({note, string_number, static_cast<std::uint8_t>(fret)});
        }
    }
    return positions;
}

}  // namespace tarvel::fret
