/*
 * Carries settings and whole documents to the session and brings the verdicts back into the
 * player. An edit or load is first submitted through the session link; it is then refused, settled
 * at once, or left awaiting until `apply_session_reports` polls the worker's report. In between,
 * the `working` state runs ahead of `document`, a load waits in `pending_load`, and
 * `play_after_edit` remembers a start of playback that is owed to the outcome.
 */
#include "tarvel/player/detail/session_edits.hpp"

#include <cmath>

#include "base-core/text.hpp"

namespace tarvel::shell {
namespace {

// Returns a reference into `document`, so callers copy the take before they move the document
// away.
const player::Settings& selected_take_of(const player::Document& document) {
    return document.takes[document.alternate ? 1 : 0];
}

void start_pending_playback(Player& player) {
    if (!player.play_after_edit) return;
    player.output_level->set_playing(true);
    player.play_after_edit = false;
}

// A worker success: the history records the change before the document takes the new settings.
void adopt_prepared_settings(Player& player) {
    const player::Settings& confirmed = player.session->confirmed_settings();
    player::Settings& take = player.document.takes[player.working.take_slot];
    // After a parked load was adopted, the take already equals the confirmed settings, so the load
    // adds no undo step.
    if (!settings_equal(take, confirmed)) {
        player_kit::record_edit_history(player.history, player.document, player.pointer_held);
    }
    player.working.settings = confirmed;
    player.document.alternate = player.working.take_slot == 1;
    player.document.takes[player.working.take_slot] = confirmed;
    start_pending_playback(player);
}

// A refusal keeps the worker's reason: for a chart it is the composer's own text, which tells the
// user what to mend where "invalid" alone would not.
void revert_after_failure(Player& player, const player::PrepareReport& report) {
    // The slot may have moved ahead of the document: with `alternate` false and slot 1 requested,
    // a refusal returns it to 0. The chart text is left as typed.
    player.working.take_slot = player.document.alternate ? 1 : 0;
    player.working.settings = player.session->confirmed_settings();
    if (const auto* failed = std::get_if<player::prepare_report::Failed>(&report)) {
        player.status_key = StatusKey("invalid", failed->message);
    } else {
        player.status_key = "identical";
    }
    player.play_after_edit = false;
}

void apply_outcome(Player& player, const player::PrepareReport& report) {
    const bool prepared = std::holds_alternative<player::prepare_report::Prepared>(report);
    // Taken out whatever the report says, so a parked document gets one verdict and is dropped if
    // it is not adopted below.
    std::optional<PendingLoad> pending = std::exchange(player.pending_load, std::nullopt);
    if (pending && prepared &&
        settings_equal(player.session->confirmed_settings(), selected_take_of(pending->document))) {
        // Must come before `adopt_prepared_settings`, which would otherwise write the loaded take
        // into the old document and its history.
        adopt_document(player, std::move(pending->document), std::move(pending->handover));
    }
    if (prepared) {
        adopt_prepared_settings(player);
    } else {
        revert_after_failure(player, report);
    }
}

}  // namespace

void publish_settings(Player& player) {
    player.status_key.reset();
    std::expected<player::SessionSnapshot, player::CodedError> accepted =
        player.session->apply_settings_edit(player::session_edit::Replace{player.working.settings});
    if (!accepted) {
        player.status_key = "invalid";
        player.play_after_edit = false;
        player.working.settings = player.session->confirmed_settings();
        return;
    }
    if (accepted->awaiting) return;  // the worker's report completes it
    // Nothing was left to prepare, so only the take selection moves, slot 1 giving `alternate`
    // true; the stored takes are not written.
    player.document.alternate = player.working.take_slot == 1;
    start_pending_playback(player);
}

void replace_current_settings(Player& player, player::Settings settings) {
    player.working.region = {};
    // Copied before the next line moves `settings` away.
    player.working.chart_text = settings.chart;
    player.working.settings = std::move(settings);
    publish_settings(player);
}

void publish_chart_text(Player& player) {
    // Only the settings receive the trimmed text; the editor's buffer keeps its outer whitespace.
    player::replace_chart_text(player.working.settings, base::trim_unicode_whitespace(player.working.chart_text));
    player.working.region = {};
    publish_settings(player);
}

std::expected<void, std::string> load_document_into_player(Player& player, player::Document document,
                                                           InsertHandover handover) {
    player::LoadedFile checked{.document = std::move(document), .insert = std::nullopt};
    // The state is copied because `handover` must stay whole for the adoption or the parking
    // below.
    if (auto* restore = std::get_if<RestoreInsert>(&handover)) checked.insert = restore->state;
    if (auto limits = player::check_performance_limits(checked, starting_values); !limits) {
        return std::unexpected(std::move(limits.error()));
    }
    std::expected<player::SessionSnapshot, player::CodedError> accepted =
        player.session->apply_settings_edit(player::session_edit::Replace{selected_take_of(checked.document)});
    if (!accepted) return std::unexpected(std::move(accepted.error().message));
    if (accepted->awaiting) {
        player.pending_load = PendingLoad{std::move(checked.document), std::move(handover)};
        return {};
    }
    // An earlier load may still be parked; left there, a later report could adopt it over this
    // document.
    player.pending_load.reset();
    adopt_document(player, std::move(checked.document), std::move(handover));
    return {};
}

void load_or_fail(Player& player, player::Document document, InsertHandover handover) {
    if (!load_document_into_player(player, std::move(document), std::move(handover))) player.status_key = "failed";
}

void adopt_document(Player& player, player::Document document, InsertHandover handover) {
    player.working.settings = selected_take_of(document);
    player.working.chart_text = player.working.settings.chart;
    player.working.level = document.level;
    player.working.region = {};
    player.working.take_slot = document.alternate ? 1 : 0;
    // A NaN or infinite level is not passed on, so the output keeps its previous target gain.
    if (std::isfinite(document.level)) player.output_level->set_target_gain(document.level);
    // Stores 1 only for the plug-in with `follow` set; the standalone stores 0 even for a document
    // that asks to follow.
    player.follow_host->store(player.mode == plugin_mode && document.follow ? 1 : 0);
    const bool brings_insert = std::holds_alternative<RestoreInsert>(handover);
    player.document = std::move(document);
    player.status_key.reset();
    // Returning here also keeps `saved_document`, so an undone document is still compared with the
    // last save, and leaves any waiting insert handover in place.
    if (std::holds_alternative<NothingPending>(handover)) return;  // undo and redo keep the history
    player.history = {};
    player.saved_document = player.document;  // opened or started new: nothing of it is unsaved
    if (!player.insert_notice && brings_insert) player.status_key = "standaloneTone";
    player.insert_handover = std::move(handover);
}

void apply_session_reports(Player& player) {
    // The poll runs once, before the first report is applied, so each report in the batch is
    // judged against the same confirmed settings.
    for (const player::PrepareReport& report : player.session->poll_results()) apply_outcome(player, report);
}

}  // namespace tarvel::shell
