#pragma once
// The status line at the top of the player page's central area: on the left the part and what the
// player is doing (or the device failure with its retry), on the right the bar the playback is in and
// the take's length in four-beat bars.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "olvan-kit/i18n/language.hpp"
#include "player-core/parts/score/prepared_score.hpp"
#include "tarvel/player/player.hpp"

namespace tarvel::shell {

// The bar the playback is in (from 1) and the number of bars of the take.
struct BarPosition {
    std::uint64_t current = 1;
    std::uint64_t bars = 0;
    bool operator==(const BarPosition&) const = default;
};

// Four beats a bar. The position is wrapped into the take first (playback loops), so the line never
// reads past the last bar; a NaN or negative position is bar 1. None without a score or a tick rate.
[[nodiscard]] std::optional<BarPosition> bar_position(const player::PreparedScore* score, double position_beats);

// "current  /  bars", each number right-aligned in at least two characters.
[[nodiscard]] std::string bar_position_text(const BarPosition& position);

// The status text: the key's catalogue text, or for an edit the worker refused, its reason in the
// catalogue's language where the catalogue has it.
[[nodiscard]] std::string player_status_message(const olvan::TextCatalog& catalog, const Player& player);

// The left text, joined by "  ·  ": the part's label and the status text; while the output has failed,
// the device and retry texts instead, except while an explicit status other than the device's own is
// kept (a refused chart, a failed or finished file job): the user reads it first, and the device
// notice comes back once it is cleared. Otherwise a failure while audio is down would show nothing.
[[nodiscard]] std::string status_left_text(const olvan::TextCatalog& catalog, const Player& player);

}  // namespace tarvel::shell
