#include "tarvel/player/detail/file_actions.hpp"

#include "player-kit/text/player_catalog.hpp"
#include "tarvel/player/detail/session_edits.hpp"
#include "tarvel/player/player_actions.hpp"

namespace tarvel::shell {
namespace {

std::optional<player::InsertState> insert_to_save(const Player& player) {
    if (const auto* restore = std::get_if<RestoreInsert>(&player.insert_handover)) return restore->state;
    return std::nullopt;
}

InsertHandover handover_for(const std::optional<player::InsertState>& insert) {
    if (insert) return RestoreInsert{*insert};
    return RemoveInsert{};
}

// An export of the part alone while a hosted insert would colour the sound.
void neutralise_sound(player::Document& document) {
    for (player::Settings& take : document.takes) take.sound = player::Sound{};
}

player_kit::UnsavedQuestion unsaved_question(const Player& player) {
    const olvan::TextCatalog catalog = player_kit::player_catalog(player.language);
    auto text = [&](std::string_view key) { return std::string(olvan::catalog_text(catalog, key)); };
    return {.title = std::string(player.identity.display_name),
            .text = text("unsaved"),
            .save_label = text("save"),
            .discard_label = text("dontSave"),
            .cancel_label = text("cancel")};
}

// The file job: the request from the player's document, then the job in the player's one slot.
void launch_file_job(Player& player, player_kit::FileAction action, std::optional<player::InsertState> insert_state,
                     std::optional<player_kit::UnsavedQuestion> ask_first) {
    player_kit::FileJobRequest request;
    request.action = action;
    request.display_name = std::string(player.identity.display_name);
    request.profile = starting_values;
    request.snapshot = player::LoadedFile{.document = player.document, .insert = std::move(insert_state)};
    if (action == player_kit::FileAction::export_wav && player.insert_notice)
        neutralise_sound(request.snapshot.document);
    request.score = player.session->score();
    request.insert_factory = player.file_services.insert_factory;
    request.instrument_sources = player.session->instrument_sources();
    request.dialogs = player.file_services.dialogs;
    request.notifier = player.repaint;
    request.ask_first = std::move(ask_first);
    std::optional<player::Document> saving;
    if (action == player_kit::FileAction::save) saving = request.snapshot.document;

    std::expected<player_kit::FileJob, std::string> job = player_kit::new_file_job(std::move(request));
    if (!job) {
        player.status_key = "failed";
        return;
    }
    player.status_key.reset();
    player.file_job = std::move(*job);
    player.saving = std::move(saving);
}

// Before unsaved edits would be replaced, a save job asks the user first; true when `step` waits
// for that answer (or is dropped because another file job holds the dialogs).
bool held_for_unsaved(Player& player, AfterUnsaved step) {
    if (!has_unsaved_edits(player)) return false;
    if (player.file_job) return true;
    // An edit in flight does not hold the question back: the user decides on the document as it stands.
    launch_file_job(player, player_kit::FileAction::save, insert_to_save(player), unsaved_question(player));
    if (player.file_job) player.after_unsaved = step;
    return true;
}

// The current take's settings differ from the document's: an edit not yet in it.
bool edit_on_its_way(const Player& player) {
    return !(player.working.settings == player.document.takes[player.working.take_slot]);
}

void load_new_performance(Player& player) {
    load_or_fail(player, player::new_default_document(starting_values), RemoveInsert{});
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
        load_or_fail(player, std::move(loaded->file->document), handover_for(loaded->file->insert));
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

}  // namespace

void new_performance(Player& player) {
    if (held_for_unsaved(player, AfterUnsaved::new_performance)) return;
    load_new_performance(player);
}

void open_performance(Player& player) {
    if (held_for_unsaved(player, AfterUnsaved::open)) return;
    start_file_job(player, player_kit::FileAction::open, std::nullopt);
}

void save_performance(Player& player) { start_file_job(player, player_kit::FileAction::save, insert_to_save(player)); }

void start_file_job(Player& player, player_kit::FileAction action, std::optional<player::InsertState> insert_state) {
    if (player.file_job) return;
    if (action != player_kit::FileAction::open && player.session->busy()) return;
    launch_file_job(player, action, std::move(insert_state), std::nullopt);
}

bool has_unsaved_edits(const Player& player) {
    if (player.mode != standalone_mode) return false;
    return !(player.document == player.saved_document) || edit_on_its_way(player);
}

bool request_player_close(Player& player) {
    if (player.close_approved) return true;
    if (player.closing_unasked && *player.closing_unasked == player.document && !edit_on_its_way(player)) return true;
    return !held_for_unsaved(player, AfterUnsaved::close);
}

void continue_after_unsaved(Player& player, AfterUnsaved step) {
    switch (step) {
        case AfterUnsaved::new_performance:
            load_new_performance(player);
            return;
        case AfterUnsaved::open:
            start_file_job(player, player_kit::FileAction::open, std::nullopt);
            return;
        case AfterUnsaved::close:
            player.close_approved = true;
            return;
    }
}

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

}  // namespace tarvel::shell
