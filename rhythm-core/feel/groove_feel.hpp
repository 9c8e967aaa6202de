#pragma once
// The groove feel moves straight subdivision positions to their swung places: exactly in integer
// ticks (so swung notes land on the same tick on every machine) or in fractional beats where a
// generator already works in fractional positions.

#include <cstdint>
#include <expected>
#include <string>

namespace tarvel::rhythm {

enum class GrooveKind : std::uint32_t {
    Straight = 0,
    Swing = 1,
    Triplet = 2,
};

// How the long and short note of each pair of subdivisions share the pair: the first note takes
// r / (1 + r) of it, r being 1 for Straight, 2 for Triplet and `ratio` for Swing.
struct GrooveFeel {
    GrooveKind kind = GrooveKind::Straight;
    float ratio = 1.0f;  // read by Swing only; finite and within 1..=3

    bool operator==(const GrooveFeel&) const = default;
};

// The written meter a position is swung in; one denominator beat is one swing unit.
struct Meter {
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;

    bool operator==(const Meter&) const = default;
};

enum class GrooveError : std::uint8_t {
    SwingRatio = 0,
    TickResolution = 1,
    BeatPosition = 2,
    Meter = 3,
};

// The fixed English text of a groove error, e.g. "swing ratio must be finite and in 1..=3".
[[nodiscard]] std::string to_string(const GrooveError& error);

// The name the composer's callers know the display by; the same text as to_string.
[[nodiscard]] std::string format_groove_error(GrooveError error);

// Which way a fractional position is mapped.
enum class SwingDirection : std::uint8_t {
    StraightToSwung,
    SwungToStraight,
};

// The swung place of a straight tick, swinging inside each denominator beat of the meter; compound
// meters (3/8, 6/8, 12/8, 6/16, ...) are never swung and return the tick unchanged.
[[nodiscard]] std::expected<std::uint64_t, GrooveError> swing_tick(const GrooveFeel& feel, std::uint64_t tick,
                                                                   std::uint64_t ticks_per_quarter, Meter meter);

// The swung place of a straight offset, with `unit` ticks as the swing unit; the whole units before
// the offset are kept and the result saturates at the largest 64-bit value.
[[nodiscard]] std::expected<std::uint64_t, GrooveError> swing_offset_in_unit(const GrooveFeel& feel,
                                                                             std::uint64_t offset, std::uint64_t unit);

// A fractional position in quarter notes mapped between straight and swung time within its bar;
// compound meters return it unchanged.
[[nodiscard]] std::expected<double, GrooveError> swing_beat_position(const GrooveFeel& feel, double position,
                                                                     Meter meter, SwingDirection direction);

}  // namespace tarvel::rhythm
