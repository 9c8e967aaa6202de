#pragma once
// The player's editable settings as the panels receive them each frame: the current take's
// Settings, the chart text being edited (committed only by an action), the output level, the beat
// region chosen for a regional take and which take is current. Panels change it in place.

#include <cstdint>
#include <string>

#include "player-core/document/document.hpp"
#include "player-kit/view/player_action.hpp"

namespace tarvel::player_kit {

inline constexpr float starting_output_level = 0.85f;

struct WorkingSettings {
    player::Settings settings;
    std::string chart_text;               // a copy of the settings' chart that the chords editor edits
    float level = starting_output_level;  // 0..1
    RegionSelection region;               // none chosen at start
    std::uint8_t take_slot = 0;           // 0 = take A, 1 = take B

    bool operator==(const WorkingSettings&) const = default;
};

// The profile's default settings, their chart as the edit text, level 0.85, no region, take A.
[[nodiscard]] WorkingSettings new_working_settings(const player::PartProfile& profile);

// A deep copy of one take's settings: chart text, variations, the sound's patch name or digest and
// every plain field. Settings are values, so the copy shares nothing with the original.
[[nodiscard]] player::Settings clone_take_settings(const player::Settings& settings);

}  // namespace tarvel::player_kit
