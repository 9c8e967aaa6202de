#pragma once
// What one frame of the interface asks the player to do: the player page, the menu bar or a
// keyboard shortcut returns at most one PlayerAction. It lives below the panels and the shell, which
// both write it. Each variant's index is its one-byte tag, the number the panels and menus write
// (0..27; 28 is "no action", here an empty optional).

#include <cstdint>
#include <optional>
#include <variant>

#include "sync-core/channel/spsc/audition_note.hpp"

namespace tarvel::player_kit {

// The beats chosen for a regional new take: the same six bytes the SelectRegion action carries.
struct RegionSelection {
    std::uint8_t selected = 0;  // bit 0 set: a region is chosen
    std::uint8_t spare = 0;
    std::uint16_t first_beat = 0;
    std::uint16_t end_beat = 0;  // exclusive

    bool is_selected() const { return (selected & 1) != 0; }
    bool operator==(const RegionSelection&) const = default;
};
static_assert(sizeof(RegionSelection) == 6);

namespace action {
// A panel has already changed the current settings in place.
struct LiveEdit {
    bool operator==(const LiveEdit&) const = default;
};
// A built-in style index 0..53, or 54 for the automatic style.
struct ChooseStyle {
    std::uint8_t style = 0;
    bool operator==(const ChooseStyle&) const = default;
};
struct NewPerformance {
    bool operator==(const NewPerformance&) const = default;
};
struct Undo {
    bool operator==(const Undo&) const = default;
};
struct Redo {
    bool operator==(const Redo&) const = default;
};
struct ShowGuide {
    bool operator==(const ShowGuide&) const = default;
};
struct EndLiveEdit {
    bool operator==(const EndLiveEdit&) const = default;
};
struct Audition {
    sync::AuditionNote note;
    bool operator==(const Audition&) const = default;
};
// A tick of the take chosen on the stage; the player does nothing with it.
struct Locate {
    std::uint64_t tick = 0;
    bool operator==(const Locate&) const = default;
};
struct SelectRegion {
    RegionSelection region;
    bool operator==(const SelectRegion&) const = default;
};
struct ApplyChartText {
    bool operator==(const ApplyChartText&) const = default;
};
struct NewTake {
    bool operator==(const NewTake&) const = default;
};
// The level control has already changed the player's level.
struct SetLevel {
    bool operator==(const SetLevel&) const = default;
};
struct TogglePlay {
    bool operator==(const TogglePlay&) const = default;
};
struct Stop {
    bool operator==(const Stop&) const = default;
};
struct ResetSettings {
    bool operator==(const ResetSettings&) const = default;
};
// 0 = take A, 1 = take B.
struct SelectTake {
    std::uint8_t slot = 0;
    bool operator==(const SelectTake&) const = default;
};
struct CopyTake {
    bool operator==(const CopyTake&) const = default;
};
// The UI kit's language byte.
struct SetLanguage {
    std::uint8_t language = 0;
    bool operator==(const SetLanguage&) const = default;
};
struct ToggleTheme {
    bool operator==(const ToggleTheme&) const = default;
};
struct Open {
    bool operator==(const Open&) const = default;
};
struct Save {
    bool operator==(const Save&) const = default;
};
struct ExportWav {
    bool operator==(const ExportWav&) const = default;
};
struct ExportMidi {
    bool operator==(const ExportMidi&) const = default;
};
struct RestartAudio {
    bool operator==(const RestartAudio&) const = default;
};
struct InsertRoute {
    bool operator==(const InsertRoute&) const = default;
};
// 0 open the editor, 1 choose a bundle file, 2 a bundle folder, 3 flip bypass, 4 remove, 5 return.
struct InsertCommand {
    std::uint8_t command = 0;
    bool operator==(const InsertCommand&) const = default;
};
struct ToggleFollowHost {
    bool operator==(const ToggleFollowHost&) const = default;
};
}  // namespace action

using PlayerAction =
    std::variant<action::LiveEdit, action::ChooseStyle, action::NewPerformance, action::Undo, action::Redo,
                 action::ShowGuide, action::EndLiveEdit, action::Audition, action::Locate, action::SelectRegion,
                 action::ApplyChartText, action::NewTake, action::SetLevel, action::TogglePlay, action::Stop,
                 action::ResetSettings, action::SelectTake, action::CopyTake, action::SetLanguage, action::ToggleTheme,
                 action::Open, action::Save, action::ExportWav, action::ExportMidi, action::RestartAudio,
                 action::InsertRoute, action::InsertCommand, action::ToggleFollowHost>;

// The tag written for "no action".
inline constexpr std::uint8_t no_player_action_tag = 28;
static_assert(std::variant_size_v<PlayerAction> == no_player_action_tag);

// The action's one-byte tag; 28 for none.
constexpr std::uint8_t player_action_tag(const std::optional<PlayerAction>& action) {
    return action ? static_cast<std::uint8_t>(action->index()) : no_player_action_tag;
}

}  // namespace tarvel::player_kit
