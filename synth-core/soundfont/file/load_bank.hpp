#pragma once
// Turning the bytes of one SF2 file into the shared, read-only bank: admission checks first, then
// our reader, then the check that something in it can sound.

#include <cstdint>
#include <expected>
#include <memory>
#include <span>

#include "synth-core/error/synth_error.hpp"
#include "synth-core/soundfont/file/soundfont_bank.hpp"

namespace tarvel::synth {

// The bytes are only borrowed; the bank owns copies of everything it keeps.
[[nodiscard]] std::expected<std::shared_ptr<const SoundFontBank>, SynthError> load_soundfont_bank(
    std::span<const std::uint8_t> bytes);

}  // namespace tarvel::synth
