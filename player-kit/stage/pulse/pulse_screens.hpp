#pragma once
// The four pulse screens beside the drum kit: snare and kick on the left, hi-hat and cymbals on the
// right, each showing the sixteen steps of the bar being played with the loudest hit of each step,
// the current step while playing and, under the pointer, a step that can be auditioned.

#include <array>
#include <cstdint>
#include <optional>

#include "player-kit/panel/record/stage_record.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

inline constexpr int pulse_steps = 16;

// Where the screens go in a stage rectangle beside a kit `kit_width` wide; none when the margin
// leaves a screen narrower than 74 points.
struct PulseLayout {
    float margin = 0.0f;                // (stage width − kit width) / 2
    float width = 0.0f;                 // each screen's width: min(margin − 26, 220)
    float height = 0.0f;                // 0.382 × min(stage height, 208)
    std::array<ui::Rect, 4> screens{};  // by StageGroup: snare, kick, hats, cymbals
};
[[nodiscard]] std::optional<PulseLayout> pulse_layout(ui::Rect stage, float kit_width);

// The loudest hit of each step of the bar holding `beats`, for each group (null: no hit).
using PulseBar = std::array<std::array<const player::NoteEvent*, pulse_steps>, 4>;
[[nodiscard]] PulseBar pulse_bar(const player::PreparedScore& score, double beats);
// The group of a drum pitch on the screens, or none for pitches the screens leave out.
[[nodiscard]] std::optional<StageGroup> pulse_group(std::uint8_t pitch);
// The step being played at a position in beats: floor((beats mod 4) × 4).
[[nodiscard]] int pulse_current_step(double beats);

// Draws the screens and, for a step under the pointer that holds a hit, fills the input's hit.
void draw_pulse_stage(ui::Painter& painter, ui::Rect stage, const StageRecord& record, StageInput& input,
                      float kit_width);

}  // namespace tarvel::player_kit
