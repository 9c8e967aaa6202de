#pragma once
// The packed sound bank container "MSF2FL01": an SF2 file whose sample points travel as one FLAC
// track and whose remaining bytes (RIFF structure, INFO, hydra records) as one zlib stream.
//
//   offset  width  field
//   0       8      magic "MSF2FL01"
//   8       4      total size of the reconstructed SF2 (at most 64 MiB)
//   12      4      sample offset: where the sample points start inside the SF2
//   16      4      sample bytes (even, not zero)
//   20      4      metadata length
//   24      ...    zlib metadata, then the FLAC track to the end
//
// Every failure is a plain text that travels unchanged to whoever asked for the bank.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "synth-core/soundfont/file/soundfont_bank.hpp"

namespace tarvel::player {

inline constexpr std::size_t packed_header_size = 24;
inline constexpr std::size_t largest_packed_soundfont = std::size_t{64} << 20;

inline constexpr std::string_view reconstructed_digest_text = "Reconstructed SoundFont checksum differs.";

// Container to SF2 bytes, checked against the expected digests and size, checks in a fixed order.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> unpack_soundfont(
    std::span<const std::uint8_t> container, std::string_view expected_container_sha256,
    std::uint32_t expected_total_size, std::string_view expected_soundfont_sha256);

// The same up to the last check: the SF2 bytes before their own digest is compared, which the
// caller does (with a DigestCheck beside its own first use of them), failing with
// `reconstructed_digest_text`.
[[nodiscard]] std::expected<std::vector<std::uint8_t>, std::string> reconstruct_soundfont(
    std::span<const std::uint8_t> container, std::string_view expected_container_sha256,
    std::uint32_t expected_total_size);

// The reconstructed SF2 with its sample points held apart, decoded straight into the buffer a bank
// keeps them in: `file` is the whole SF2 but for the points' own bytes, which are left unwritten
// (and, untouched, take no memory).
struct SoundFontAroundSamples {
    std::vector<std::uint8_t, synth::UninitialisedAllocator<std::uint8_t>> file;
    std::size_t sample_offset = 0;
    synth::SamplePoints points;

    // The SF2's bytes in order: the file before the points, the points, the file after them.
    [[nodiscard]] std::array<std::span<const std::uint8_t>, 3> pieces() const;
    // Writes the points into their place in `file`, which then holds the whole SF2.
    void fill_file();
};

// `reconstruct_soundfont` with the points held apart: the same checks in the same order and the
// same texts, without a second copy of the points.
[[nodiscard]] std::expected<SoundFontAroundSamples, std::string> reconstruct_soundfont_around_samples(
    std::span<const std::uint8_t> container, std::string_view expected_container_sha256,
    std::uint32_t expected_total_size);

// Whether bytes, given in pieces in their order, have an expected SHA-256, worked out on a thread
// of its own while the caller goes on (here if no thread can be had). The bytes must outlive it; it
// waits for its thread when dropped.
class DigestCheck {
public:
    DigestCheck(std::span<const std::uint8_t> bytes, std::string_view expected_sha256);
    DigestCheck(const std::array<std::span<const std::uint8_t>, 3>& pieces, std::string_view expected_sha256);
    DigestCheck(const DigestCheck&) = delete;
    DigestCheck& operator=(const DigestCheck&) = delete;
    ~DigestCheck();
    [[nodiscard]] bool matches();

private:
    void start();
    std::array<std::span<const std::uint8_t>, 3> pieces_;
    std::string_view expected_;
    std::optional<bool> verdict_;
    std::thread thread_;
};

// Appends the FLAC track's samples to `output` as 16-bit little-endian values; succeeds when the
// output reaches exactly `expected_length` bytes.
[[nodiscard]] std::expected<void, std::string> decode_flac_samples(std::span<const std::uint8_t> track,
                                                                   std::vector<std::uint8_t>& output,
                                                                   std::size_t expected_length);

}  // namespace tarvel::player
