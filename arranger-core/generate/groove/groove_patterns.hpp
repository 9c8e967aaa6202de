#pragma once
// The stroke tables of the engine drum programs: which strokes each program plays on a sixteenth
// (or triplet) grid step and on a cymbal subdivision step. A stroke is packed into one 64-bit code
// so that a pattern row reads as a short list of numbers.

#include <bit>
#include <cstdint>
#include <optional>
#include <vector>

#include "arranger-core/records/drum_hit.hpp"

namespace tarvel::arranger {

// One stroke of a pattern table. From the low byte up: velocity factor (32-bit float), kind, lane,
// articulation (0 plain, 1 ghost, 2 accent), accent flag. A top byte of 2 marks "no stroke" and ends
// a code list.
using StrokeCode = std::uint64_t;

inline constexpr StrokeCode no_stroke_code = StrokeCode{2} << 56;

// Packs one stroke.
[[nodiscard]] constexpr StrokeCode make_stroke_code(float velocity, DrumKind kind, std::uint8_t lane,
                                                    std::uint8_t articulation, std::uint8_t accent) {
    return StrokeCode{std::bit_cast<std::uint32_t>(velocity)} | (StrokeCode{static_cast<std::uint8_t>(kind)} << 32) |
           (StrokeCode{lane} << 40) | (StrokeCode{articulation} << 48) | (StrokeCode{accent} << 56);
}

// The fields of a code.
[[nodiscard]] constexpr float stroke_velocity(StrokeCode code) {
    return std::bit_cast<float>(static_cast<std::uint32_t>(code));
}
[[nodiscard]] constexpr DrumKind stroke_kind(StrokeCode code) {
    return static_cast<DrumKind>(static_cast<std::uint8_t>(code >> 32));
}
[[nodiscard]] constexpr std::uint8_t stroke_lane(StrokeCode code) { return static_cast<std::uint8_t>(code >> 40); }
[[nodiscard]] constexpr std::uint8_t stroke_articulation(StrokeCode code) {
    return static_cast<std::uint8_t>(code >> 48);
}
[[nodiscard]] constexpr std::uint8_t stroke_accent(StrokeCode code) { return static_cast<std::uint8_t>(code >> 56); }
[[nodiscard]] constexpr bool is_no_stroke(StrokeCode code) { return stroke_accent(code) == 2; }

// The grid codes of program 0..=8 at grid index `grid` (program 3 steps through triplets, the others
// through sixteenths). Program 6 grows over its phrase: use build_program_strokes for it.
[[nodiscard]] std::vector<StrokeCode> program_grid_strokes(std::uint8_t program, std::uint64_t grid,
                                                           std::uint64_t phrase_length, std::uint8_t role);

// Program 6's codes at `sixteenth` (0..=15): hats open and toms join in the last part of a phrase.
[[nodiscard]] std::vector<StrokeCode> build_program_strokes(std::uint64_t sixteenth, std::uint64_t phrase_position,
                                                            std::uint64_t phrase_length, std::uint8_t role);

// The time-keeping cymbal of one subdivision step, or none (program 8 never has one).
[[nodiscard]] std::optional<StrokeCode> program_cymbal_stroke(std::uint8_t program, std::uint64_t subdivision_index,
                                                              std::uint64_t grid, std::uint64_t phrase_position,
                                                              std::uint64_t phrase_length, std::uint8_t role);

}  // namespace tarvel::arranger
