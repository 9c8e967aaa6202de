#pragma once
// The drummer a part must be playable by: two hands and two feet, the kit's layout, and the
// declared limits (recoveries, hand travel between pieces, hi-hat pedal rules, choke hold, the
// ghost-velocity ceiling and the work budget of one solve).

#include <array>
#include <cstdint>

namespace tarvel::arranger {

// A limb of the drummer. Hands are 0 and 1, feet 2 and 3.
enum class Limb : std::uint8_t { LeftHand = 0, RightHand = 1, LeftFoot = 2, RightFoot = 3 };

// Hands strike kit pieces; feet work pedals.
[[nodiscard]] constexpr bool is_hand(Limb limb) { return limb == Limb::LeftHand || limb == Limb::RightHand; }

// The seven targets of a hand, in layout order.
enum class KitPiece : std::uint8_t { HiHat = 0, Snare, HighTom, MidTom, LowTom, Ride, Crash };

inline constexpr std::size_t kit_piece_count = 7;

// The two pedals a foot can work.
enum class Pedal : std::uint8_t { HiHat = 0, Kick = 1 };

// Where a kit piece stands, in layout units.
struct KitCoordinate {
    std::int16_t x = 0;
    std::int16_t y = 0;

    bool operator==(const KitCoordinate&) const = default;
};

// Where each piece stands, indexed by KitPiece.
using KitLayout = std::array<KitCoordinate, kit_piece_count>;

// The standard layout, indexed by KitPiece.
inline constexpr KitLayout default_kit_layout = {{
    // x, y
    {0, 1},  // HiHat
    {1, 0},  // Snare
    {1, 1},  // HighTom
    {2, 1},  // MidTom
    {3, 0},  // LowTom
    {3, 2},  // Ride
    {2, 3},  // Crash
}};

// Milliseconds a hand needs to move between pieces: row = piece left, column = piece reached.
using TravelMatrix = std::array<std::array<std::uint16_t, kit_piece_count>, kit_piece_count>;

// The drummer's declared limits; all times in milliseconds.
struct DrummerSetup {
    std::uint64_t work_budget = 4'000'000;  // steps one solve or verify may spend
    std::uint16_t hand_recovery_ms = 55;    // start to start for one hand, on top of its travel
    std::uint16_t foot_recovery_ms = 70;    // after a foot stroke, on top of a pedal switch
    TravelMatrix travel_ms{};
    std::uint16_t pedal_switch_ms = 35;        // one foot between the hi-hat and the kick pedal
    std::uint16_t hihat_lead_ms = 20;          // the hi-hat is in its state this long before a hit
    std::uint16_t hihat_hold_ms = 20;          // and stays in it this long after
    std::uint16_t choke_hold_ms = 50;          // a choking hand stays on the cymbal
    std::uint8_t ghost_velocity_ceiling = 64;  // only hits at or below this may be optional
    bool double_pedal = false;                 // the left foot may play the kick too
    bool hihat_without_pedal = false;          // no foot works the hi-hat

    bool operator==(const DrummerSetup&) const = default;
};

// Bounds of the setup's fields (inclusive).
inline constexpr std::uint64_t max_drum_work_budget = 64'000'000;
inline constexpr std::uint16_t max_drum_travel_ms = 500;

// The setup with every default, its travel matrix taken from the standard layout.
[[nodiscard]] DrummerSetup default_drummer_setup();

// 12 ms per layout unit of Manhattan distance between two pieces. A piece index above 6 is an
// invariant failure.
[[nodiscard]] std::uint16_t drum_travel_cost(const KitLayout& layout, std::size_t from, std::size_t to);

// The costs from `from` to pieces 0..=6.
[[nodiscard]] std::array<std::uint16_t, kit_piece_count> drum_travel_row(const KitLayout& layout, std::size_t from);

}  // namespace tarvel::arranger
