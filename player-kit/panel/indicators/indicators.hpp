#pragma once
// The small display inside the transport. For the drums: a sixteen-step ring with the hits of the
// bar being played and the current step, the beat number and two level ladders. For the bass an
// analog level meter; for the piano the chord, a lamp per hand and the damper; for the guitar the
// chord beside a diagram of the grip in force.

#include <array>
#include <cstdint>
#include <optional>

#include "player-kit/view/player_view.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

// Draws into `rect` (painting may spill 3 points outside); reads only the view.
void show_indicators(ui::Region& region, ui::Rect rect, const PlayerView& view);

// The bar being played: its sixteen step levels (the loudest velocity of each step), the current
// step and the current tick, from the position wrapped into the loop (a zero-length loop: tick 0).
struct RingBar {
    std::array<std::uint8_t, 16> levels{};
    int step = 0;
    std::uint64_t tick = 0;
};
[[nodiscard]] RingBar ring_bar(const player::PreparedScore& score, double position);

// The colour of step j of the ring: white for the current step while playing, else amber on the
// beats and the accent between them when it has a hit or is current; dark otherwise.
[[nodiscard]] ui::Color32 ring_step_colour(int j, const RingBar& bar, bool playing, ui::Color32 accent);
// Segment j (0..8) of a level ladder: full strength when 9 × sqrt(level) > j, else at 19 %.
[[nodiscard]] ui::Color32 ladder_segment_colour(int j, float meter, ui::Color32 accent);

// Whether the damper is down at a tick: the latest pedal record at or before it decides.
[[nodiscard]] bool damper_down(const player::PreparedScore& score, std::uint64_t tick);

// The guitar diagram's frets: the base fret and the number of fret spaces shown.
struct GripWindow {
    int base = 1;
    int spaces = 4;
};
[[nodiscard]] GripWindow grip_window(const player::GripEntry& grip);

}  // namespace tarvel::player_kit
