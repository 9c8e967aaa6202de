/*
 * Takes one action per call from the menu or the page and either hands it back to the caller or
 * carries it out. route_player_action makes that choice; apply_player_action passes the action on
 * to the edit, file or playback functions. The player's pending_action and pending_load decide
 * which action counts and whether it is dropped, and pointer_held marks the edits that belong to
 * one drag.
 */
#include "tarvel/player/player_actions.hpp"

#include "base-core/overloaded.hpp"
#include "tarvel/player/detail/edit_actions.hpp"
#include "tarvel/player/detail/file_actions.hpp"
#include "tarvel/player/detail/playback_actions.hpp"
#include "tarvel/player/detail/session_edits.hpp"

namespace tarvel::shell {
namespace {

// The first three have empty handlers in apply_player_action, so the caller has to act on them.
// Saving and WAV export go back just while insert_notice is set; a MIDI export stays here
// regardless.
bool returned_to_app(const Player& player, const PlayerAction& action) {
    if (std::holds_alternative<action::RestartAudio>(action) || std::holds_alternative<action::InsertRoute>(action) ||
        std::holds_alternative<action::InsertCommand>(action)) {
        return true;
    }
    return player.insert_notice &&
           (std::holds_alternative<action::Save>(action) || std::holds_alternative<action::ExportWav>(action));
}

}  // namespace

void apply_player_action(Player& player, PlayerToolkit& toolkit, const PlayerAction& action) {
    if (std::holds_alternative<action::LiveEdit>(action)) {
        player.pointer_held = toolkit.pointer_held();  // a drag's outcomes merge into one undo step
        publish_settings(player);
        return;
    }
    // Ends a drag, which is why EndLiveEdit needs no handler body of its own.
    player.pointer_held = false;
    // One handler per action type: a type added to PlayerAction without one does not compile.
    std::visit(
        base::Overloaded{
            [&](const action::LiveEdit&) {},
            [&](const action::ChooseStyle& a) { choose_style(player, a.style); },
            [&](const action::NewPerformance&) { new_performance(player); },
            [&](const action::Undo&) { step_history(player, false); },
            [&](const action::Redo&) { step_history(player, true); },
            [&](const action::ShowGuide&) { player.guide_open = true; },
            [&](const action::EndLiveEdit&) {},
            [&](const action::Audition& a) { audition(player, a.note); },
            [&](const action::Locate&) {},
            [&](const action::SelectRegion& a) { player.working.region = a.region; },
            [&](const action::ApplyChartText&) { publish_chart_text(player); },
            [&](const action::NewTake&) { request_new_take(player); },
            [&](const action::SetLevel&) { set_level(player); },
            [&](const action::TogglePlay&) { toggle_play(player); },
            [&](const action::Stop&) { stop_playback(player); },
            [&](const action::ResetSettings&) { reset_settings(player); },
            [&](const action::SelectTake& a) { select_take(player, a.slot); },
            [&](const action::CopyTake&) { copy_take(player); },
            [&](const action::SetLanguage& a) {
                // The language is set before the repaint is asked for, so the redraw finds it.
                toolkit.set_language(a.language);
                sync::notify_repaint(player.repaint);
            },
            [&](const action::ToggleTheme&) {
                // Flips what the toolkit shows now rather than the player's stored value.
                player.dark_theme = !toolkit.dark_mode();
                toolkit.apply_player_theme(player.dark_theme);
            },
            [&](const action::Open&) { open_performance(player); },
            [&](const action::Save&) { save_performance(player); },
            [&](const action::ExportWav&) { start_file_job(player, player_kit::FileAction::export_wav, std::nullopt); },
            [&](const action::ExportMidi&) {
                start_file_job(player, player_kit::FileAction::export_midi, std::nullopt);
            },
            [&](const action::RestartAudio&) {},
            [&](const action::InsertRoute&) {},
            [&](const action::InsertCommand&) {},
            [&](const action::ToggleFollowHost&) { toggle_follow_host(player); },
        },
        action);
}

std::optional<PlayerAction> route_player_action(Player& player, PlayerToolkit& toolkit,
                                                std::optional<PlayerAction> page_action, bool pass_discarded) {
    // Returns before the exchange, so the menu's action is still there for the next pass.
    if (pass_discarded) return std::nullopt;
    std::optional<PlayerAction> action = std::exchange(player.pending_action, std::nullopt);
    if (!action) action = std::move(page_action);  // a menu item or shortcut wins over the page
    // A pending action has been taken out by now, so while a document waits in pending_load it is
    // dropped, not postponed.
    if (!action || player.pending_load) return std::nullopt;
    if (returned_to_app(player, *action)) return action;
    apply_player_action(player, toolkit, *action);
    return std::nullopt;
}

}  // namespace tarvel::shell
