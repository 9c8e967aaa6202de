#pragma once
// A panel under test: drawn every frame by a script, with the view and working settings the test
// changes and the actions the panel wrote, in order. Not movable: the script draws through it.

#include <functional>
#include <optional>
#include <vector>

#include "player-kit/view/player_action.hpp"
#include "test-support/panel_script/panel_script.hpp"
#include "test-support/panel_script/player_views.hpp"

namespace tarvel::player_kit::testing {

class PanelHarness {
public:
    using Draw = std::function<void(ui::Region&, const PlayerView&, WorkingSettings&, std::optional<PlayerAction>&)>;
    explicit PanelHarness(Draw draw);
    PanelHarness(const PanelHarness&) = delete;
    PanelHarness& operator=(const PanelHarness&) = delete;

private:
    Draw draw_;  // first: the script draws with it as soon as it is made

public:
    PlayerView view = drum_view();
    WorkingSettings working = drum_settings();
    std::vector<PlayerAction> actions;
    PanelScript script;
};

}  // namespace tarvel::player_kit::testing
