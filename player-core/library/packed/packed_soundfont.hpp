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
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "synth-core/soundfont/file/soundfont_bank.hpp"

namespace tarvel::player {

class DecodeProgress;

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
class DigestCheck;

struct SoundFontAroundSamples {
    std::vector<std::uint8_t, synth::UninitialisedAllocator<std::uint8_t>> file;
    std::size_t sample_offset = 0;
    synth::SamplePoints points;
    // Whether the SF2 has its expected digest, worked out beside the decoding: the points are read
    // as they are written.
    std::unique_ptr<DigestCheck> digest;

    // The SF2's bytes in order: the file before the points, the points, the file after them.
    [[nodiscard]] std::array<std::span<const std::uint8_t>, 3> pieces() const;
    // Writes the points into their place in `file`, which then holds the whole SF2.
    void fill_file();
};

// `reconstruct_soundfont` with the points held apart: the same checks in the same order and the
// same texts, without a second copy of the points, and the SF2's digest under way against
// `expected_soundfont_sha256` (for the caller to ask for its verdict in its own order).
[[nodiscard]] std::expected<SoundFontAroundSamples, std::string> reconstruct_soundfont_around_samples(
    std::span<const std::uint8_t> container, std::string_view expected_container_sha256,
    std::uint32_t expected_total_size, std::string_view expected_soundfont_sha256);

// Whether bytes, given in pieces in their order, have an expected SHA-256, worked out on a thread
// of its own while the caller goes on (in `matches` if no thread can be had). The bytes, and a
// progress it follows, must outlive its thread: it waits for it in `matches` and when dropped.
class DigestCheck {
public:
    DigestCheck(std::span<const std::uint8_t> bytes, std::string_view expected_sha256);
    DigestCheck(const std::array<std::span<const std::uint8_t>, 3>& pieces, std::string_view expected_sha256);
    // The second piece is read as `progress` says it is written; if the progress is abandoned,
    // the bytes do not match.
    DigestCheck(const std::array<std::span<const std::uint8_t>, 3>& pieces, std::string_view expected_sha256,
                DecodeProgress& progress);
    DigestCheck(const DigestCheck&) = delete;
    DigestCheck& operator=(const DigestCheck&) = delete;
    ~DigestCheck();
    [[nodiscard]] bool matches();

private:
    void start();
    [[nodiscard]] bool digest_matches() const;
    std::array<std::span<const std::uint8_t>, 3> pieces_;
    DecodeProgress* progress_ = nullptr;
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
