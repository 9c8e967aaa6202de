/*
 * Runs a draw callback under a script, appending the action the panel wrote in each frame, if any,
 * to a list.
 */
#include "test-support/panel_script/panel_harness.hpp"

namespace tarvel::player_kit::testing {

PanelHarness::PanelHarness(Draw draw)
    : draw_(std::move(draw)), script([this](ui::Region& root) {
          std::optional<PlayerAction> slot;
          draw_(root, view, working, slot);
          if (slot) actions.push_back(*slot);
      }) {}

}  // namespace tarvel::player_kit::testing
