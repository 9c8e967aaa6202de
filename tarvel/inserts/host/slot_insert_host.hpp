#pragma once
// The App's insert host over the insert slot: the player's hand-overs restore or remove the insert,
// the status poll becomes the player's insert notice, the insert actions run on the slot, and the
// slot's embedded editor is shown in the companion-editor window. The product creates none.

#include <memory>

#include "player-core/hosting/slot/insert_slot.hpp"
#include "player-kit/jobs/file_dialogs.hpp"
#include "tarvel/app/app.hpp"
#include "tarvel/inserts/companion_window/companion_viewport.hpp"

namespace tarvel::shell {

class SlotInsertHost final : public InsertHost {
public:
    SlotInsertHost(std::unique_ptr<player::InsertSlot> slot, Player& player,
                   std::shared_ptr<player_kit::FileDialogs> dialogs);

    void output_replaced() override;
    void take_handover(InsertHandover handover, player::InstrumentOutput* output) override;
    InsertNotice status(player::InstrumentOutput* output, double frame_time) override;
    void apply(const PlayerAction& action, player::InstrumentOutput* output) override;
    void show_editor_viewport(ui::Region& root) override;

    bool handle_viewport_event(const SDL_Event& event) override { return viewport_.handle_event(event); }
    [[nodiscard]] player::InsertSlot& slot() { return *slot_; }

private:
    std::unique_ptr<player::InsertSlot> slot_;
    Player* player_;
    std::shared_ptr<player_kit::FileDialogs> dialogs_;
    CompanionViewport viewport_;
    float pixels_per_point_ = 1.0f;
};

}  // namespace tarvel::shell
