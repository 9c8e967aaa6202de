#pragma once
// The drum mixer of the voice page: six channel strips (kick, snare, hi-hat, toms, ride, crashes),
// each with an audition button, a level fader, a pan dial and solo and mute switches, editing the
// working settings' kit mix in place.

#include <cstdint>
#include <string>

#include "player-kit/panel/shared/panel.hpp"

namespace tarvel::player_kit {

// Writes tag 7 for a name button (350 ms, the strip's note, string 0, velocity 95) and tag 0 when
// any channel changed (which also clears the sound's bypass); the change wins.
void show_mixer_panel(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                      ActionSlot& slot);

// The level a fader pointer asks for: round(((c − y) / travel + 0.5) × 72 − 60), clamped to −60..12.
[[nodiscard]] std::int8_t fader_db_at(float centre_y, float travel, float pointer_y);
// A keyboard step of a level: round(200 × delta) added, saturating; below −59 reads −60, above 12 reads 12.
[[nodiscard]] std::int8_t stepped_db(std::int8_t db, float delta);
// A keyboard step of a pan: round(200 × delta) added, clamped to −100..100.
[[nodiscard]] std::int8_t stepped_pan(std::int8_t pan, float delta);
// "+3 dB", "+0 dB", "-12 dB", or "−∞" at −60.
[[nodiscard]] std::string db_label(std::int8_t db);

}  // namespace tarvel::player_kit
