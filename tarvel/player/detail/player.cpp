#include "tarvel/player/player.hpp"

#include <cmath>

#include "tarvel/player/player_actions.hpp"

namespace tarvel::shell {
namespace {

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
    std::optional<PendingLoad> pending = std::exchange(player.pending_load, std::nullopt);
    if (pending && prepared &&
        settings_equal(player.session->confirmed_settings(), selected_take_of(pending->document))) {
        adopt_document(player, std::move(pending->document), std::move(pending->handover));
    }
    if (prepared) {
        adopt_prepared_settings(player);
    } else {
        revert_after_failure(player, report);
    }
}

InsertHandover handover_for(const std::optional<player::InsertState>& insert) {
    if (insert) return RestoreInsert{*insert};
    return RemoveInsert{};
}

// A save's snapshot becomes the saved document; a step that waited for the question about unsaved
// edits goes on once they are saved or discarded, and is dropped when the user cancelled or the
// save failed, so nothing is replaced unsaved.
void handle_file_reply(Player& player, player_kit::FileJobReply& reply, std::optional<player::Document> saved,
                       std::optional<AfterUnsaved> held) {
    if (auto* loaded = std::get_if<player_kit::FileJobLoaded>(&reply)) {
        if (player.mode == standalone_mode) {  // opening a file stops the standalone's playback
            player.play_after_edit = false;
            player.output_level->set_playing(false);
        }
        InsertHandover handover = handover_for(loaded->file->insert);
        if (!load_document_into_player(player, std::move(loaded->file->document), std::move(handover))) {
            player.status_key = "failed";
        }
    } else if (std::holds_alternative<player_kit::FileJobDone>(reply)) {
        player.status_key = "saved";
        if (saved) player.saved_document = std::move(*saved);
        if (held) continue_after_unsaved(player, *held);
    } else if (std::holds_alternative<player_kit::FileJobDiscarded>(reply)) {
        if (held) continue_after_unsaved(player, *held);
    } else if (std::holds_alternative<player_kit::FileJobCancelled>(reply)) {
        player.status_key.reset();
    } else if (std::holds_alternative<player_kit::FileJobUnasked>(reply)) {
        player.status_key = "unasked";
        if (held == AfterUnsaved::close) player.closing_unasked = player.document;
    } else {
        player.status_key = "failed";
    }
}

// g++ 12 reports the reply's pointer inside the received optional as maybe uninitialized when the
// channel's take is inlined here; the optional is engaged exactly when it is read.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
sync::Received<player_kit::FileJobReply> poll_reply(player_kit::FileJob& job) { return job.poll(); }
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void poll_file_job(Player& player) {
    if (!player.file_job) return;
    sync::Received<player_kit::FileJobReply> received = poll_reply(*player.file_job);
    if (received.status == sync::ReceiveStatus::empty) return;
    player.file_job->join();
    player.file_job.reset();
    std::optional<player::Document> saved = std::exchange(player.saving, std::nullopt);
    std::optional<AfterUnsaved> held = std::exchange(player.after_unsaved, std::nullopt);
    if (received.value) {
        handle_file_reply(player, *received.value, std::move(saved), held);
    } else {
        player.status_key = "failed";  // the worker vanished without a reply
    }
}

}  // namespace

bool settings_equal(const player::Settings& a, const player::Settings& b) {
    // Field-wise equality compares the floats as floats, so a NaN makes the settings unequal.
    return a == b;
}

std::expected<Player, std::string> new_player(ProductIdentity identity, std::uint8_t mode,
                                              sync::RepaintNotifier repaint, const SessionStarter& start_session,
                                              FileJobServices file_services) {
    std::expected<std::unique_ptr<SessionLink>, std::string> session = start_session(repaint);
    if (!session) return std::unexpected(std::move(session.error()));

    Player player;
    player.session = std::move(*session);
    player.document = player::new_default_document(starting_values);
    player.saved_document = player.document;
    player.follow_host = std::make_shared<std::atomic<std::uint8_t>>(mode);
    player.output_level = player::new_output_level();
    player.working = player_kit::new_working_settings(starting_values);
    player.identity = identity;
    player.repaint = std::move(repaint);
    player.mode = mode;
    player.file_services = std::move(file_services);
    if (!player.file_services.dialogs) player.file_services.dialogs = player_kit::make_zenity_dialogs();
    return player;
}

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
    if (accepted->awaiting) return;  // poll_player_workers completes it
    player.document.alternate = player.working.take_slot == 1;
    start_pending_playback(player);
}

void replace_current_settings(Player& player, player::Settings settings) {
    player.working.region = {};
    player.working.chart_text = settings.chart;
    player.working.settings = std::move(settings);
    publish_settings(player);
}

std::expected<void, std::string> load_document_into_player(Player& player, player::Document document,
                                                           InsertHandover handover) {
    player::LoadedFile checked{.document = std::move(document), .insert = std::nullopt};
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
    player.pending_load.reset();
    adopt_document(player, std::move(checked.document), std::move(handover));
    return {};
}

void adopt_document(Player& player, player::Document document, InsertHandover handover) {
    player.working.settings = selected_take_of(document);
    player.working.chart_text = player.working.settings.chart;
    player.working.level = document.level;
    player.working.region = {};
    player.working.take_slot = document.alternate ? 1 : 0;
    if (std::isfinite(document.level)) player.output_level->set_target_gain(document.level);
    player.follow_host->store(player.mode == plugin_mode && document.follow ? 1 : 0);
    const bool brings_insert = std::holds_alternative<RestoreInsert>(handover);
    player.document = std::move(document);
    player.status_key.reset();
    if (std::holds_alternative<NothingPending>(handover)) return;  // undo and redo keep the history
    player.history = {};
    player.saved_document = player.document;  // opened or started new: nothing of it is unsaved
    if (!player.insert_notice && brings_insert) player.status_key = "standaloneTone";
    player.insert_handover = std::move(handover);
}

void poll_player_workers(Player& player) {
    if (player.mode == plugin_mode) {  // the host's Volume parameter writes the target gain
        player.working.level = player.output_level->target_gain();
        player.document.level = player.working.level;
    }
    for (const player::PrepareReport& report : player.session->poll_results()) apply_outcome(player, report);
    poll_file_job(player);
}

}  // namespace tarvel::shell
