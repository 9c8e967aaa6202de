#pragma once
// Turns the voiced chords of one section into a comping performance: onsets on the section's beat
// grid, whole grips, top pairs or single keys at each onset, every key's start, end, velocity and
// hand, the pedal spans, and the rests as hard silences. All variation comes from the seed.

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "arranger-core/keys/comping_settings.hpp"
#include "arranger-core/keys/keyboard_part.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The seeded draw of the keyboard: the SplitMix64 finaliser of (rotl(position, 25) ^ seed) plus the
// chord index times the golden gamma, low 32 bits. Positions are bar numbers or onset ticks.
[[nodiscard]] std::uint32_t keyboard_draw(std::uint64_t position, std::uint64_t seed, std::uint64_t chord_index);

// Candidates a section may examine before the phrasing gives up.
inline constexpr std::uint64_t keyboard_candidate_budget = 262143;

// The section's comping performance, or the first failure's text.
[[nodiscard]] std::expected<KeyboardPerformance, std::string> phrase_keyboard_part(
    const sequencer::Song& section, std::span<const KeyboardChord> chords, const KeyboardCompingSettings& settings);

}  // namespace tarvel::arranger
