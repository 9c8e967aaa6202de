/*
 * Derives what the interface shows from the player's state: a status key, the usable menu entries
 * and shortcuts, and a score's beat counts. An unanswered session edit or a running file job
 * counts as busy, which affects both the status and the menu flags. Shortcuts are gated by those
 * same flags, so they follow the menu.
 */
#include "tarvel/player/player_actions.hpp"

#include <algorithm>

namespace tarvel::shell {

bool player_busy(const Player& player) { return player.session->busy() || player.file_job.has_value(); }

// The first match wins. An insert notice hides a status key, and a status key hides the busy,
// device and playing states.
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

MenuEnableFlags menu_enable_flags(const Player& player) {
    if (player_busy(player)) return {};
    if (player.insert_notice && player.insert_notice->lookup_running) return {};
    return {.files = true, .undo = !player.history.undo.empty(), .redo = !player.history.redo.empty()};
}

RegionBeats region_beat_values(const player::PreparedScore* score) {
    if (score == nullptr || score->ticks_per_beat == 0) return {};
    // A partial beat is dropped and the count is capped to fit 16 bits. For example, 1000 ticks at
    // 480 per beat give 2 beats and an ending_first of 0, while 10 beats give 8; a single beat
    // also gives 0 instead of wrapping below zero.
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
