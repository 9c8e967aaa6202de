#pragma once
// What the panels may know of the hosted insert each frame: its names, the status key to show and
// the two live flags. Rebuilt by the application's logic pass and carried in the PlayerView; every
// text is an owned copy, so the view outlives the slot's next change.

#include <optional>
#include <string>

namespace tarvel::player_kit {

struct InsertStatusView {
    std::optional<std::string> loaded_name;     // the loaded insert's plug-in name
    std::optional<std::string> loaded_caption;  // a further text of the loaded insert, if any
    std::optional<std::string> waiting_name;    // a saved insert held until it can be loaded
    std::optional<std::string> status_key;      // "vstMissing", "vstIncompatible", "vstError", "vstWindow", "device"
    bool lookup_running = false;                // a background lookup or load is under way
    bool bypassed = false;                      // the loaded insert's bypass; false with none loaded

    bool operator==(const InsertStatusView&) const = default;
};

}  // namespace tarvel::player_kit
