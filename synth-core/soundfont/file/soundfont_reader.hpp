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

// Whether the `sample_bytes` bytes from `sample_offset` on are exactly the body of the file's
// 'smpl' chunk, found by reading only the bytes before them.
[[nodiscard]] bool soundfont_samples_lie_at(std::span<const std::uint8_t> bytes, std::size_t sample_offset,
                                            std::size_t sample_bytes);

// Reads the records of a whole SF2 file whose sample points, where `soundfont_samples_lie_at`
// says, are held elsewhere: those bytes are not read (they may be unwritten), and the bank comes
// back without points, for the caller to give it the points it holds. Other bytes are read as
// `read_soundfont_records` reads them, with the same texts.
[[nodiscard]] std::expected<SoundFontBank, std::string> read_soundfont_records_around_samples(
    std::span<const std::uint8_t> bytes);

// Writes the bank as an SF2 file: INFO texts padded to even lengths, terminal records added.
[[nodiscard]] std::vector<std::uint8_t> write_soundfont_records(const SoundFontBank& bank);

}  // namespace tarvel::synth
