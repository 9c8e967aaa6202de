#pragma once
// The player page's central area: in the standalone the status line ("tarvel-status") along its top,
// with a retry button while the audio output has failed, then the instrument area below it; in the
// plug-in only the instrument area. No inner margin: the panels get the rectangle as laid out.

#include <optional>
#include <variant>

#include "olvan-kit/i18n/language.hpp"
#include "player-kit/view/player_action.hpp"
#include "tarvel/player/player.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::shell {

struct PlayerPanels;

// The retry button was pressed: the page turns it into RestartAudio.
struct RetryRequest {
    bool operator==(const RetryRequest&) const = default;
};
using CentralResult = std::variant<std::monostate, PlayerAction, RetryRequest>;

// The height of the status line.
inline constexpr float status_line_height = 29.0f;

[[nodiscard]] CentralResult show_central_area(ui::Region& area, Player& player, const olvan::TextCatalog& catalog,
                                              const PlayerPanels& panels);

}  // namespace tarvel::shell
