#pragma once
// The hosted insert's short status, kept by the application from frame to frame: a saved insert is
// handed to the slot, the slot is kept up to date (prepared once per started output, polled every
// frame, its audio-side error flag taken), and each frame yields the InsertStatusView the player
// shows. A status key stays until a later step reports something else or clears it.

#include <optional>
#include <string_view>

#include "player-core/hosting/slot/insert_slot.hpp"
#include "player-kit/view/insert_status_view.hpp"

namespace tarvel::player_kit {

// What the application keeps for the insert's status.
struct InsertStatusState {
    std::optional<std::string_view> key;  // one of the five status keys; none: nothing to report
    bool prepared = false;                // the insert was prepared for the running output's rate
};

// Hands a saved insert to the slot for the drum part and sets the key from the result.
void restore_insert_from_state(InsertStatusState& state, player::InsertSlot& slot, player::InsertState saved,
                               player::InstrumentOutput* output);

// Once a frame: prepare (once per started output), poll, take the audio-side error; the view.
[[nodiscard]] InsertStatusView update_insert_status(InsertStatusState& state, player::InsertSlot& slot,
                                                    player::InstrumentOutput* output, float pixels_per_point);

// After the audio output restarts, the next started output prepares the insert again.
void forget_insert_preparation(InsertStatusState& state);

// The key a result sets: codes 0 to 4 their key, 5 none.
[[nodiscard]] std::optional<std::string_view> insert_result_key(player::InsertStatus status);

// The view of the slot and the current key, with owned copies of every text.
[[nodiscard]] InsertStatusView insert_status_view(const player::InsertSlot& slot, const InsertStatusState& state);

}  // namespace tarvel::player_kit
