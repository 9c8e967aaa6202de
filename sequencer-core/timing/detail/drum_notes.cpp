#include "sequencer-core/timing/drum_notes.hpp"

#include <array>

namespace tarvel::sequencer {
namespace {

constexpr std::uint8_t bass_drum_1 = 36;

// A drum's note, and the note that a range of articulations plays instead (side stick on the
// snare, the bell on the ride). An empty range (first > last) means the note never changes.
struct DrumNote {
    DrumKind kind;
    std::uint8_t note;
    std::uint8_t articulation_first = 1;
    std::uint8_t articulation_last = 0;
    std::uint8_t articulation_note = 0;
};

// Indexed by drum kind.
constexpr std::array<DrumNote, 10> drum_notes = {{
    {DrumKind::Kick, 36},             // kick: Bass Drum 1
    {DrumKind::Snare, 38, 3, 4, 37},  // snare: Acoustic Snare; side stick: Side Stick
    {DrumKind::ClosedHiHat, 42},      // closed hi-hat
    {DrumKind::OpenHiHat, 46},        // open hi-hat
    {DrumKind::PedalHiHat, 44},       // pedal hi-hat
    {DrumKind::Ride, 51, 5, 5, 53},   // ride: Ride Cymbal 1; bell: Ride Bell
    {DrumKind::Crash, 49},            // crash: Crash Cymbal 1
    {DrumKind::LowTom, 45},           // low tom
    {DrumKind::MidTom, 47},           // mid tom: Low-Mid Tom
    {DrumKind::HighTom, 50},          // high tom
}};

constexpr bool rows_follow_kinds() {
    for (std::size_t i = 0; i < drum_notes.size(); ++i) {
        if (static_cast<std::size_t>(drum_notes[i].kind) != i) return false;
    }
    return true;
}
static_assert(rows_follow_kinds());

}  // namespace

std::uint8_t drum_kind_to_gm_note(DrumKind kind, std::uint8_t articulation) {
    const auto index = static_cast<std::size_t>(kind);
    if (index >= drum_notes.size()) return bass_drum_1;
    const DrumNote& row = drum_notes[index];
    if (articulation >= row.articulation_first && articulation <= row.articulation_last) {
        return row.articulation_note;
    }
    return row.note;
}

}  // namespace tarvel::sequencer
