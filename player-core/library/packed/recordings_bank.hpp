#pragma once
// The recorded banks the part instruments play, one shared bank per kind for the whole process:
// the expected-bank table (what each kind must hold, and the integrity constants the build computed
// for its data) and the once-only cells that unpack, parse and keep the bank or its error text.

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "player-core/library/packed/sound_bank_kind.hpp"
#include "synth-core/soundfont/file/soundfont_bank.hpp"

namespace tarvel::player {

using SharedSoundFontBank = std::shared_ptr<const synth::SoundFontBank>;

// One row of the expected-bank table.
struct RecordingsBankRow {
    SoundBankKind kind;
    std::int32_t bank_number;                           // SF2 bank of the recordings
    std::uint32_t recordings;                           // presets 0 .. recordings - 1 must exist
    std::optional<std::uint32_t> expected_packed_size;  // compared only where present
    std::uint32_t expected_total_size;                  // of the reconstructed SF2
    std::string_view container_sha256;
    std::string_view soundfont_sha256;
    std::span<const std::uint8_t> embedded;  // empty: no data ships for the kind
};

// The table row of a kind.
[[nodiscard]] const RecordingsBankRow& recordings_bank_row(SoundBankKind kind);

// Container to shared bank by the row's rules: packed size (where compared), unpacking, parsing,
// presence of every recording. Tests pass rows of their own for the fixture.
[[nodiscard]] std::expected<SharedSoundFontBank, std::string> load_recordings_bank(
    const RecordingsBankRow& row, std::span<const std::uint8_t> container);

// The same with the kind's own table row.
[[nodiscard]] std::expected<SharedSoundFontBank, std::string> load_recordings_bank(
    SoundBankKind kind, std::span<const std::uint8_t> container);

// What a kind's cell is initialised with: the embedded bank loaded, or the unavailable text.
[[nodiscard]] std::expected<SharedSoundFontBank, std::string> init_sound_bank(SoundBankKind kind);

// The kind's process-wide bank (the caller takes its own reference) or the cell's error text. The
// first call initialises the cell, concurrent first callers wait for it, and an error is kept and
// returned again, never retried.
[[nodiscard]] std::expected<SharedSoundFontBank, std::string> sound_bank(SoundBankKind kind);

}  // namespace tarvel::player
