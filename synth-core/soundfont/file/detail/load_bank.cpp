/*
 * Turns the bytes of a SoundFont file into a shared, immutable bank, or into an error saying why
 * not. Both entry points run the same stages in order: cheap admission checks, the record reader,
 * then a test that there is something to play. They differ in where the sample points come from:
 * the file itself, or a buffer the caller already filled. In the second case the buffer is taken
 * over only once nothing can fail on the input any more.
 */
#include "synth-core/soundfont/file/load_bank.hpp"

#include <cstring>
#include <optional>
#include <string_view>

#include "synth-core/soundfont/file/soundfont_reader.hpp"

namespace tarvel::synth {
namespace {

constexpr std::size_t smallest_bank = 12;
constexpr std::size_t largest_bank = std::size_t{64} << 20;

// Assembles the little-endian size field byte by byte, whatever the host's byte order. Needs at
// least 8 bytes, which the length check in `refused` ensures.
std::uint32_t riff_size(std::span<const std::uint8_t> bytes) {
    return static_cast<std::uint32_t>(bytes[4]) | (static_cast<std::uint32_t>(bytes[5]) << 8) |
           (static_cast<std::uint32_t>(bytes[6]) << 16) | (static_cast<std::uint32_t>(bytes[7]) << 24);
}

// The checks before reading: size, signature, RIFF size.
std::optional<SynthError> refused(std::span<const std::uint8_t> bytes) {
    using synth_error::InvalidInput;
    // Must come first: the comparisons below read bytes 0 to 11 without looking at the length.
    if (bytes.size() < smallest_bank || bytes.size() > largest_bank)
        return InvalidInput{"SoundFont bank must contain 12 bytes to 64 MiB"};
    if (std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "sfbk", 4) != 0)
        return InvalidInput{"SoundFont bank must be an uncompressed SF2 RIFF bank"};
    // The RIFF size leaves out the 8 bytes of id and size, so a bare 12-byte header states 4. The
    // sum is 64 bits wide because a size near the 32-bit maximum would otherwise wrap to a small
    // number.
    if (std::uint64_t{riff_size(bytes)} + 8 != bytes.size())
        return InvalidInput{"SoundFont RIFF size does not match the supplied asset"};
    return std::nullopt;
}

std::expected<SoundFontBank, SynthError> read_or_decode_error(std::expected<SoundFontBank, std::string> records) {
    if (!records) return std::unexpected(synth_error::DecodeError{"SoundFont: " + records.error()});
    return std::move(*records);
}

bool unplayable(const SoundFontBank& records, std::size_t points) { return records.presets.empty() || points == 0; }

constexpr std::string_view unplayable_text = "SoundFont bank has no playable presets or samples";

std::expected<std::shared_ptr<const SoundFontBank>, SynthError> load_around(std::span<const std::uint8_t> bytes,
                                                                            SamplePoints& points) {
    if (auto refusal = refused(bytes)) return std::unexpected(std::move(*refusal));
    auto records = read_or_decode_error(read_soundfont_records_around_samples(bytes));
    if (!records) return std::unexpected(records.error());
    // The reader left the records' own samples empty on this path, so the caller's points are
    // counted instead.
    if (unplayable(*records, points.size()))
        return std::unexpected(synth_error::InvalidInput{std::string(unplayable_text)});
    // Moved only after the last check, so a refused bank leaves the points with the caller.
    records->samples = std::move(points);
    return std::make_shared<const SoundFontBank>(std::move(*records));
}

}  // namespace

std::expected<std::shared_ptr<const SoundFontBank>, SynthError> load_soundfont_bank(
    std::span<const std::uint8_t> bytes) {
    if (auto refusal = refused(bytes)) return std::unexpected(std::move(*refusal));
    auto records = read_or_decode_error(read_soundfont_records(bytes));
    if (!records) return std::unexpected(records.error());
    if (unplayable(*records, records->samples.size()))
        return std::unexpected(synth_error::InvalidInput{std::string(unplayable_text)});
    return std::make_shared<const SoundFontBank>(std::move(*records));
}

// An empty optional means the points do not match a sample chunk at that offset, which says
// nothing about whether the bank is good. Once the place matches, the inner result carries the
// bank or the error.
std::optional<std::expected<std::shared_ptr<const SoundFontBank>, SynthError>> load_soundfont_bank_around_samples(
    std::span<const std::uint8_t> bytes, std::size_t sample_offset, SamplePoints& points) {
    // The admission checks read only the first 12 bytes and the length.
    if (sample_offset < smallest_bank ||
        !soundfont_samples_lie_at(bytes, sample_offset, points.size() * sizeof(std::int16_t)))
        return std::nullopt;
    return load_around(bytes, points);
}

}  // namespace tarvel::synth
