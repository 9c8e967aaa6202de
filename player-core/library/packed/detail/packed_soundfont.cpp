#include "player-core/library/packed/packed_soundfont.hpp"

#include "player-core/library/packed/detail/flac_in_parts.hpp"
#include "player-core/library/packing/pack_soundfont.hpp"
#include "synth-core/soundfont/file/large_pages.hpp"

#include <FLAC/stream_decoder.h>
#include <zlib.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <system_error>

namespace tarvel::player {
namespace {

constexpr std::string_view magic = "MSF2FL01";
constexpr std::string_view signature_text = "Packed SoundFont signature or checksum differs.";
constexpr std::string_view sizes_text = "Packed SoundFont sizes are invalid.";
constexpr std::string_view memory_text = "Not enough memory to prepare the SoundFont.";
constexpr std::string_view metadata_length_text = "Decoded SoundFont metadata length differs.";
constexpr std::string_view missing_track_text = "Packed SoundFont is missing its sample track.";
constexpr std::string_view bits_text = "Packed SoundFont samples must be 16-bit.";
// A native FLAC stream carries one track only, so no packet can belong to another; the text stays
// for containers whose track format could interleave several.
[[maybe_unused]] constexpr std::string_view foreign_track_text = "Unexpected track in packed SoundFont.";
constexpr std::string_view representation_text = "Unexpected sample representation in packed SoundFont.";
constexpr std::string_view overflow_text = "Packed SoundFont exceeds its declared mono sample length.";
constexpr std::string_view short_track_text = "The decoded SoundFont has too few samples.";
constexpr std::size_t flac_read_buffer = 64 * 1024;

std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

struct Header {
    std::uint32_t total_size;
    std::uint32_t sample_offset;
    std::uint32_t sample_bytes;
    std::uint32_t metadata_length;
};

bool header_holds(const Header& h, std::size_t container_length, std::uint32_t expected_total_size) {
    return container_length - packed_header_size >= h.metadata_length && h.total_size >= h.sample_offset &&
           h.total_size - h.sample_offset >= h.sample_bytes && h.total_size <= largest_packed_soundfont &&
           h.total_size == expected_total_size && h.sample_bytes != 0 && h.sample_bytes % 2 == 0;
}

// Reserving without aborting: a bank too large for the machine is a reported failure.
bool try_reserve(std::vector<std::uint8_t>& buffer, std::size_t bytes) {
    try {
        buffer.reserve(bytes);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// Inflates the whole zlib stream into `buffer`, never past its capacity: a stream that would write
// more reports a length mismatch instead of overrunning. Sizes are at most 64 MiB, so one call does.
std::expected<void, std::string> inflate_metadata(std::span<const std::uint8_t> stream,
                                                  std::vector<std::uint8_t>& buffer) {
    const std::size_t limit = buffer.capacity();
    buffer.resize(limit);
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        return std::unexpected(fmt::format("Could not decode SoundFont metadata: {}", zError(Z_MEM_ERROR)));
    z.next_in = const_cast<Bytef*>(stream.data());
    z.avail_in = static_cast<uInt>(stream.size());
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(limit);
    const int status = inflate(&z, Z_FINISH);
    const bool output_full = z.avail_out == 0;
    const std::string message = z.msg ? z.msg : zError(status);
    buffer.resize(limit - z.avail_out);
    inflateEnd(&z);
    if (status == Z_STREAM_END) return {};
    if (status == Z_BUF_ERROR || status == Z_OK) {
        if (output_full) return std::unexpected(std::string(metadata_length_text));
        return std::unexpected("Could not decode SoundFont metadata: unexpected end of stream");
    }
    return std::unexpected(fmt::format("Could not decode SoundFont metadata: {}", message));
}

// The in-memory source and the decoding state the libFLAC callbacks share.
struct FlacSession {
    std::span<const std::uint8_t> track;
    std::size_t read_at = 0;
    std::vector<std::uint8_t>* output = nullptr;
    std::size_t expected_length = 0;
    std::optional<unsigned> bits_per_sample;
    std::optional<std::string> failure;
};

FLAC__StreamDecoderReadStatus read_track(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
    auto& s = *static_cast<FlacSession*>(client);
    const std::size_t left = s.track.size() - s.read_at;
    if (left == 0) {
        *bytes = 0;
        return FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM;
    }
    const std::size_t n = std::min({*bytes, left, flac_read_buffer});
    std::memcpy(buffer, s.track.data() + s.read_at, n);
    s.read_at += n;
    *bytes = n;
    return FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderWriteStatus write_block(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                           const FLAC__int32* const channels[], void* client) {
    auto& s = *static_cast<FlacSession*>(client);
    if (frame->header.bits_per_sample != 16) {
        s.failure = std::string(representation_text);
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const std::size_t room = (s.expected_length - s.output->size()) / 2;
    if (frame->header.channels != 1 || frame->header.blocksize > room) {
        s.failure = std::string(overflow_text);
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    // The whole block at once into the buffer reserved at its final size: growing it a byte at a
    // time costs more than the decoding.
    const std::size_t at = s.output->size();
    const std::size_t frames = frame->header.blocksize;
    try {
        s.output->resize(at + 2 * frames);
    } catch (const std::bad_alloc&) {  // only where the caller reserved less; nothing may unwind into libFLAC
        s.failure = std::string(memory_text);
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    std::uint8_t* bytes = s.output->data() + at;
    const FLAC__int32* samples = channels[0];
    for (std::size_t i = 0; i < frames; ++i) put_sample(bytes + 2 * i, samples[i]);
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void read_stream_info(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client) {
    auto& s = *static_cast<FlacSession*>(client);
    if (metadata->type == FLAC__METADATA_TYPE_STREAMINFO)
        s.bits_per_sample = metadata->data.stream_info.bits_per_sample;
}

void note_decode_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus status, void* client) {
    auto& s = *static_cast<FlacSession*>(client);
    if (!s.failure) s.failure = FLAC__StreamDecoderErrorStatusString[status];
}

struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};

}  // namespace

std::expected<void, std::string> decode_flac_samples(std::span<const std::uint8_t> track,
                                                     std::vector<std::uint8_t>& output, std::size_t expected_length) {
    // A long, well-formed track decodes in parts on several threads; any other is decoded once
    // through below, which also finds and names what is wrong with it.
    const std::size_t start = output.size();
    if (expected_length > start && expected_length <= output.capacity()) {
        output.resize(expected_length);  // within the reservation: nothing is allocated
        if (decode_flac_in_parts(track, std::span(output).subspan(start))) return {};
        output.resize(start);
    }
    const std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter> decoder(FLAC__stream_decoder_new());
    if (!decoder) return std::unexpected(std::string(memory_text));
    FLAC__stream_decoder_set_md5_checking(decoder.get(), false);
    FlacSession session{track, 0, &output, expected_length, std::nullopt, std::nullopt};
    const auto init = FLAC__stream_decoder_init_stream(decoder.get(), read_track, nullptr, nullptr, nullptr, nullptr,
                                                       write_block, read_stream_info, note_decode_error, &session);
    if (init != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return std::unexpected(std::string(FLAC__StreamDecoderInitStatusString[init]));

    // Opening: the stream's signature and metadata up to the first audio frame.
    const bool opened = FLAC__stream_decoder_process_until_end_of_metadata(decoder.get());
    if (session.failure) return std::unexpected(*session.failure);
    if (!session.bits_per_sample) {
        const auto state = FLAC__stream_decoder_get_state(decoder.get());
        if (opened || state == FLAC__STREAM_DECODER_END_OF_STREAM)
            return std::unexpected(std::string(missing_track_text));
        return std::unexpected(std::string(FLAC__StreamDecoderStateString[state]));
    }
    if (*session.bits_per_sample != 16) return std::unexpected(std::string(bits_text));

    while (true) {
        const bool ok = FLAC__stream_decoder_process_single(decoder.get());
        if (session.failure) return std::unexpected(*session.failure);
        const auto state = FLAC__stream_decoder_get_state(decoder.get());
        if (state == FLAC__STREAM_DECODER_END_OF_STREAM) break;
        if (!ok) return std::unexpected(std::string(FLAC__StreamDecoderStateString[state]));
    }
    if (output.size() != expected_length) return std::unexpected(std::string(short_track_text));
    return {};
}

DigestCheck::DigestCheck(std::span<const std::uint8_t> bytes, std::string_view expected_sha256)
    : pieces_{bytes, {}, {}}, expected_(expected_sha256) {
    start();
}

DigestCheck::DigestCheck(const std::array<std::span<const std::uint8_t>, 3>& pieces, std::string_view expected_sha256)
    : pieces_(pieces), expected_(expected_sha256) {
    start();
}

DigestCheck::DigestCheck(const std::array<std::span<const std::uint8_t>, 3>& pieces, std::string_view expected_sha256,
                         DecodeProgress& progress)
    : pieces_(pieces), progress_(&progress), expected_(expected_sha256) {
    start();
}

void DigestCheck::start() {
    try {
        thread_ = std::thread([this] { verdict_ = digest_matches(); });
    } catch (const std::system_error&) {  // no thread to spare: `matches` works it out
    }
}

bool DigestCheck::digest_matches() const {
    if (!progress_) return sha256_hex(pieces_) == expected_;
    Sha256 digest;
    digest.add(pieces_[0]);
    const std::span<const std::uint8_t> points = pieces_[1];
    for (std::uint64_t done = 0; done < points.size() / 2;) {
        const std::optional<std::uint64_t> written = progress_->wait_beyond(done);
        if (!written) return false;
        digest.add(points.subspan(2 * done, 2 * (*written - done)));
        done = *written;
    }
    digest.add(pieces_[2]);
    return digest.hex() == expected_;
}

DigestCheck::~DigestCheck() {
    if (thread_.joinable()) thread_.join();
}

bool DigestCheck::matches() {
    if (thread_.joinable()) thread_.join();
    // Without a thread of its own, here: by now the bytes are all written.
    if (!verdict_) verdict_ = sha256_hex(pieces_) == expected_;
    return *verdict_;
}

std::array<std::span<const std::uint8_t>, 3> SoundFontAroundSamples::pieces() const {
    const std::span<const std::uint8_t> whole(file);
    const std::span point_bytes(reinterpret_cast<const std::uint8_t*>(points.data()),
                                points.size() * sizeof(std::int16_t));
    return {whole.first(sample_offset), point_bytes, whole.subspan(sample_offset + point_bytes.size())};
}

void SoundFontAroundSamples::fill_file() {
    for (std::size_t i = 0; i < points.size(); ++i) put_sample(file.data() + sample_offset + 2 * i, points[i]);
}

namespace {

// Checks 3 to 6 on a container whose length and magic passed: the header, and the metadata
// inflated (the SF2 with its sample bytes cut out).
struct Inflated {
    Header header;
    std::vector<std::uint8_t> metadata;
};

std::expected<Inflated, std::string> inflate_checked(std::span<const std::uint8_t> container,
                                                     std::uint32_t expected_total_size) {
    const Header header{u32_at(container, 8), u32_at(container, 12), u32_at(container, 16), u32_at(container, 20)};
    if (!header_holds(header, container.size(), expected_total_size)) return std::unexpected(std::string(sizes_text));
    const std::size_t metadata_size = header.total_size - header.sample_bytes;
    std::vector<std::uint8_t> metadata;
    if (!try_reserve(metadata, metadata_size + 1)) return std::unexpected(std::string(memory_text));
    const auto stream = container.subspan(packed_header_size, header.metadata_length);
    if (auto inflated = inflate_metadata(stream, metadata); !inflated) return std::unexpected(inflated.error());
    if (metadata.size() != metadata_size) return std::unexpected(std::string(metadata_length_text));
    return Inflated{header, std::move(metadata)};
}

std::span<const std::uint8_t> sample_track(std::span<const std::uint8_t> container, const Header& header) {
    return container.subspan(packed_header_size + header.metadata_length);
}

// Checks 3 to 10, the SF2 in one buffer.
std::expected<std::vector<std::uint8_t>, std::string> unpack_checked(std::span<const std::uint8_t> container,
                                                                     std::uint32_t expected_total_size) {
    auto inflated = inflate_checked(container, expected_total_size);
    if (!inflated) return std::unexpected(inflated.error());
    const auto& [header, metadata] = *inflated;
    std::vector<std::uint8_t> output;
    if (!try_reserve(output, header.total_size)) return std::unexpected(std::string(memory_text));
    synth::ask_for_large_pages(output.data(), output.capacity());
    output.insert(output.end(), metadata.begin(), metadata.begin() + header.sample_offset);
    if (auto decoded = decode_flac_samples(sample_track(container, header), output,
                                           std::size_t{header.sample_offset} + header.sample_bytes);
        !decoded)
        return std::unexpected(decoded.error());
    output.insert(output.end(), metadata.begin() + header.sample_offset, metadata.end());
    return output;
}

// A track the threads give up on is decoded once through into a buffer of its own, which names
// what is wrong with it, and then copied into the points.
std::expected<void, std::string> decode_points_once_through(std::span<const std::uint8_t> track,
                                                            synth::SamplePoints& points) {
    std::vector<std::uint8_t> decoded;
    const std::size_t bytes = points.size() * sizeof(std::int16_t);
    if (!try_reserve(decoded, bytes)) return std::unexpected(std::string(memory_text));
    if (auto ok = decode_flac_samples(track, decoded, bytes); !ok) return ok;
    for (std::size_t i = 0; i < points.size(); ++i)
        points[i] = static_cast<std::int16_t>(decoded[2 * i] | (decoded[2 * i + 1] << 8));
    return {};
}

// Checks 3 to 10 with the points held apart: the file is made room for at its whole size but only
// the metadata is written into it; the points go into their own buffer, decoded in parts with the
// SF2's digest following them, or else once through with the digest after.
std::expected<SoundFontAroundSamples, std::string> unpack_around_samples(std::span<const std::uint8_t> container,
                                                                         std::uint32_t expected_total_size,
                                                                         std::string_view expected_soundfont_sha256) {
    auto inflated = inflate_checked(container, expected_total_size);
    if (!inflated) return std::unexpected(inflated.error());
    const auto& [header, metadata] = *inflated;
    SoundFontAroundSamples unpacked;
    unpacked.sample_offset = header.sample_offset;
    try {
        unpacked.file.resize(header.total_size);
        unpacked.points.resize(header.sample_bytes / 2);
    } catch (const std::bad_alloc&) {
        return std::unexpected(std::string(memory_text));
    } catch (const std::length_error&) {
        return std::unexpected(std::string(memory_text));
    }
    synth::ask_for_large_pages(unpacked.points.data(), header.sample_bytes);
    // Both ends of the file go in first, so that the digest can read them while the points decode.
    std::copy_n(metadata.begin(), header.sample_offset, unpacked.file.begin());
    std::copy(metadata.begin() + header.sample_offset, metadata.end(),
              unpacked.file.begin() + header.sample_offset + header.sample_bytes);
    const auto track = sample_track(container, header);
    {
        DecodeProgress progress;
        auto following = std::make_unique<DigestCheck>(unpacked.pieces(), expected_soundfont_sha256, progress);
        if (decode_flac_in_parts(track, std::span(unpacked.points), &progress)) {
            (void)following->matches();  // the progress dies here: the verdict is in before it
            unpacked.digest = std::move(following);
            return unpacked;
        }
        progress.abandon();  // and the follower is gone before the points are written again
    }
    if (auto decoded = decode_points_once_through(track, unpacked.points); !decoded)
        return std::unexpected(decoded.error());
    unpacked.digest = std::make_unique<DigestCheck>(unpacked.pieces(), expected_soundfont_sha256);
    return unpacked;
}

// Check 1, then checks 3 to 10 by `unpack`, with the container's digest (check 2) worked out
// beside them; its verdict still comes first.
template <class Unpack>
auto unpack_with_digest(std::span<const std::uint8_t> container, std::string_view expected_container_sha256,
                        Unpack unpack) -> decltype(unpack()) {
    if (container.size() < packed_header_size || container.size() > largest_packed_soundfont ||
        std::memcmp(container.data(), magic.data(), magic.size()) != 0)
        return std::unexpected(std::string(signature_text));
    DigestCheck container_digest(container, expected_container_sha256);
    auto unpacked = unpack();
    if (!container_digest.matches()) return std::unexpected(std::string(signature_text));
    return unpacked;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> reconstruct_soundfont(std::span<const std::uint8_t> container,
                                                                            std::string_view expected_container_sha256,
                                                                            std::uint32_t expected_total_size) {
    return unpack_with_digest(container, expected_container_sha256,
                              [&] { return unpack_checked(container, expected_total_size); });
}

std::expected<SoundFontAroundSamples, std::string> reconstruct_soundfont_around_samples(
    std::span<const std::uint8_t> container, std::string_view expected_container_sha256,
    std::uint32_t expected_total_size, std::string_view expected_soundfont_sha256) {
    return unpack_with_digest(container, expected_container_sha256, [&] {
        return unpack_around_samples(container, expected_total_size, expected_soundfont_sha256);
    });
}

std::expected<std::vector<std::uint8_t>, std::string> unpack_soundfont(std::span<const std::uint8_t> container,
                                                                       std::string_view expected_container_sha256,
                                                                       std::uint32_t expected_total_size,
                                                                       std::string_view expected_soundfont_sha256) {
    auto output = reconstruct_soundfont(container, expected_container_sha256, expected_total_size);
    if (output && sha256_hex(*output) != expected_soundfont_sha256)
        return std::unexpected(std::string(reconstructed_digest_text));
    return output;
}

}  // namespace tarvel::player
