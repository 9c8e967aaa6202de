/*
 * Makes fresh working settings from a part profile, with the editable chart text starting equal to
 * the chart in the settings, and copies a take's settings by value.
 */
#include "player-kit/view/working_settings.hpp"

namespace tarvel::player_kit {

WorkingSettings new_working_settings(const player::PartProfile& profile) {
    WorkingSettings working;
    working.settings = player::new_default_settings(profile);
    working.chart_text = working.settings.chart;
    return working;
}

player::Settings clone_take_settings(const player::Settings& settings) { return settings; }

}  // namespace tarvel::player_kit
