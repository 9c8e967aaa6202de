#include "player-core/library/packed/recordings_bank.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <bit>
#include <mutex>

#include "base-core/embedded.hpp"
#include "player-core/library/packed/embedded_drum_bank.hpp"
#include "player-core/library/packed/packed_soundfont.hpp"
#include "synth-core/soundfont/file/load_bank.hpp"

namespace tarvel::player {
namespace {

const std::array<RecordingsBankRow, sound_bank_kind_count>& expected_banks() {
    static const std::array<RecordingsBankRow, sound_bank_kind_count> rows{{
        {SoundBankKind::Bass, 0, 3, std::nullopt, 0, {}, {}, {}},
        {SoundBankKind::Drums, 128, 4, std::nullopt, generated::drum_bank_total_size,
         generated::drum_bank_container_sha256, generated::drum_bank_soundfont_sha256, embedded_drum_container()},
        {SoundBankKind::Guitar, 0, 12, 0, 0, {}, {}, {}},
    }};
    return rows;
}

bool has_recording(const synth::SoundFontBank& bank, std::int32_t bank_number, std::uint32_t preset) {
    return std::ranges::any_of(bank.presets, [&](const synth::SoundFontPreset& p) {
        return std::int32_t{p.bank} == bank_number && std::int32_t{p.preset} == static_cast<std::int32_t>(preset);
    });
}

// Unpacks and parses the SF2. Its digest is worked out beside the parsing, and its verdict still
// comes first. The SF2 bytes live only while they are parsed.
std::expected<SharedSoundFontBank, std::string> load_soundfont(const RecordingsBankRow& row,
                                                               std::span<const std::uint8_t> container) {
    const auto parsed_or_text = [](std::expected<SharedSoundFontBank, synth::SynthError> parsed)
        -> std::expected<SharedSoundFontBank, std::string> {
        if (!parsed) return std::unexpected(synth::display(parsed.error()));
        return std::move(*parsed);
    };
    if constexpr (std::endian::native == std::endian::little) {
        // The points are decoded straight into the buffer the bank keeps (the SF2 stores them
        // little-endian, as they lie in memory here), with the SF2's digest following the
        // decoding, and parsing moves them into the bank: the one buffer the digest reads too, so
        // it must live until the verdict.
        auto soundfont = reconstruct_soundfont_around_samples(container, row.container_sha256, row.expected_total_size,
                                                              row.soundfont_sha256);
        if (!soundfont) return std::unexpected(soundfont.error());
        auto parsed =
            synth::load_soundfont_bank_around_samples(soundfont->file, soundfont->sample_offset, soundfont->points);
        if (!parsed) {  // a layout only the whole file's reading handles, with its own texts
            soundfont->fill_file();
            parsed = synth::load_soundfont_bank(soundfont->file);
        }
        if (!soundfont->digest->matches()) return std::unexpected(std::string(reconstructed_digest_text));
        return parsed_or_text(std::move(*parsed));
    } else {
        auto soundfont = reconstruct_soundfont(container, row.container_sha256, row.expected_total_size);
        if (!soundfont) return std::unexpected(soundfont.error());
        DigestCheck digest(*soundfont, row.soundfont_sha256);
        auto parsed = synth::load_soundfont_bank(*soundfont);
        if (!digest.matches()) return std::unexpected(std::string(reconstructed_digest_text));
        return parsed_or_text(std::move(parsed));
    }
}

struct BankCell {
    std::once_flag once;
    std::optional<std::expected<SharedSoundFontBank, std::string>> value;
};

}  // namespace

const RecordingsBankRow& recordings_bank_row(SoundBankKind kind) {
    return expected_banks()[static_cast<std::size_t>(kind)];
}

std::expected<SharedSoundFontBank, std::string> load_recordings_bank(const RecordingsBankRow& row,
                                                                     std::span<const std::uint8_t> container) {
    if (row.kind == SoundBankKind::Guitar && row.expected_packed_size && container.size() != *row.expected_packed_size)
        return std::unexpected("The offline guitar bank failed its packed size/integrity check.");
    auto bank = load_soundfont(row, container);
    if (!bank) return std::unexpected(bank.error());
    for (std::uint32_t n = 0; n < row.recordings; ++n)
        if (!has_recording(**bank, row.bank_number, n))
            return std::unexpected(fmt::format("A required recording is missing from the {} bank", display(row.kind)));
    return bank;
}

std::expected<SharedSoundFontBank, std::string> load_recordings_bank(SoundBankKind kind,
                                                                     std::span<const std::uint8_t> container) {
    return load_recordings_bank(recordings_bank_row(kind), container);
}

std::expected<SharedSoundFontBank, std::string> init_sound_bank(SoundBankKind kind) {
    if (kind != SoundBankKind::Drums)
        return std::unexpected(fmt::format("Recordings unavailable for {}", display(kind)));
    const std::span<const std::uint8_t> container = recordings_bank_row(kind).embedded;
    auto bank = load_recordings_bank(kind, container);
    // The bank now holds its samples in memory of its own and the container is not read again; its
    // megabytes of compressed pages need not stay resident beside them.
    base::release_embedded_pages(container);
    return bank;
}

std::expected<SharedSoundFontBank, std::string> sound_bank(SoundBankKind kind) {
    static std::array<BankCell, sound_bank_kind_count> cells;
    BankCell& cell = cells[static_cast<std::size_t>(kind)];
    std::call_once(cell.once, [&] { cell.value = init_sound_bank(kind); });
    return *cell.value;
}

}  // namespace tarvel::player
