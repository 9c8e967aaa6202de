#pragma once
// The drums of the kit and the ways a stroke is played: the vocabulary that the composer writes,
// the playability solvers judge and the General MIDI mapping plays, kept below all of them.

#include <cstdint>

namespace tarvel::sequencer {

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

}  // namespace tarvel::sequencer
