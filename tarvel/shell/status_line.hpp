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

// The left text: the part's label and the status text, or the device and retry texts while the
// output has failed, joined by "  ·  ".
[[nodiscard]] std::string status_left_text(const olvan::TextCatalog& catalog, std::string_view status_key,
                                           bool device_failed);

}  // namespace tarvel::shell
