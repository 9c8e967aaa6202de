#pragma once
// Writing "MSF2FL01" containers: the build's packer makes the shipped banks with it, and the tests
// make well-formed and deliberately broken containers with its pieces. Layout: see
// packed_soundfont.hpp.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvel::player {

// The four header fields after the magic, in container order.
struct PackedHeader {
    std::uint32_t total_size = 0;
    std::uint32_t sample_offset = 0;
    std::uint32_t sample_bytes = 0;
    std::uint32_t metadata_length = 0;
};

// One zlib stream of the bytes (best compression).
[[nodiscard]] std::vector<std::uint8_t> compress_metadata(std::span<const std::uint8_t> bytes);

// A FLAC stream of 16-bit points at 44,100 Hz in blocks of 4,608 frames, with a seek point at every
// block; `channels` interleaved.
[[nodiscard]] std::vector<std::uint8_t> encode_sample_track(std::span<const std::int16_t> points,
                                                            unsigned channels = 1);

// Magic, header, metadata stream and track back to back.
[[nodiscard]] std::vector<std::uint8_t> assemble_container(const PackedHeader& header,
                                                           std::span<const std::uint8_t> metadata_stream,
                                                           std::span<const std::uint8_t> track);

// The container of an SF2 file whose 16-bit sample points occupy [sample_offset, +sample_bytes).
[[nodiscard]] std::vector<std::uint8_t> pack_soundfont(std::span<const std::uint8_t> soundfont,
                                                       std::uint32_t sample_offset, std::uint32_t sample_bytes);

// The SHA-256 of bytes as 64 lowercase hexadecimal characters.
[[nodiscard]] std::string sha256_hex(std::span<const std::uint8_t> bytes);
// The same of bytes given in pieces, in their order.
[[nodiscard]] std::string sha256_hex(std::span<const std::span<const std::uint8_t>> pieces);

// The SHA-256 of bytes handed in as they come, in their order.
class Sha256 {
public:
    Sha256();
    Sha256(const Sha256&) = delete;
    Sha256& operator=(const Sha256&) = delete;
    ~Sha256();
    void add(std::span<const std::uint8_t> bytes);
    // 64 lowercase hexadecimal characters (empty if the digest could not be made).
    [[nodiscard]] std::string hex();

private:
    void* context_;
    bool failed_ = false;
};

}  // namespace tarvel::player
