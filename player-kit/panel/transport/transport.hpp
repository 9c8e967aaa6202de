#pragma once
// The studio hardware across the top of the performance view: the maker's logo, play/stop, the
// new-take knob, the take lever, the tempo display (or the host's tempo), the indicators and the
// output dial with its level ring. Each control turns what the user does into a PlayerAction.

#include <cstdint>

#include "player-kit/panel/shared/panel.hpp"

namespace tarvel::player_kit {

// Writes 13 (play/stop), 11 (new take), 16 (the other take or part position), 0 (tempo), 27
// (follow the host's tempo) or 12 (output level); when two controls act in one frame the later wins.
void show_transport(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                    ActionSlot& slot);

// The slots of the control area, as fractions of its width from its left.
struct TransportSlots {
    ui::Rect play, take, lever, tempo, indicators, output;
};
[[nodiscard]] TransportSlots transport_slots(ui::Rect rect);

// The tempo drag's next value: v − dy + 0.4 dx, clamped to 40..220.
[[nodiscard]] float dragged_tempo(float value, ui::Vec2 delta);
// The level ring: whether dot j (0..16) is lit for a meter level.
[[nodiscard]] bool level_dot_lit(int j, float meter, bool device_error);
// The three characters the tempo display shows (right-aligned), from the host's tempo when it is
// followed and known, else the working tempo.
[[nodiscard]] std::string tempo_digits(const PlayerView& view, std::uint16_t bpm);

}  // namespace tarvel::player_kit
