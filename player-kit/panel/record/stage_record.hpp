#pragma once
// What every instrument drawing of the stage reads and writes in a frame: the stage record (texts,
// score, playhead, accent, effort, role), the input record the shell hands the drawing (pointer,
// the hit the drawing found, the last contact and its flash), the score queries that tell which
// note sounds at the playhead, and the note names the keyboard and neck label their keys with.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "player-core/parts/score/prepared_score.hpp"
#include "player-kit/panel/display/clock/playhead.hpp"
#include "sync-core/channel/spsc/audition_note.hpp"
#include "ui-toolkit/geometry.hpp"

namespace tarvel::player_kit {

// The stage's four drum group texts, in this order.
enum class StageGroup : std::uint8_t { snare = 0, kick = 1, hats = 2, cymbals = 3 };

// Built by the performance view each frame from the player view and the working settings.
struct StageRecord {
    std::array<std::string, 4> group_texts;  // "Snare", "Kick", "Hi-hat", "Cymbals"
    std::string role_name;                   // "Acoustic drums"
    std::string press_text;                  // the stage's hover text
    std::shared_ptr<const player::PreparedScore> score;
    double position = 0.0;  // beats from the start; runs on past the end while the loop repeats
    // The own performance wraps the position into the loop; a part scope holds it at the last tick.
    PlayheadRule playhead_rule = PlayheadRule::wrap;
    ui::Color32 accent{};
    float effort = 0.0f;
    std::uint8_t role = 2;  // 0 piano, 1 bass, 2 drums, 3 guitar: selects the drawing
    bool playing = false;
};

// What the shell hands the instrument drawing; the drawing fills `hit` and `request` when the
// pointer is over something playable. One record for every drawing.
struct StageInput {
    bool inside = false;  // the pointer below lies inside the stage rectangle
    ui::Vec2 pointer{};   // press position while a button is held, else the hover position
    bool hit = false;
    sync::AuditionNote request{};
    std::optional<sync::AuditionNote> last_contact;  // the last audition, from the shell's memory
    float flash = 0.0f;                              // 1 just after the last contact, fading to 0 in 0.18 s
};

// The playhead tick the queries and pulse screens read (wrapped, or capped in a part scope).
[[nodiscard]] std::uint64_t stage_playhead_tick(const StageRecord& record);

// The event of a drum (its General MIDI code: 36, 38, 42, 45, 47, 49, 50 or 51) that sounds at the
// playhead; without a code, the latest event that sounds at all.
[[nodiscard]] const player::NoteEvent* sounding_event_for_drum(const StageRecord& record,
                                                               std::optional<std::uint8_t> drum_code);
// The same rule with the keyboard's and the neck's filters.
[[nodiscard]] const player::NoteEvent* sounding_event_of_pitch(const StageRecord& record, std::uint8_t pitch);
[[nodiscard]] const player::NoteEvent* sounding_event_on_string(const StageRecord& record, std::uint8_t string);
[[nodiscard]] const player::NoteEvent* sounding_unplaced_event(const StageRecord& record);

// Whether a pitch belongs to a drum code's group (36: 35 and 36; 38: 37..40; ...).
[[nodiscard]] bool drum_group_holds(std::uint8_t drum_code, std::uint8_t pitch);

// "C", "C♯", ... by pitch class, then the octave (pitch / 12 − 1): 60 "C4", 63 "E♭4", 5 "F-1".
[[nodiscard]] std::string note_name(std::uint8_t pitch);

}  // namespace tarvel::player_kit
