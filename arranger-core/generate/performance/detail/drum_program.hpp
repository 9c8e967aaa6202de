#pragma once
// The ten drum programs of the family and compatibility styles. A style's `styleCodeB` picks one;
// the groove clocking plays its patterns, the fills take its fill share, and every drum velocity and
// length of the part is shaped by the program's shortening depth and accent contrast.

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tarvel::arranger {

// One drum program. The fill share scales every fill stroke; the remaining columns seed the groove
// clocking's program state (the drum generator later replaces tempo, swing and subdivision by the
// song's and the style's, so only the fill share and the ghost level reach the sound unchanged).
struct DrumProgram {
    std::uint8_t program = 0;  // the styleCodeB value that selects the row
    std::string_view id;
    std::string_view display_name;
    float fill_share = 0.76f;
    std::optional<float> preferred_tempo;  // BPM
    std::uint32_t count = 32;              // bars of the program's phrase
    float swing = 0.0f;                    // 0..=0.45
    std::uint8_t subdivision = 1;          // subdivision steps per beat
    float ghost_level = 0.0f;              // 0..=1, how loud ghost strokes sound

    bool operator==(const DrumProgram&) const = default;
};

inline constexpr std::array<DrumProgram, 10> drum_programs{{
    // program, id, display name, fill share, preferred tempo, count, swing, subdivision, ghost level
    {0, "neutral", "Neutral Drums", 0.76f, 100.0f, 32, 0.0f, 4, 0.30f},
    {1, "rock_backbeat", "Rock Backbeat", 0.92f, 120.0f, 32, 0.0f, 4, 0.30f},
    {2, "funk_ghost_pocket", "Funk Ghost Pocket", 0.88f, 98.0f, 32, 0.08f, 4, 0.55f},
    {3, "jazz_ride_swing", "Jazz Ride Swing", 0.74f, 140.0f, 32, 0.30f, 3, 0.45f},
    {4, "metal_double_kick", "Metal Double Kick", 1.05f, 160.0f, 32, 0.0f, 4, 0.25f},
    {5, "pop_four_on_floor", "Pop Four-on-the-Floor", 0.84f, 118.0f, 32, 0.0f, 4, 0.25f},
    {6, "post_rock_build", "Post-Rock Build", 0.78f, 110.0f, 32, 0.0f, 4, 0.30f},
    {7, "punk_d_beat", "Punk D-Beat", 0.96f, 180.0f, 32, 0.0f, 4, 0.20f},
    {8, "country_train", "Country Train", 0.82f, 120.0f, 32, 0.0f, 4, 0.50f},
    {9, "jazz_swing", "Jazz Swing Combo", 0.84f, 150.0f, 32, 0.33f, 2, 0.45f},
}};

// The row whose program number is `program`; none outside 0..=9.
[[nodiscard]] constexpr std::optional<DrumProgram> find_drum_program(std::uint8_t program) {
    for (const DrumProgram& row : drum_programs) {
        if (row.program == program) return row;
    }
    return std::nullopt;
}

// How a program shapes finished strokes: S shortens notes at low intensity, K spreads accented
// and plain strokes apart as intensity moves away from the middle.
struct DrumProgramShaping {
    float shortening_depth = 0.16f;  // S
    float accent_contrast = 0.20f;   // K

    bool operator==(const DrumProgramShaping&) const = default;
};

inline constexpr DrumProgramShaping default_drum_program_shaping{0.16f, 0.20f};

// S and K of programs 1..=9, indexed by program - 1.
inline constexpr std::array<DrumProgramShaping, 9> drum_program_shapings{{
    {0.18f, 0.24f},  // 1 rock_backbeat
    {0.18f, 0.32f},  // 2 funk_ghost_pocket
    {0.10f, 0.20f},  // 3 jazz_ride_swing
    {0.16f, 0.22f},  // 4 metal_double_kick
    {0.12f, 0.18f},  // 5 pop_four_on_floor
    {0.16f, 0.20f},  // 6 post_rock_build
    {0.18f, 0.24f},  // 7 punk_d_beat
    {0.12f, 0.22f},  // 8 country_train
    {0.10f, 0.20f},  // 9 jazz_swing
}};

// S and K of a program; program 0 and any unknown value take the defaults.
[[nodiscard]] constexpr DrumProgramShaping drum_program_shaping(std::uint8_t program) {
    if (program >= 1 && program <= drum_program_shapings.size()) return drum_program_shapings[program - 1];
    return default_drum_program_shaping;
}

// The fill share of a program; 0.76 (the neutral program's) for an unknown value.
[[nodiscard]] constexpr float drum_program_fill_share(std::uint8_t program) {
    const auto row = find_drum_program(program);
    return row ? row->fill_share : 0.76f;
}

}  // namespace tarvel::arranger
