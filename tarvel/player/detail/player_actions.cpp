#include "tarvel/player/player_actions.hpp"

#include <algorithm>
#include <cmath>

#include "base-core/overloaded.hpp"
#include "base-core/text.hpp"
#include "player-kit/text/player_catalog.hpp"

namespace tarvel::shell {
namespace {

void stop_following_host(Player& player) {
    player.follow_host->store(0);
    if (player.mode == plugin_mode) player.document.follow = false;
}

void stop_playback(Player& player) {
    stop_following_host(player);
    player.play_after_edit = false;
    player.output_level->set_playing(false);
}

// Commits the chart editor's trimmed text; a changed chart drops the variations.
void commit_chart_text(Player& player) {
    player::replace_chart_text(player.working.settings, base::trim_unicode_whitespace(player.working.chart_text));
    player.working.region = {};
}

void load_or_fail(Player& player, player::Document document, InsertHandover handover) {
    if (!load_document_into_player(player, std::move(document), std::move(handover))) player.status_key = "failed";
}

void step_history(Player& player, bool redo) {
    std::optional<player::Document> snapshot = player_kit::step_edit_history(player.history, redo, player.document);
    if (snapshot) load_or_fail(player, std::move(*snapshot), NothingPending{});
}

void toggle_play(Player& player) {
    if (player.output_level->playing()) return stop_playback(player);
    const bool start_was_pending = player.play_after_edit;
    stop_following_host(player);
    player.play_after_edit = false;
    if (player.device_failed && !start_was_pending) {
        player.status_key = "device";
        return;
    }
    if (start_was_pending) {  // a second press cancels the start
        player.output_level->set_playing(false);
        return;
    }
    if (base::trim_unicode_whitespace(player.working.chart_text) == player.working.settings.chart) {
        player.output_level->set_playing(true);
        return;
    }
    player.play_after_edit = true;  // playback starts when the worker accepts the new chart
    commit_chart_text(player);
    publish_settings(player);
}

void request_new_take(Player& player) {
    player.status_key.reset();
    player::SessionEdit edit = player::session_edit::NewTake{};
    if (player.working.region.is_selected()) {
        edit = player::session_edit::NewRegionTake{{player.working.region.first_beat, player.working.region.end_beat}};
    }
    std::expected<player::SessionSnapshot, player::CodedError> accepted = player.session->apply_settings_edit(edit);
    if (!accepted) {
        player.status_key = "identical";
        return;
    }
    player.working.settings = std::move(accepted->settings);
}

void set_level(Player& player) {
    player_kit::record_edit_history(player.history, player.document, true);
    player.document.level = player.working.level;
    if (std::isfinite(player.working.level)) player.output_level->set_target_gain(player.working.level);
}

void select_take(Player& player, std::uint8_t slot) {
    // A slot byte beyond the two takes names no take and is ignored like the current one.
    if (slot >= player::document_take_count || slot == player.working.take_slot || player.session->busy()) return;
    player.working.take_slot = slot;
    replace_current_settings(player, player.document.takes[slot]);
}

void copy_take(Player& player) {
    if (player.session->busy()) return;
    player_kit::record_edit_history(player.history, player.document, false);
    const std::size_t source = player.document.alternate ? 1 : 0;
    player.document.takes[player.working.take_slot == 0 ? 1 : 0] = player.document.takes[source];
    player.status_key = "saved";
}

void audition(Player& player, const sync::AuditionNote& note) {
    const player::AudioPort* port = player.session->audio_port();
    const bool queued = port != nullptr && player::queue_audition_note(*port, note);
    if (!queued && player.device_failed) player.status_key = "device";
}

std::optional<player::InsertState> insert_to_save(const Player& player) {
    if (const auto* restore = std::get_if<RestoreInsert>(&player.insert_handover)) return restore->state;
    return std::nullopt;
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

bool returned_to_app(const Player& player, const PlayerAction& action) {
    if (std::holds_alternative<action::RestartAudio>(action) || std::holds_alternative<action::InsertRoute>(action) ||
        std::holds_alternative<action::InsertCommand>(action)) {
        return true;
    }
    return player.insert_notice &&
           (std::holds_alternative<action::Save>(action) || std::holds_alternative<action::ExportWav>(action));
}

}  // namespace

bool player_busy(const Player& player) { return player.session->busy() || player.file_job.has_value(); }

std::string_view player_status_text(const Player& player) {
    if (player.insert_notice) {
        if (player.insert_notice->lookup_running) return "vstFind";
        if (player.insert_notice->relink) return "vstRelink";
        return player.insert_notice->status_key;
    }
    if (player.status_key) return player.status_key->key;
    if (player_busy(player)) return "thinking";
    if (player.device_failed) return "device";
    if (player.output_level->playing()) return "live";
    return "idle";
}

void apply_player_action(Player& player, PlayerToolkit& toolkit, const PlayerAction& action) {
    if (std::holds_alternative<action::LiveEdit>(action)) {
        player.pointer_held = toolkit.pointer_held();  // a drag's outcomes merge into one undo step
        publish_settings(player);
        return;
    }
    player.pointer_held = false;
    std::visit(
        base::Overloaded{
            [&](const action::LiveEdit&) {},
            [&](const action::ChooseStyle& a) {
                player.working.settings.style = a.style < arranger::builtin_style_count
                                                    ? std::optional(static_cast<arranger::BuiltinStyle>(a.style))
                                                    : std::nullopt;
                publish_settings(player);
            },
            [&](const action::NewPerformance&) {
                if (held_for_unsaved(player, AfterUnsaved::new_performance)) return;
                load_or_fail(player, player::new_default_document(starting_values), RemoveInsert{});
            },
            [&](const action::Undo&) { step_history(player, false); },
            [&](const action::Redo&) { step_history(player, true); },
            [&](const action::ShowGuide&) { player.guide_open = true; },
            [&](const action::EndLiveEdit&) {},
            [&](const action::Audition& a) { audition(player, a.note); },
            [&](const action::Locate&) {},
            [&](const action::SelectRegion& a) { player.working.region = a.region; },
            [&](const action::ApplyChartText&) {
                commit_chart_text(player);
                publish_settings(player);
            },
            [&](const action::NewTake&) { request_new_take(player); },
            [&](const action::SetLevel&) { set_level(player); },
            [&](const action::TogglePlay&) { toggle_play(player); },
            [&](const action::Stop&) { stop_playback(player); },
            [&](const action::ResetSettings&) {
                replace_current_settings(player, player::new_default_settings(starting_values));
            },
            [&](const action::SelectTake& a) { select_take(player, a.slot); },
            [&](const action::CopyTake&) { copy_take(player); },
            [&](const action::SetLanguage& a) {
                toolkit.set_language(a.language);
                sync::notify_repaint(player.repaint);
            },
            [&](const action::ToggleTheme&) {
                player.dark_theme = !toolkit.dark_mode();
                toolkit.apply_player_theme(player.dark_theme);
            },
            [&](const action::Open&) {
                if (held_for_unsaved(player, AfterUnsaved::open)) return;
                start_file_job(player, player_kit::FileAction::open, std::nullopt);
            },
            [&](const action::Save&) { start_file_job(player, player_kit::FileAction::save, insert_to_save(player)); },
            [&](const action::ExportWav&) { start_file_job(player, player_kit::FileAction::export_wav, std::nullopt); },
            [&](const action::ExportMidi&) {
                start_file_job(player, player_kit::FileAction::export_midi, std::nullopt);
            },
            [&](const action::RestartAudio&) {},
            [&](const action::InsertRoute&) {},
            [&](const action::InsertCommand&) {},
            [&](const action::ToggleFollowHost&) {
                const bool follow = player.follow_host->load() == 0;
                player.follow_host->store(follow ? 1 : 0);
                if (player.mode == plugin_mode) player.document.follow = follow;
                player.output_level->set_playing(false);
            },
        },
        action);
}

void start_file_job(Player& player, player_kit::FileAction action, std::optional<player::InsertState> insert_state) {
    if (player.file_job) return;
    if (action != player_kit::FileAction::open && player.session->busy()) return;
    launch_file_job(player, action, std::move(insert_state), std::nullopt);
}

namespace {

// The current take's settings differ from the document's: an edit not yet in it.
bool edit_on_its_way(const Player& player) {
    return !(player.working.settings == player.document.takes[player.working.take_slot]);
}

}  // namespace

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
            load_or_fail(player, player::new_default_document(starting_values), RemoveInsert{});
            return;
        case AfterUnsaved::open:
            start_file_job(player, player_kit::FileAction::open, std::nullopt);
            return;
        case AfterUnsaved::close:
            player.close_approved = true;
            return;
    }
}

std::optional<PlayerAction> route_player_action(Player& player, PlayerToolkit& toolkit,
                                                std::optional<PlayerAction> page_action, bool pass_discarded) {
    if (pass_discarded) return std::nullopt;
    std::optional<PlayerAction> action = std::exchange(player.pending_action, std::nullopt);
    if (!action) action = std::move(page_action);  // a menu item or shortcut wins over the page
    if (!action || player.pending_load) return std::nullopt;
    if (returned_to_app(player, *action)) return action;
    apply_player_action(player, toolkit, *action);
    return std::nullopt;
}

MenuEnableFlags menu_enable_flags(const Player& player) {
    if (player_busy(player)) return {};
    if (player.insert_notice && player.insert_notice->lookup_running) return {};
    return {.files = true, .undo = !player.history.undo.empty(), .redo = !player.history.redo.empty()};
}

RegionBeats region_beat_values(const player::PreparedScore* score) {
    if (score == nullptr || score->ticks_per_beat == 0) return {};
    const std::uint64_t beats = std::min<std::uint64_t>(score->length_ticks / score->ticks_per_beat, 65535);
    return {.ending_first = static_cast<std::uint16_t>(beats >= 2 ? beats - 2 : 0),
            .beats = static_cast<std::uint16_t>(beats)};
}

bool shortcut_enabled(const Shortcut& shortcut, const MenuEnableFlags& flags) {
    switch (shortcut.enabled_when) {
        case ShortcutGate::redo_enabled:
            return flags.redo;
        case ShortcutGate::undo_enabled:
            return flags.undo;
        case ShortcutGate::files_enabled:
            return flags.files;
        case ShortcutGate::always:
            return true;
    }
    return false;
}

}  // namespace tarvel::shell
