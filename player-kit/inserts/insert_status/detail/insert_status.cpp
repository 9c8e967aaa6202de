/*
 * Turns the results of slot operations into one status key that survives between frames. A restore
 * overwrites the key outright, so success clears it. The frame update instead lets later steps
 * win: preparation, then a poll with something to report, then an audio-side error. The view is
 * built last, from the slot and that key.
 */
#include "player-kit/inserts/insert_status/detail/insert_status.hpp"

#include <atomic>
#include <string>

namespace tarvel::player_kit {

std::optional<std::string_view> insert_result_key(player::InsertStatus status) {
    if (status == player::InsertStatus::done) return std::nullopt;
    return player::insert_status_key(status);
}

void restore_insert_from_state(InsertStatusState& state, player::InsertSlot& slot, player::InsertState saved,
                               player::InstrumentOutput* output) {
    // The lookup is asked for by part role; the drums have no companion, so a lookup answers
    // "incompatible" rather than loading another part's instrument.
    state.key = insert_result_key(player::replace_insert(slot, player::PartRole::Drums, std::move(saved), output));
}

InsertStatusView update_insert_status(InsertStatusState& state, player::InsertSlot& slot,
                                      player::InstrumentOutput* output, float pixels_per_point) {
    if (output && output->running_rate() && !state.prepared) {
        // Set before the result is known, so a failed preparation is not retried every frame.
        state.prepared = true;
        state.key = insert_result_key(player::prepare_insert_for_rate(slot, *output));
    }
    const player::InsertStatus polled = player::poll_insert(slot, output, pixels_per_point);
    // `done` must not clear the key here, or a reported failure would vanish at the next quiet
    // poll.
    if (polled != player::InsertStatus::done) state.key = insert_result_key(polled);
    // The flag is taken only while an insert is loaded; coming last, it overrides the other
    // results.
    if (slot.insert && player::take_insert_error(slot)) state.key = "vstError";
    return insert_status_view(slot, state);
}

void forget_insert_preparation(InsertStatusState& state) { state.prepared = false; }

InsertStatusView insert_status_view(const player::InsertSlot& slot, const InsertStatusState& state) {
    InsertStatusView view;
    if (slot.insert) {
        view.loaded_name = slot.insert->descriptor.name;
        view.loaded_caption = slot.active_preset_name;
        view.bypassed = slot.flags.bypass->load(std::memory_order_relaxed);
    }
    if (slot.pending_state) view.waiting_name = slot.pending_state->name;
    if (state.key) view.status_key = std::string(*state.key);
    view.lookup_running = slot.load_job != nullptr;
    return view;
}

}  // namespace tarvel::player_kit
