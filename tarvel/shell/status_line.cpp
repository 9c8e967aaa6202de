/*
 * Turns a playback position and a take's tick length into a bar number and a bar count, and builds
 * the two texts of the line from them and from catalog entries, keeping no state between calls.
 */
#include "tarvel/shell/status_line.hpp"

#include <cmath>

#include <fmt/format.h>

namespace tarvel::shell {
namespace {

constexpr double beats_per_bar = 4.0;
constexpr double largest_bar_number = 4294967295.0;

}  // namespace

std::optional<BarPosition> bar_position(const player::PreparedScore* score, double position_beats) {
    if (score == nullptr || score->ticks_per_beat == 0) return std::nullopt;
    const double length_beats = static_cast<double>(score->length_ticks) / score->ticks_per_beat;
    // A part bar counts as a whole one: 6 beats / 4 = 1.5 gives 2 bars.
    const double bars = std::clamp(std::ceil(length_beats / beats_per_bar), 0.0, largest_bar_number);
    double beat = std::isfinite(position_beats) && position_beats > 0.0 ? position_beats : 0.0;
    // An empty take stays at beat 0, since fmod by zero yields NaN and casting that to an integer
    // is undefined. In a 64-beat take, beat 71 wraps to 7, and 7 / 4 truncates to 1, shown as bar
    // 2.
    beat = length_beats > 0.0 ? std::fmod(beat, length_beats) : 0.0;
    const double bar = std::trunc(std::clamp(beat / beats_per_bar, 0.0, largest_bar_number));
    // In 64 bits: the largest bar number plus one does not wrap to 0.
    return BarPosition{static_cast<std::uint64_t>(bar) + 1, static_cast<std::uint64_t>(bars)};
}

std::string bar_position_text(const BarPosition& position) {
    return fmt::format("{:>2}  /  {:>2}", position.current, position.bars);
}

std::string status_left_text(const olvan::TextCatalog& catalog, std::string_view status_key, bool device_failed) {
    const std::string_view first = olvan::catalog_text(catalog, device_failed ? "device" : "drums");
    const std::string_view second = olvan::catalog_text(catalog, device_failed ? "retry" : status_key);
    return fmt::format("{}  \u00b7  {}", first, second);
}

}  // namespace tarvel::shell
