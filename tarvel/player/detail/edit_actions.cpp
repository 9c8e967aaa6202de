/*
 * Carries out the player's edits on its settings, takes and level. Style, reset and take selection
 * change the current settings, while a new take is requested from the session, which may refuse
 * it. copy_take and set_level write to the document themselves and record it in the history first,
 * which is what step_history later walks through.
 */
#include "tarvel/player/detail/edit_actions.hpp"

#include <cmath>

#include "tarvel/player/detail/session_edits.hpp"

namespace tarvel::shell {

// A number at or above the built-in count clears the style instead of being clamped to the last
// one.
void choose_style(Player& player, std::uint8_t style) {
    player.working.settings.style = style < arranger::builtin_style_count
                                        ? std::optional(static_cast<arranger::BuiltinStyle>(style))
                                        : std::nullopt;
    publish_settings(player);
}

void reset_settings(Player& player) { replace_current_settings(player, player::new_default_settings(starting_values)); }

void request_new_take(Player& player) {
    player.status_key.reset();
    player::SessionEdit edit = player::session_edit::NewTake{};
    // With a region selected, the new take is limited to its beats; otherwise the edit covers the
    // whole take.
    if (player.working.region.is_selected()) {
        edit = player::session_edit::NewRegionTake{{player.working.region.first_beat, player.working.region.end_beat}};
    }
    std::expected<player::SessionSnapshot, player::CodedError> accepted = player.session->apply_settings_edit(edit);
    // A refused edit leaves the working settings as they were. The status was cleared above, so an
    // accepted one also removes an older message.
    if (!accepted) {
        player.status_key = "identical";
        return;
    }
    player.working.settings = std::move(accepted->settings);
}

void select_take(Player& player, std::uint8_t slot) {
    // A slot byte beyond the two takes names no take and is ignored like the current one.
    if (slot >= player::document_take_count || slot == player.working.take_slot || player.session->busy()) return;
    player.working.take_slot = slot;
    replace_current_settings(player, player.document.takes[slot]);
}

void copy_take(Player& player) {
    if (player.session->busy()) return;
    // Must come before the copy, so that the history holds the take that is about to be
    // overwritten.
    player_kit::record_edit_history(player.history, player.document, false);
    const std::size_t source = player.document.alternate ? 1 : 0;
    player.document.takes[player.working.take_slot == 0 ? 1 : 0] = player.document.takes[source];
    player.status_key = "saved";
}

void set_level(Player& player) {
    player_kit::record_edit_history(player.history, player.document, true);
    player.document.level = player.working.level;
    // On NaN or infinity the output keeps its previous target gain.
    if (std::isfinite(player.working.level)) player.output_level->set_target_gain(player.working.level);
}

void step_history(Player& player, bool redo) {
    // An empty result means there is no step to take in that direction, and the player stays
    // untouched. NothingPending loads the document without asking for an insert change.
    std::optional<player::Document> snapshot = player_kit::step_edit_history(player.history, redo, player.document);
    if (snapshot) load_or_fail(player, std::move(*snapshot), NothingPending{});
}

}  // namespace tarvel::shell
