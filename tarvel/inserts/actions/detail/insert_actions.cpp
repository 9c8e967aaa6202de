/*
 * Turns player actions into work on the insert slot. apply_insert_action wraps
 * handle_insert_action, which sends insert commands to command() and lets saving and exporting
 * fetch the insert's state or recipe before a file job starts. Bypass and removal act at once,
 * while the other commands can end in a companion lookup, after a bundle dialog for the two
 * choosing commands. The outcome travels back as an InsertStatus, and the wrapper turns it into
 * the slot's status key.
 */
#include "tarvel/inserts/actions/insert_actions.hpp"

#include "player-core/hosting/gates/hosted_insert_processor.hpp"
#include "tarvel/player/player_actions.hpp"

namespace tarvel::shell {
namespace {

using player::InsertStatus;

// A bundle file or folder from the dialog; none when dismissed; a failed dialog is "vstError".
std::expected<std::optional<std::filesystem::path>, InsertStatus> choose_bundle(const InsertActionContext& context,
                                                                                player::InsertSlot& slot, bool folder) {
    player_kit::DialogRequest request;
    player_kit::file_dialog_set_title(request, "VST3");
    player_kit::file_dialog_add_filter(request, "VST3", {"vst3"});
    request.choose_folder = folder;
    request.start_folder = slot.dialog_folder.string();
    const player_kit::DialogAnswer answer = context.dialogs.pick_file(request);
    if (!answer) {
        // No zenity or no display: an error with its reason, never a dismissal.
        slot.status_detail = answer.error();
        return std::unexpected(InsertStatus::error);
    }
    if (!answer->has_value()) return std::nullopt;
    const std::filesystem::path chosen(**answer);
    // Stored only after a choice, so a dismissed or failed dialog leaves the next one starting
    // where this one did.
    slot.dialog_folder = chosen.parent_path();
    return chosen;
}

// Any byte can be cast here, since the enum's underlying type is std::uint8_t: 5 matches no case
// and goes on to the lookup without a bundle.
InsertStatus command(const InsertActionContext& context, player::InsertSlot& slot, std::uint8_t code) {
    switch (static_cast<InsertCommandCode>(code)) {
        case InsertCommandCode::open_editor:
            if (slot.insert) {
                slot.open_editor_when_loaded = true;
                return player::open_insert_editor(slot, context.pixels_per_point);
            }
            break;  // without an insert: a lookup, as for any other byte
        case InsertCommandCode::bypass:
            // The slot's flag: the stage fades the plug-in out and its note gates end held notes.
            if (slot.insert) slot.flags.bypass->store(!slot.flags.bypass->load(std::memory_order_relaxed));
            return InsertStatus::done;
        case InsertCommandCode::remove:
            return player::remove_insert(slot, context.output);
        default:
            break;
    }
    // While a load job exists, no dialog opens and no second lookup starts; bypass and remove have
    // already returned above.
    if (slot.load_job) return InsertStatus::done;
    player::CompanionRequest request;
    const auto chosen_code = static_cast<InsertCommandCode>(code);
    if (chosen_code == InsertCommandCode::choose_file || chosen_code == InsertCommandCode::choose_folder) {
        auto chosen = choose_bundle(context, slot, chosen_code == InsertCommandCode::choose_folder);
        if (!chosen) return chosen.error();
        // The outer layer holds a failure, the inner one is empty on dismissal, which counts as
        // done and starts no lookup.
        if (!*chosen) return InsertStatus::done;
        request.bundle = std::move(**chosen);
    }
    return player::start_companion_lookup(slot, insert_part, request, true);
}

InsertStatus save_with_insert(player::InsertSlot& slot, Player& player) {
    // The state is captured before the job starts, so a failed capture returns its error and no
    // file job begins.
    auto state = player::capture_insert_state(slot);
    if (!state) return state.error();
    start_file_job(player, player_kit::FileAction::save, std::move(*state));
    return InsertStatus::done;
}

InsertStatus export_with_insert(player::InsertSlot& slot, Player& player) {
    auto recipe = player::describe_insert(slot);
    if (!recipe) return recipe.error();
    // Cleared first because the factory stays in the player between exports: an export without a
    // recipe would otherwise still use the previous insert.
    player.file_services.insert_factory = {};
    if (*recipe) {
        // The recipe is moved into the function, which therefore needs nothing from the slot when
        // it is called later.
        player.file_services.insert_factory = [recipe = std::move(**recipe)](std::uint32_t rate) {
            return player::create_insert_processor(recipe, rate);
        };
    }
    start_file_job(player, player_kit::FileAction::export_wav, std::nullopt);
    return InsertStatus::done;
}

}  // namespace

InsertStatus handle_insert_action(const InsertActionContext& context, player::InsertSlot& slot, Player& player,
                                  const PlayerAction& action) {
    if (const auto* insert = std::get_if<action::InsertCommand>(&action))
        return command(context, slot, insert->command);
    if (std::holds_alternative<action::Save>(action)) return save_with_insert(slot, player);
    if (std::holds_alternative<action::ExportWav>(action)) return export_with_insert(slot, player);
    return InsertStatus::done;
}

InsertStatus apply_insert_action(const InsertActionContext& context, player::InsertSlot& slot, Player& player,
                                 const PlayerAction& action) {
    const InsertStatus status = handle_insert_action(context, slot, player, action);
    // Written for done as well, so a success replaces the key of an earlier failure.
    slot.status_key = player::insert_status_key(status);
    sync::notify_repaint(player.repaint);
    return status;
}

}  // namespace tarvel::shell
