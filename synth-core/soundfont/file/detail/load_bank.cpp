#include "synth-core/soundfont/file/load_bank.hpp"

#include <cstring>

#include "synth-core/soundfont/file/soundfont_reader.hpp"

namespace tarvel::synth {
namespace {

constexpr std::size_t smallest_bank = 12;
constexpr std::size_t largest_bank = std::size_t{64} << 20;

std::uint32_t riff_size(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(bytes[4]) | (static_cast<std::uint32_t>(bytes[5]) << 8) |
           (static_cast<std::uint32_t>(bytes[6]) << 16) | (static_cast<std::uint32_t>(bytes[7]) << 24);
}

}  // namespace

std::expected<std::shared_ptr<const SoundFontBank>, SynthError> load_soundfont_bank(
    std::span<const std::uint8_t> bytes) {
    using synth_error::InvalidInput;
    if (bytes.size() < smallest_bank || bytes.size() > largest_bank)
        return std::unexpected(InvalidInput{"SoundFont bank must contain 12 bytes to 64 MiB"});
    if (std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "sfbk", 4) != 0)
        return std::unexpected(InvalidInput{"SoundFont bank must be an uncompressed SF2 RIFF bank"});
    if (std::uint64_t{riff_size(bytes)} + 8 != bytes.size())
        return std::unexpected(InvalidInput{"SoundFont RIFF size does not match the supplied asset"});
    auto records = read_soundfont_records(bytes);
    if (!records) return std::unexpected(synth_error::DecodeError{"SoundFont: " + records.error()});
    if (records->presets.empty() || records->samples.empty())
        return std::unexpected(InvalidInput{"SoundFont bank has no playable presets or samples"});
    return std::make_shared<const SoundFontBank>(std::move(*records));
}

}  // namespace tarvel::synth
