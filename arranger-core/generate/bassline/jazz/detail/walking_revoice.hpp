#pragma once
// Re-voicing of an existing walking line: every pitch is chosen again at once, by dynamic
// programming, so that the line moves smoothly, stays inside its allowed pitch classes and resolves
// each approach note by a step.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "arranger-core/style/id_and_errors/bass_line_error.hpp"

namespace tarvel::arranger {

// New pitches for `pitches` (each below 128) within [lowest, highest] (at most 36 semitones wide).
// `masks` holds each note's allowed pitch classes (bit c = class c, 1..=4095); an approach note may
// take any pitch but must move by 1 or 2 semitones into the next. All three lists have one entry per
// note, at most 65,536. Every failure, invalid input included, is "no bass position found".
[[nodiscard]] std::expected<std::vector<std::uint8_t>, BassLineError> revoice_walking_line(
    std::span<const std::uint8_t> pitches, std::span<const std::uint16_t> masks,
    std::span<const std::uint8_t> approach_flags, std::uint8_t lowest, std::uint8_t highest);

}  // namespace tarvel::arranger
