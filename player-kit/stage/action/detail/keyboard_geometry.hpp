#pragma once
// Where the four-octave keyboard of the piano stage lies in its rectangle: the name board, the
// felt, the 29 white keys from C2 to C6 and the 20 black keys between them, and which key a
// pointer strikes. Plain values: the stage drawing and its tests share them.

#include <array>
#include <cstdint>
#include <optional>

#include "sync-core/channel/spsc/audition_note.hpp"
#include "ui-toolkit/geometry.hpp"

namespace tarvel::player_kit {

inline constexpr int white_key_count = 29;
inline constexpr int black_key_count = 20;
inline constexpr std::uint16_t keyboard_audition_ms = 620;

// The keyboard's horizontal bands, top to bottom, and the key area's sides (points).
struct KeyboardGeometry {
    float left = 0.0f;
    float right = 0.0f;
    float key_width = 0.0f;  // one white key's pitch
    float board_top = 0.0f;
    float board_bottom = 0.0f;  // where the felt begins
    float board_centre = 0.0f;  // the indicator lights' line
    float keys_top = 0.0f;      // below the felt
    float white_bottom = 0.0f;
    float black_bottom = 0.0f;
};

[[nodiscard]] KeyboardGeometry keyboard_geometry(ui::Rect rect);

// One key as drawn: its rectangle and MIDI pitch.
struct KeyShape {
    ui::Rect rect{};
    std::uint8_t pitch = 0;
    bool black = false;
};

// The white keys left to right, then the black keys left to right: the order keys are hit-tested
// and painted, so a black key wins over the white key beneath it.
[[nodiscard]] std::array<KeyShape, white_key_count + black_key_count> keyboard_keys(const KeyboardGeometry& g);

// The audition a press on the key asks for (edges included), deeper on the key louder; none when
// the pointer is not on it.
[[nodiscard]] std::optional<sync::AuditionNote> key_strike(const KeyShape& key, const KeyboardGeometry& g,
                                                           ui::Vec2 pointer, float effort);

}  // namespace tarvel::player_kit
