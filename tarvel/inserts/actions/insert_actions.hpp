#pragma once
// The user's commands about the hosted insert (open its editor, choose a bundle file or folder,
// bypass, remove) and the insert's share of saving and the WAV export, turned into calls on the
// insert slot; each ends in a slot code that becomes the status key the status line shows.

#include <cstdint>

#include "player-core/hosting/slot/insert_slot.hpp"
#include "player-kit/jobs/file_dialogs.hpp"
#include "player-kit/view/player_action.hpp"
#include "tarvel/player/player.hpp"

namespace tarvel::shell {

// The insert command bytes of `action::InsertCommand`.
enum class InsertCommandCode : std::uint8_t {
    open_editor = 0,
    choose_file = 1,
    choose_folder = 2,
    bypass = 3,
    remove = 4
};

// What the actions need of the application: the interface's pixels per point, the dialogs, and the
// running output (none without one), from which a removed insert's processor is withdrawn.
struct InsertActionContext {
    float pixels_per_point = 1.0f;
    player_kit::FileDialogs& dialogs;
    player::InstrumentOutput* output = nullptr;
};

// The product's own part: this program hosts the insert for the drums, which have no companion.
inline constexpr player::PartRole insert_part = player::PartRole::Drums;

// Runs one player action that concerns the insert; 5 (done) for any other.
[[nodiscard]] player::InsertStatus handle_insert_action(const InsertActionContext& context, player::InsertSlot& slot,
                                                        Player& player, const PlayerAction& action);

// As above, then stores the code's status key in the slot and asks the UI for a frame.
player::InsertStatus apply_insert_action(const InsertActionContext& context, player::InsertSlot& slot, Player& player,
                                         const PlayerAction& action);

}  // namespace tarvel::shell
