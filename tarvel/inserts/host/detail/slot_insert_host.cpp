/*
 * Carries the app's calls to the insert slot and gathers their outcome as a status key kept in the
 * slot. take_handover and status write that key, and status copies it into the notice it returns.
 * output_replaced merely marks the slot, and the preparing happens in a later status call that has
 * an output. show_editor_viewport stores the display scale that status and apply pass on, so until
 * it first runs both work with 1.0.
 */
#include "tarvel/inserts/host/slot_insert_host.hpp"

#include "base-core/overloaded.hpp"
#include "olvan-kit/i18n/language.hpp"
#include "tarvel/inserts/actions/insert_actions.hpp"

namespace tarvel::shell {

// The player is kept as a plain pointer and must outlive the host. The slot must not be null,
// since the methods dereference it without a check.
SlotInsertHost::SlotInsertHost(std::unique_ptr<player::InsertSlot> slot, Player& player,
                               std::shared_ptr<player_kit::FileDialogs> dialogs)
    : slot_(std::move(slot)), player_(&player), dialogs_(std::move(dialogs)) {}

void SlotInsertHost::output_replaced() {
    // The next engine may run at another rate: the insert is prepared again for it.
    slot_->prepared_rate = 0;
}

void SlotInsertHost::take_handover(InsertHandover handover, player::InstrumentOutput* output) {
    // The hand-over was taken by value, so the restore branch may move the saved state out of it.
    std::visit(base::Overloaded{
                   [](const NothingPending&) {},
                   [&](const RemoveInsert&) {
                       slot_->status_key = player::insert_status_key(player::remove_insert(*slot_, output));
                   },
                   [&](RestoreInsert& restore) {
                       slot_->status_key = player::insert_status_key(
                           player::replace_insert(*slot_, insert_part, std::move(restore.state), output));
                   },
               },
               handover);
}

InsertNotice SlotInsertHost::status(player::InstrumentOutput* output, double) {
    // Zero is the mark left by output_replaced. Without an output or an insert it stays in place,
    // and a later call does the preparing.
    if (output != nullptr && slot_->insert && slot_->prepared_rate == 0) {
        slot_->status_key = player::insert_status_key(player::prepare_insert_for_rate(*slot_, *output));
    }
    const player::InsertStatus polled = player::poll_insert(*slot_, output, pixels_per_point_);
    // A poll that answers done leaves the key alone, so a failure stored earlier stays visible. An
    // insert error is taken last and overrides both.
    if (polled != player::InsertStatus::done) slot_->status_key = player::insert_status_key(polled);
    if (player::take_insert_error(*slot_)) slot_->status_key = "vstError";
    InsertNotice notice;
    if (!slot_->status_detail.empty()) notice.detail = slot_->status_detail;
    notice.status_key = slot_->status_key;
    notice.lookup_running = slot_->load_job != nullptr;
    return notice;
}

void SlotInsertHost::apply(const PlayerAction& action, player::InstrumentOutput* output) {
    apply_insert_action({pixels_per_point_, *dialogs_, output}, *slot_, *player_, action);
}

void SlotInsertHost::show_editor_viewport(ui::Region& root) {
    ui::Context& context = root.context();
    pixels_per_point_ = context.pixels_per_point();
    ViewportHost host;
    host.language = static_cast<std::uint8_t>(olvan::active_language(context));
    host.dark = player_->dark_theme;
    host.repaint_after = [&context](std::chrono::milliseconds delay) {
        // The repaint request takes seconds as a double, so 25 ms becomes 0.025.
        context.request_repaint_after(std::chrono::duration<double>(delay).count());
    };
    show_insert_editor_viewport(viewport_, host, *slot_);
}

}  // namespace tarvel::shell
