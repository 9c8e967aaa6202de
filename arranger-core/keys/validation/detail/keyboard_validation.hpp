#pragma once
// The checks a stored keyboard must pass before anyone plays it: a section's grips and notes
// against its written harmony, and any performance for two-hand playability.

#include <cstdint>
#include <expected>
#include <string>

#include "arranger-core/keys/keyboard_part.hpp"

namespace tarvel::arranger {

// Every grip is a candidate of its symbol, every note lies inside its chord on a key of its grip,
// every rest has its silence, and nothing is left unbound; else the first failure's text.
[[nodiscard]] std::expected<void, std::string> validate_keyboard_chords(const SectionKeyboard& section);

// Keys 21..=108, sorted notes, pedal spans clear of silences, no note across a silence, no key
// struck twice while it sounds, and per hand at most five keys within an octave.
[[nodiscard]] std::expected<void, std::string> validate_keyboard_notes(const KeyboardPerformance& performance,
                                                                       std::uint64_t length);

}  // namespace tarvel::arranger
