/*
 * Turns a seed, a position and a salt into repeatable noise and applies it to note timing and
 * velocity. new_humanizer validates the settings and folds scale and resolution into one tick
 * range. The timing function scales the noise by that range, the velocity function by a bound
 * taken from the velocity itself.
 */
#include "rhythm-core/feel/humanizer.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "base-core/seeded_draw.hpp"

namespace tarvel::rhythm {
namespace {

constexpr std::uint64_t salt_time = base::draw_tag("TIME");
constexpr std::uint64_t salt_velo = base::draw_tag("VELO");
constexpr std::uint64_t salt_draw = base::draw_tag("DRAW");

// The four SplitMix64 steps without the closing xor-shift, the high bits folded down: changing
// either changes every humanised performance.
double unit_draw(std::uint64_t key) { return base::unit_from_folded_bits(base::splitmix64_steps(key)); }

// The sum of two uniform draws less one: a triangular value in (-1, 1) that favours small moves.
double noise(std::uint64_t seed, std::uint64_t position, std::uint64_t salt) {
    const std::uint64_t key = seed ^ (position * base::golden_gamma);
    const double u1 = unit_draw(key ^ std::rotl(salt, 23));
    // The extra tag gives the second draw its own key; with equal keys the sum would be 2 × u1 −
    // 1, evenly spread instead of peaked at 0.
    const double u2 = unit_draw(key ^ std::rotl(salt ^ salt_draw, 23));
    return u1 + u2 - 1.0;
}

}  // namespace

std::string to_string(const HumanizerError& error) {
    switch (error) {
        case HumanizerError::Amount:
            return "humanize amount must be finite and in 0..=1";
        case HumanizerError::Scale:
            return "humanize scale must be finite and in 0..=2";
        case HumanizerError::Resolution:
            return "humanize resolution must be nonzero";
    }
    base::invariant_failure("humanizer error has a text");
}

std::expected<Humanizer, HumanizerError> new_humanizer(std::uint64_t seed, float amount, std::uint64_t resolution,
                                                       float scale) {
    // NaN makes both comparisons false, so only isfinite stops it.
    if (!std::isfinite(amount) || amount < 0.0f || amount > 1.0f) {
        return std::unexpected(HumanizerError::Amount);
    }
    if (!std::isfinite(scale) || scale < 0.0f || scale > 2.0f) {
        return std::unexpected(HumanizerError::Scale);
    }
    if (resolution == 0) return std::unexpected(HumanizerError::Resolution);
    // Scale 2 at resolution 960 gives 2 × 12 = 24 ticks.
    const double range = static_cast<double>(scale) * (static_cast<double>(resolution) * 0.0125);
    return Humanizer{seed, static_cast<double>(amount), range};
}

std::int64_t humanize_timing_offset(const Humanizer& humanizer, std::uint64_t position, TimingJitter jitter) {
    if (jitter == TimingJitter::Suppress || humanizer.amount == 0.0) return 0;
    const double offset = noise(humanizer.seed, position, salt_time) * humanizer.range * humanizer.amount;
    return base::round_saturating<std::int64_t>(offset);
}

std::uint8_t humanize_velocity(const Humanizer& humanizer, std::uint8_t velocity, std::uint8_t largest,
                               std::uint64_t position, std::uint64_t salt, VelocityJitter grain) {
    // A rest must leave here, as the clamp below would raise 0 to 1.
    if (velocity == 0 || humanizer.amount == 0.0) return velocity;
    const int shift = grain == VelocityJitter::Fine ? 3 : 2;
    // Velocity 100 gives 25 when coarse and 12 when fine, before largest limits it; below 4,
    // coarse gives 0 and the note stays put.
    const auto bound = std::min<std::uint8_t>(velocity >> shift, largest);
    const double jitter =
        noise(humanizer.seed, position, salt ^ salt_velo) * static_cast<double>(bound) * humanizer.amount;
    // Adding in 32 bits lets 120 + 30 reach the clamp as 150 before it is narrowed to a byte.
    const std::int32_t moved = std::int32_t{velocity} + base::round_saturating<std::int16_t>(jitter);
    return static_cast<std::uint8_t>(std::clamp(moved, 1, 127));
}

}  // namespace tarvel::rhythm
