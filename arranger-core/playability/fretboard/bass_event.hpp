#pragma once
// One note of a bass part, as every bass generator writes it and the playability checks and the
// fretboard solver read and repair it. Header-only so that generators below the playability
// library can build lines without linking it.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tarvel::arranger {

// What a note does in the line; the solver may leave the decorating roles out (see is_required).
enum class BassNoteRole : std::uint8_t {
    Root = 0,
    Fifth = 1,
    Octave = 2,
    Third = 3,
    PassingTone = 4,
    Approach = 5,
    GhostNote = 6,
    Sustain = 7,
};

// How the plucking hand sounds the note.
enum class BassArticulation : std::uint8_t {
    Finger = 0,
    Pick = 1,
    PalmMute = 2,
    Slap = 3,
    Pop = 4,
    Ghost = 5,
    Legato = 6,
    Sustain = 7,
};

inline constexpr std::array<std::string_view, 8> bass_articulation_names = {
    "Finger", "Pick", "PalmMute", "Slap", "Pop", "Ghost", "Legato", "Sustain",
};

// The display name ("Finger", "PalmMute", ...).
[[nodiscard]] inline std::string bass_articulation_name(BassArticulation articulation) {
    const auto value = static_cast<std::uint8_t>(articulation);
    if (value < bass_articulation_names.size()) return std::string(bass_articulation_names[value]);
    return std::to_string(value);  // a byte outside the model: show it rather than a wrong name
}

inline constexpr std::uint8_t bass_kind_unpitched = 0;
inline constexpr std::uint8_t bass_kind_pitched = 1;

// A note of the line on the song's tick timeline; fields in the order every bass record keeps.
struct BassEvent {
    std::optional<std::string> chord_id;    // the chord event that holds the note
    std::optional<std::string> section_id;  // the section that holds its start
    std::uint64_t start_tick = 0;
    std::uint64_t duration_ticks = 0;
    std::uint8_t kind = bass_kind_pitched;  // 1 pitched, 0 unpitched (pitch ignored)
    std::uint8_t pitch = 0;                 // MIDI note number
    std::uint8_t accent = 0;                // flag
    BassNoteRole role = BassNoteRole::Root;
    BassArticulation articulation = BassArticulation::Finger;
    std::uint8_t level = 10;      // the section's velocity level, 0..=10, 10 when none
    std::uint8_t velocity = 100;  // 1..=127

    // Every field counts, except the pitch of an unpitched note, which nothing reads.
    friend bool operator==(const BassEvent& a, const BassEvent& b) {
        const bool pitch_matters = a.kind == bass_kind_pitched || b.kind == bass_kind_pitched;
        return a.chord_id == b.chord_id && a.section_id == b.section_id && a.start_tick == b.start_tick &&
               a.duration_ticks == b.duration_ticks && a.kind == b.kind && (!pitch_matters || a.pitch == b.pitch) &&
               a.accent == b.accent && a.role == b.role && a.articulation == b.articulation && a.level == b.level &&
               a.velocity == b.velocity;
    }
};

// Pitched means kind 1; every other kind is read as unpitched where a pitch is weighed.
[[nodiscard]] constexpr bool is_pitched(const BassEvent& event) { return event.kind == bass_kind_pitched; }

}  // namespace tarvel::arranger
