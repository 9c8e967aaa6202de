/*
 * Computes both ends of the status line from the data passed in, keeping no state of its own. For
 * the right end, bar_position turns ticks and beats into bar numbers and bar_position_text formats
 * them. For the left end, status_left_text chooses between the device notice and the player's
 * message, which it gets from player_status_message.
 */
#include "tarvel/shell/detail/status_line.hpp"

#include <cmath>

#include <fmt/format.h>

#include "player-kit/text/composer_reason.hpp"
#include "tarvel/player/player_actions.hpp"

namespace tarvel::shell {
namespace {

constexpr double beats_per_bar = 4.0;
// Caps bar values before they become integers, because converting a double too large for the
// target type is undefined.
constexpr double largest_bar_number = 4294967295.0;

}  // namespace

std::optional<BarPosition> bar_position(const player::PreparedScore* score, double position_beats) {
    if (score == nullptr || score->ticks_per_beat == 0) return std::nullopt;
    const double length_beats = static_cast<double>(score->length_ticks) / score->ticks_per_beat;
    const double bars = std::clamp(std::ceil(length_beats / beats_per_bar), 0.0, largest_bar_number);
    double beat = std::isfinite(position_beats) && position_beats > 0.0 ? position_beats : 0.0;
    // fmod by zero gives NaN, so an empty take uses beat 0. In a 64-beat take, position 71 wraps
    // to 7, and 7 / 4 truncates to 1, shown as bar 2.
    beat = length_beats > 0.0 ? std::fmod(beat, length_beats) : 0.0;
    const double bar = std::trunc(std::clamp(beat / beats_per_bar, 0.0, largest_bar_number));
    // In 64 bits: the largest bar number plus one does not wrap to 0.
    return BarPosition{static_cast<std::uint64_t>(bar) + 1, static_cast<std::uint64_t>(bars)};
}

std::string bar_position_text(const BarPosition& position) {
    return fmt::format("{:>2}  /  {:>2}", position.current, position.bars);
}

std::string player_status_message(const olvan::TextCatalog& catalog, const Player& player) {
    const bool shows_own_key = !player.insert_notice && player.status_key;
    // While an insert notice is present this branch is skipped, even if status_key holds a reason.
    if (shows_own_key && !player.status_key->reason.empty()) {
        return player_kit::composer_reason_text(catalog, player.status_key->reason);
    }
    return std::string(olvan::catalog_text(catalog, player_status_text(player)));
}

std::string status_left_text(const olvan::TextCatalog& catalog, const Player& player) {
    // An insert notice always has a key, so only the player's own keys may wait before the device notice.
    const bool message_kept = !player.insert_notice && player.status_key && *player.status_key != "device";
    if (player.device_failed && !message_kept) {
        return fmt::format("{}  \u00b7  {}", olvan::catalog_text(catalog, "device"),
                           olvan::catalog_text(catalog, "retry"));
    }
    return fmt::format("{}  \u00b7  {}", olvan::catalog_text(catalog, "drums"), player_status_message(catalog, player));
}

}  // namespace tarvel::shell
