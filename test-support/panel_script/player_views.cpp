/*
 * Builds what panel tests start from: a view with fixed display values, variants of it by role and
 * kind, working settings, and a score composed by the player's own preparation code. Views come
 * back by value, so a test may change its copy, while the score is shared and const.
 */
#include "test-support/panel_script/player_views.hpp"

#include <stdexcept>

#include "player-core/parts/region/score_preparation.hpp"
#include "player-core/session/product_services.hpp"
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
    PlayerView view = drum_view();
    view.role = role;
    view.kind = kind;
    if (kind != ViewKind::own_performance) view.part_scope = {"Verse 2 · Drums", "Host rock", "Following the host"};
    return view;
}

std::shared_ptr<const player::PreparedScore> opening_take() {
    // The initialiser runs once and later calls share its score; a throw leaves the static
    // uninitialised, so the next call composes again.
    static const std::shared_ptr<const player::PreparedScore> take = [] {
        player::ScoreCache cache;
        auto score =
            player::prepare_score(player::drum_part_profile, player::new_default_settings(player::drum_part_profile),
                                  cache, player::chart_composer());
        if (!score) throw std::runtime_error("the opening take did not compose: " + score.error());
        return *score;
    }();
    return take;
}

WorkingSettings drum_settings() { return new_working_settings(player::drum_part_profile); }

}  // namespace tarvel::player_kit::testing
