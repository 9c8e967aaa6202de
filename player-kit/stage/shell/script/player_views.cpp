/*
 * Builds ready-made drum settings and player views for the testing namespace, with the drum view
 * as the base from which the views of other roles and kinds are made.
 */
#include "player-kit/stage/shell/script/player_views.hpp"

#include "player-kit/text/player_catalog.hpp"

namespace tarvel::player_kit::testing {

PlayerView drum_view(olvan::Language language) {
  PlayerView view;
  view.display_name = "Tarvel";
  view.model_label = "TR\u201301";
  view.accent = {0xFF, 0x77, 0x67};
  view.catalog = player_catalog(language);
  view.status_key = "thinking";
  return view;
}

PlayerView view_of(player::PartRole role, ViewKind kind) {
  // Name, model label, accent and status stay the drum view's, whatever the role.
  PlayerView view = drum_view();
  view.role = role;
  view.kind = kind;
  if (kind != ViewKind::own_performance) view.part_scope = {"Verse 2 · Drums", "Host rock", "Following the host"};
  return view;
}

WorkingSettings drum_settings() { return new_working_settings(player::drum_part_profile); }

}  // namespace tarvel::player_kit::testing
