#pragma once
// Turning the bytes of one SF2 file into the shared, read-only bank: admission checks first, then
// our reader, then the check that something in it can sound.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>

#include "synth-core/error/synth_error.hpp"
#include "synth-core/soundfont/file/soundfont_bank.hpp"

namespace tarvel::synth {

// The bytes are only borrowed; the bank owns copies of everything it keeps.
[[nodiscard]] std::expected<std::shared_ptr<const SoundFontBank>, SynthError> load_soundfont_bank(
    std::span<const std::uint8_t> bytes);

// The same for a file whose sample points are already decoded into `points`, their own bytes in
// the file (`points` bytes from `sample_offset`) left unread: on success the points move into the
// bank, their buffer unchanged, instead of being copied; on failure they stay with the caller.
// Nullopt where those bytes are not exactly the file's sample chunk: then the whole file must be
// loaded the ordinary way, which gives the same bank or the same error.
[[nodiscard]] std::optional<std::expected<std::shared_ptr<const SoundFontBank>, SynthError>>
load_soundfont_bank_around_samples(std::span<const std::uint8_t> bytes, std::size_t sample_offset,
                                   SamplePoints& points);

}  // namespace tarvel::synth
