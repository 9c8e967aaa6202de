#pragma once
// The beat clock converts between seconds and fractional beats, either at one constant tempo or
// through a table of beat times (a tempo that drifts, as a recorded performance does).

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <variant>

namespace tarvel::rhythm {

// A validated clock; build it with new_beat_clock. Mapped borrows its table, which must outlive
// the clock.
struct BeatClock {
    // A constant tempo; beat 0 falls at `offset` seconds.
    struct Uniform {
        double tempo = 120.0;  // beats per minute, finite and above 0
        double offset = 0.0;   // seconds

        bool operator==(const Uniform&) const = default;
    };

    // Entry i is the time of beat i in seconds: 2..=131072 finite entries, strictly increasing.
    struct Mapped {
        std::span<const float> beat_times;
    };

    std::variant<Uniform, Mapped> timing;
};

enum class BeatClockError : std::uint8_t {
    InvalidDefinition,
    NonFiniteInput,
    NonFiniteResult,
};

[[nodiscard]] std::string to_string(const BeatClockError& error);

// A uniform clock: the tempo must be finite and above 0 (-0 fails), the offset finite.
[[nodiscard]] std::expected<BeatClock, BeatClockError> new_beat_clock(float tempo, float offset);

// A mapped clock over `beat_times` (borrowed): 2..=131072 finite entries, strictly increasing,
// with finite differences between neighbours.
[[nodiscard]] std::expected<BeatClock, BeatClockError> new_beat_clock(std::span<const float> beat_times);

// The fractional beat at `seconds`; a mapped clock extrapolates along its first or last interval.
[[nodiscard]] std::expected<double, BeatClockError> beat_at_seconds(const BeatClock& clock, float seconds);

// The time in seconds of fractional `beat`, which must come out as a finite 32-bit float.
[[nodiscard]] std::expected<float, BeatClockError> seconds_at_beat(const BeatClock& clock, double beat);

}  // namespace tarvel::rhythm
