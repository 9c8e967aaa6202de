#include "sequencer-core/timing/entry/drum_notes.hpp"

#include <array>

namespace tarvel::sequencer {
namespace {

constexpr std::uint8_t bass_drum_1 = 36;

// A drum's note, and the note that a range of articulations plays instead (side stick on the
// snare, the bell on the ride). An empty range (first > last) means the note never changes.
struct DrumNote {
    std::uint8_t kind;
    std::uint8_t note;
    std::uint8_t articulation_first = 1;
    std::uint8_t articulation_last = 0;
    std::uint8_t articulation_note = 0;
};

// Indexed by drum kind.
constexpr std::array<DrumNote, 10> drum_notes = {{
    {0, 36},          // kick: Bass Drum 1
    {1, 38, 3, 4, 37},  // snare: Acoustic Snare; side stick: Side Stick
    {2, 42},          // closed hi-hat
    {3, 46},          // open hi-hat
    {4, 44},          // pedal hi-hat
    {5, 51, 5, 5, 53},  // ride: Ride Cymbal 1; bell: Ride Bell
    {6, 49},          // crash: Crash Cymbal 1
    {7, 45},          // low tom
    {8, 47},          // mid tom: Low-Mid Tom
    {9, 50},          // high tom
}};

constexpr bool rows_follow_kinds() {
    for (std::size_t i = 0; i < drum_notes.size(); ++i) {
        if (drum_notes[i].kind != i) return false;
    }
    return true;
}
static_assert(rows_follow_kinds());

}  // namespace

std::uint8_t drum_kind_to_gm_note(std::uint8_t kind, std::uint8_t articulation) {
    if (kind >= drum_notes.size()) return bass_drum_1;
    const DrumNote& row = drum_notes[kind];
    if (articulation >= row.articulation_first && articulation <= row.articulation_last) {
        return row.articulation_note;
    }
    return row.note;
}

}  // namespace tarvel::sequencer
