#include "player-core/library/packing/pack_soundfont.hpp"

#include <FLAC/metadata.h>
#include <FLAC/stream_encoder.h>
// The direct SHA-256 functions: see Sha256.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>
#include <zlib.h>

#include <fmt/format.h>

#include <algorithm>
#include <memory>
#include <new>

#include "base-core/invariant.hpp"

namespace tarvel::player {
namespace {

constexpr unsigned track_block_size = 4608;
constexpr unsigned track_rate = 44100;

// The track being written, and where the encoder writes next: it goes back once, at the end, to
// write the seek table it filled in.
struct TrackOutput {
    std::vector<std::uint8_t> bytes;
    std::size_t at = 0;
};

TrackOutput& output_of(void* client) { return *static_cast<TrackOutput*>(client); }

FLAC__StreamEncoderWriteStatus write_bytes(const FLAC__StreamEncoder*, const FLAC__byte buffer[], size_t bytes,
                                           uint32_t, uint32_t, void* client) {
    TrackOutput& out = output_of(client);
    if (out.at + bytes > out.bytes.size()) out.bytes.resize(out.at + bytes);
    std::copy_n(buffer, bytes, out.bytes.begin() + static_cast<std::ptrdiff_t>(out.at));
    out.at += bytes;
    return FLAC__STREAM_ENCODER_WRITE_STATUS_OK;
}

FLAC__StreamEncoderSeekStatus seek_bytes(const FLAC__StreamEncoder*, FLAC__uint64 offset, void* client) {
    TrackOutput& out = output_of(client);
    if (offset > out.bytes.size()) return FLAC__STREAM_ENCODER_SEEK_STATUS_ERROR;
    out.at = static_cast<std::size_t>(offset);
    return FLAC__STREAM_ENCODER_SEEK_STATUS_OK;
}

FLAC__StreamEncoderTellStatus tell_bytes(const FLAC__StreamEncoder*, FLAC__uint64* offset, void* client) {
    *offset = output_of(client).at;
    return FLAC__STREAM_ENCODER_TELL_STATUS_OK;
}

struct EncoderDeleter {
    void operator()(FLAC__StreamEncoder* encoder) const { FLAC__stream_encoder_delete(encoder); }
};

struct MetadataDeleter {
    void operator()(FLAC__StreamMetadata* metadata) const { FLAC__metadata_object_delete(metadata); }
};

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

std::vector<std::uint8_t> compress_metadata(std::span<const std::uint8_t> bytes) {
    uLongf length = compressBound(bytes.size());
    std::vector<std::uint8_t> out(length);
    if (compress2(out.data(), &length, bytes.data(), bytes.size(), Z_BEST_COMPRESSION) != Z_OK)
        base::invariant_failure("zlib compresses into its own bound");
    out.resize(length);
    return out;
}

std::vector<std::uint8_t> encode_sample_track(std::span<const std::int16_t> points, unsigned channels) {
    TrackOutput out;
    const std::uint64_t frames = points.size() / channels;
    // A seek point at every block: a decoder that starts part of the way in, at a block's first
    // sample, finds its frame at once instead of searching the stream for it.
    const std::unique_ptr<FLAC__StreamMetadata, MetadataDeleter> seek_table(
        FLAC__metadata_object_new(FLAC__METADATA_TYPE_SEEKTABLE));
    if (!seek_table ||
        (frames > 0 && !FLAC__metadata_object_seektable_template_append_spaced_points_by_samples(
                           seek_table.get(), track_block_size, frames)) ||
        !FLAC__metadata_object_seektable_template_sort(seek_table.get(), true))
        base::invariant_failure("a seek table for the track can be made");
    FLAC__StreamMetadata* metadata[] = {seek_table.get()};
    const std::unique_ptr<FLAC__StreamEncoder, EncoderDeleter> encoder(FLAC__stream_encoder_new());
    FLAC__StreamEncoder* e = encoder.get();
    FLAC__stream_encoder_set_verify(e, false);
    FLAC__stream_encoder_set_compression_level(e, 8);
    // Fixed predictors only: the bank is decoded whole at every start, and their samples rebuild
    // with a few additions where an order-12 LPC filter takes twelve multiplies. The decode costs
    // about a fifth less for a track about 13 % larger.
    FLAC__stream_encoder_set_max_lpc_order(e, 0);
    FLAC__stream_encoder_set_channels(e, channels);
    FLAC__stream_encoder_set_bits_per_sample(e, 16);
    FLAC__stream_encoder_set_sample_rate(e, track_rate);
    FLAC__stream_encoder_set_blocksize(e, track_block_size);
    FLAC__stream_encoder_set_total_samples_estimate(e, frames);
    FLAC__stream_encoder_set_metadata(e, metadata, 1);
    if (FLAC__stream_encoder_init_stream(e, write_bytes, seek_bytes, tell_bytes, nullptr, &out) !=
        FLAC__STREAM_ENCODER_INIT_STATUS_OK)
        base::invariant_failure("the FLAC encoder takes 16-bit tracks");
    std::vector<FLAC__int32> block;
    const std::size_t step = std::size_t{track_block_size} * channels;
    for (std::size_t at = 0; at < points.size(); at += step) {
        const auto chunk = points.subspan(at, std::min(step, points.size() - at));
        block.assign(chunk.begin(), chunk.end());
        FLAC__stream_encoder_process_interleaved(e, block.data(), static_cast<uint32_t>(block.size() / channels));
    }
    FLAC__stream_encoder_finish(e);
    return std::move(out.bytes);
}

std::vector<std::uint8_t> assemble_container(const PackedHeader& header, std::span<const std::uint8_t> metadata_stream,
                                             std::span<const std::uint8_t> track) {
    std::vector<std::uint8_t> container{'M', 'S', 'F', '2', 'F', 'L', '0', '1'};
    for (std::uint32_t field : {header.total_size, header.sample_offset, header.sample_bytes, header.metadata_length})
        put_u32(container, field);
    container.insert(container.end(), metadata_stream.begin(), metadata_stream.end());
    container.insert(container.end(), track.begin(), track.end());
    return container;
}

std::vector<std::uint8_t> pack_soundfont(std::span<const std::uint8_t> soundfont, std::uint32_t sample_offset,
                                         std::uint32_t sample_bytes) {
    std::vector<std::uint8_t> metadata(soundfont.begin(), soundfont.begin() + sample_offset);
    metadata.insert(metadata.end(), soundfont.begin() + sample_offset + sample_bytes, soundfont.end());
    std::vector<std::int16_t> points(sample_bytes / 2);
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] =
            static_cast<std::int16_t>(soundfont[sample_offset + 2 * i] | (soundfont[sample_offset + 2 * i + 1] << 8));
    const auto stream = compress_metadata(metadata);
    const PackedHeader header{static_cast<std::uint32_t>(soundfont.size()), sample_offset, sample_bytes,
                              static_cast<std::uint32_t>(stream.size())};
    return assemble_container(header, stream, encode_sample_track(points));
}

std::string sha256_hex(std::span<const std::uint8_t> bytes) {
    const std::span<const std::uint8_t> whole[] = {bytes};
    return sha256_hex(whole);
}

std::string sha256_hex(std::span<const std::span<const std::uint8_t>> pieces) {
    Sha256 digest;
    for (const auto& piece : pieces) digest.add(piece);
    return digest.hex();
}

// The bank is hashed on the way to sound. OpenSSL's EVP interface would first load its default
// provider and fill its algorithm and property tables (about 2 MiB and a few milliseconds) only to
// reach the same block function that these direct calls use; they are deprecated in OpenSSL 3 but
// stay in its ABI, and they touch no global state.
Sha256::Sha256() : context_(new (std::nothrow) SHA256_CTX) {
    failed_ = !context_ || SHA256_Init(static_cast<SHA256_CTX*>(context_)) != 1;
}

Sha256::~Sha256() { delete static_cast<SHA256_CTX*>(context_); }

void Sha256::add(std::span<const std::uint8_t> bytes) {
    failed_ = failed_ || SHA256_Update(static_cast<SHA256_CTX*>(context_), bytes.data(), bytes.size()) != 1;
}

std::string Sha256::hex() {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    if (failed_ || SHA256_Final(digest, static_cast<SHA256_CTX*>(context_)) != 1) return {};
    failed_ = true;  // a context is finalised once
    std::string text;
    text.reserve(2 * SHA256_DIGEST_LENGTH);
    for (const unsigned char byte : digest) text += fmt::format("{:02x}", byte);
    return text;
}

}  // namespace tarvel::player
