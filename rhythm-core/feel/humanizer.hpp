#pragma once
// The humaniser adds small timing and velocity deviations to generated notes. It keeps no state:
// every deviation is a deterministic draw over the seed, the note's position and a salt, so the
// same input always gives the same performance.

#include <cstdint>
#include <expected>
#include <string>

namespace tarvel::rhythm {

// One part's humaniser; `range` is the largest timing deviation in ticks before the amount.
struct Humanizer {
    std::uint64_t seed = 0;
    double amount = 0.0;  // 0..=1
    double range = 0.0;   // style scale × resolution × 0.0125

    bool operator==(const Humanizer&) const = default;
};

// The argument new_humanizer rejected.
enum class HumanizerError : std::uint8_t {
    Amount,
    Scale,
    Resolution,
};

[[nodiscard]] std::string to_string(const HumanizerError& error);

// Whether a timing offset is drawn; notes that must stay on their tick suppress it.
enum class TimingJitter : std::uint8_t {
    Apply,
    Suppress,
};

// The velocity deviation's grain: Fine allows an eighth of the velocity, Coarse a quarter.
enum class VelocityJitter : std::uint8_t {
    Coarse,
    Fine,
};

// A humaniser for one part: amount finite in 0..=1, style scale finite in 0..=2, a nonzero
// resolution in ticks per quarter note.
[[nodiscard]] std::expected<Humanizer, HumanizerError> new_humanizer(std::uint64_t seed, float amount,
                                                                     std::uint64_t resolution, float scale);

// The signed tick offset of the note at `position`, within ±range × amount.
[[nodiscard]] std::int64_t humanize_timing_offset(const Humanizer& humanizer, std::uint64_t position,
                                                  TimingJitter jitter);

// The velocity moved by at most min(velocity / 4, or / 8 when fine, largest) × amount, kept in
// 1..=127; a velocity of 0 (a rest) is never raised.
[[nodiscard]] std::uint8_t humanize_velocity(const Humanizer& humanizer, std::uint8_t velocity, std::uint8_t largest,
                                             std::uint64_t position, std::uint64_t salt, VelocityJitter grain);

}  // namespace tarvel::rhythm
