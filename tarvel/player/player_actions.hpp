#pragma once
// Turning the frame's PlayerAction into edits, take changes, file jobs and audio commands, and the
// data the interface pass derives from the player: the status text, the menu's enable flags, the
// region beats and the keyboard shortcut table.
//
// The router (detail/player_actions.cpp) hands each action to the one file that takes it from the
// click to the result: edit_actions, playback_actions or file_actions under detail/, which call
// session_edits and the record, never back. detail/player_view.cpp derives what the interface shows.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "player-core/document/performance_file.hpp"
#include "player-kit/jobs/file_job.hpp"
#include "tarvel/player/player.hpp"
#include "tarvel/player/player_toolkit.hpp"

namespace tarvel::shell {

// The session has an edit in flight or a file job runs.
[[nodiscard]] bool player_busy(const Player& player);

// The status line's key: the insert notice's, else the explicit key, else "thinking", "device",
// "live" or "idle".
[[nodiscard]] std::string_view player_status_text(const Player& player);

// Applies one action to the player (the App's own actions do nothing here).
void apply_player_action(Player& player, PlayerToolkit& toolkit, const PlayerAction& action);

// Starts an open, save or export unless a job runs or, for all but open, an edit is in flight.
void start_file_job(Player& player, player_kit::FileAction action, std::optional<player::InsertState> insert_state);

// The standalone holds edits no file has: the document differs from the one last saved, opened or
// started new, or an edit is still on its way into it. The plug-in's document is its host's to keep.
[[nodiscard]] bool has_unsaved_edits(const Player& player);

// The window is to close. True when it may close now; otherwise the user is asked (save, discard,
// cancel) and `close_approved` rises once the edits are saved or discarded.
[[nodiscard]] bool request_player_close(Player& player);

// Goes on with the step that waited while the user was asked about unsaved edits.
void continue_after_unsaved(Player& player, AfterUnsaved step);

// The routing at the end of the interface pass: on a discarded pass nothing (the menu's action
// waits for the next pass); else the menu's or shortcut's action over the page's, dropped while a
// loaded document waits, returned when the App must handle it, applied otherwise.
[[nodiscard]] std::optional<PlayerAction> route_player_action(Player& player, PlayerToolkit& toolkit,
                                                              std::optional<PlayerAction> page_action,
                                                              bool pass_discarded);

// Which menu rows and shortcuts for files, undo and redo respond.
struct MenuEnableFlags {
    bool files = false;
    bool undo = false;
    bool redo = false;
    bool operator==(const MenuEnableFlags&) const = default;
};
[[nodiscard]] MenuEnableFlags menu_enable_flags(const Player& player);

// The take's length in whole beats (0..65535) and the first of its last two beats, for the
// region items "all" and "ending".
struct RegionBeats {
    std::uint16_t ending_first = 0;
    std::uint16_t beats = 0;
    bool operator==(const RegionBeats&) const = default;
};
[[nodiscard]] RegionBeats region_beat_values(const player::PreparedScore* score);

// One keyboard shortcut: Command (Control) with the key, and Shift when asked.
enum class ShortcutKey : std::uint8_t { z, s, o };
enum class ShortcutGate : std::uint8_t { redo_enabled, undo_enabled, files_enabled, always };
struct Shortcut {
    ShortcutKey key;
    bool shift;
    PlayerAction action;
    ShortcutGate enabled_when;
    bool repeats;  // an auto-repeated press counts, so holding the keys keeps stepping
};

// Tested in this order: Command+Shift+Z before Command+Z.
inline constexpr std::array<Shortcut, 4> player_shortcuts{{
    {ShortcutKey::z, true, action::Redo{}, ShortcutGate::redo_enabled, true},
    {ShortcutKey::z, false, action::Undo{}, ShortcutGate::undo_enabled, true},
    {ShortcutKey::s, false, action::Save{}, ShortcutGate::files_enabled, false},
    {ShortcutKey::o, false, action::Open{}, ShortcutGate::always, false},
}};

[[nodiscard]] bool shortcut_enabled(const Shortcut& shortcut, const MenuEnableFlags& flags);

}  // namespace tarvel::shell
