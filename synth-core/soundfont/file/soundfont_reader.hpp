#pragma once
// Our SoundFont 2.01 reader and writer: RIFF form "sfbk" with the INFO, "sdta" and "pdta" lists,
// every hydra record checked for size, order and reference before it is kept.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "synth-core/soundfont/file/soundfont_bank.hpp"

namespace tarvel::synth {

// Reads the records of a whole SF2 file. The error is the reader's own message (no prefix).
[[nodiscard]] std::expected<SoundFontBank, std::string> read_soundfont_records(std::span<const std::uint8_t> bytes);

// Writes the bank as an SF2 file: INFO texts padded to even lengths, terminal records added.
[[nodiscard]] std::vector<std::uint8_t> write_soundfont_records(const SoundFontBank& bank);

}  // namespace tarvel::synth
