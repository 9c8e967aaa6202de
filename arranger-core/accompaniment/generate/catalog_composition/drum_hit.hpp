#pragma once
// One stroke of a drum part, as the drum generators write it, the playability solvers prove it and
// the score plays it. Header-only so that every layer can hold drum parts without linking the
// generator.

#include <cstdint>
#include <optional>
#include <string>

namespace tarvel::arranger {

// The drum a stroke sounds. Kick and pedal hi-hat are played by the feet, all others by the hands.
// Stored as a byte: values outside the kit can reach the solvers and are judged there.
enum class DrumKind : std::uint8_t {
    Kick = 0,
    Snare = 1,
    ClosedHiHat = 2,
    OpenHiHat = 3,
    PedalHiHat = 4,
    Ride = 5,
    Crash = 6,
    LowTom = 7,
    MidTom = 8,
    HighTom = 9,
};

// How a stroke is played (the `articulation` byte of a hit).
namespace drum_articulation {
inline constexpr std::uint8_t plain = 0;
inline constexpr std::uint8_t ghost = 1;
inline constexpr std::uint8_t accent = 2;
inline constexpr std::uint8_t side_stick = 3;      // on the snare
inline constexpr std::uint8_t side_stick_alt = 4;  // on the snare
inline constexpr std::uint8_t ride_bell = 5;       // on the ride
// A hand grabs a cymbal to stop it; the limb solver accepts it on ride and crash only.
inline constexpr std::uint8_t choke = 6;
}  // namespace drum_articulation

// One stroke of a drum part. A part keeps its hits in part order: by start, then kind, stable
// otherwise.
struct DrumHit {
    std::optional<std::string> chord_id;    // the chord event whose span holds the start
    std::optional<std::string> section_id;  // the section whose span holds the start
    std::uint64_t start = 0;                // tick
    std::uint64_t duration = 1;             // ticks, at least 1
    std::uint8_t accent = 0;                // 1 for an accented (primary) stroke
    std::uint8_t fill = 0;                  // 1 for a fill stroke
    std::uint8_t articulation = drum_articulation::plain;
    DrumKind kind = DrumKind::Kick;
    std::uint8_t level = 10;      // the holding section's level byte (10 when none)
    std::uint8_t velocity = 100;  // 1..=127

    bool operator==(const DrumHit&) const = default;
};

}  // namespace tarvel::arranger
