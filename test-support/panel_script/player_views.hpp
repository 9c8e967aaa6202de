#pragma once
// Player views and working settings for the panels' tests: the drum product's own performance in
// English by default, and the knobs a test turns (role, view kind, language, score, playhead).

#include <memory>

#include "olvan-kit/text/catalog.hpp"
#include "player-kit/view/player_view.hpp"
#include "player-kit/view/working_settings.hpp"

namespace tarvel::player_kit::testing {

// The drum product's view: catalog in the language, accent #FF7767, "Tarvel", "TR–01", dark.
[[nodiscard]] PlayerView drum_view(olvan::Language language = olvan::Language::en);
// The same with another role and view kind (part-scope texts filled in for kinds 0 and 1).
[[nodiscard]] PlayerView view_of(player::PartRole role, ViewKind kind = ViewKind::own_performance);
// The session's opening take: the default settings composed and scored as the worker does, once
// per test program.
[[nodiscard]] std::shared_ptr<const player::PreparedScore> opening_take();

// The product's starting working settings.
[[nodiscard]] WorkingSettings drum_settings();

}  // namespace tarvel::player_kit::testing
