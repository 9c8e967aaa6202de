#include "player-core/library/packed/detail/flac_in_parts.hpp"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base-core/embedded.hpp"

namespace tarvel::player {
namespace {

constexpr std::uint64_t smallest_parted_track = std::uint64_t{1} << 20;  // samples
constexpr std::uint64_t least_blocks_per_part = 64;
// SHA-256 reads the points some six times faster than one thread decodes the bank's track: six
// parts together decode about as fast as the digest following them reads, and more would only
// wait for it.
constexpr unsigned most_parts = 6;
// Part k's share of the track is weighted first_part_weight + k: each part a little longer than the
// one before, so that the parts finish one after another, about as far apart as a reader following
// the progress takes to read a part that is already written. Equal parts would all finish at once,
// with most of the track still to be read after them.
constexpr std::uint64_t first_part_weight = 10;
// A reader following the decoding is told every so many points (and at a part's end): often
// enough to keep close behind, seldom enough not to cost.
constexpr std::uint64_t progress_step = std::uint64_t{1} << 15;

struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};
using Decoder = std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter>;

// One thread's share: the whole track to read from, the whole output, and the samples
// [first, end) it writes. Other samples its frames hold are left to their own part.
struct Part {
    std::span<const std::uint8_t> track;
    std::uint64_t total = 0;         // samples of the whole output
    std::uint8_t* bytes = nullptr;   // 16-bit little-endian output, or
    std::int16_t* points = nullptr;  // native 16-bit output
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    std::size_t read_at = 0;
    std::size_t read_from = 0;  // where the reading since the last seek began
    std::uint64_t written = 0;
    std::uint64_t told = 0;  // of the written points, told to the progress
    DecodeProgress* progress = nullptr;
    std::size_t index = 0;  // of the part, for the progress
    bool failed = false;
    FLAC__StreamMetadata_StreamInfo info{};
    bool has_info = false;
};

Part& part_of(void* client) { return *static_cast<Part*>(client); }

// A finished part lets the track bytes it read go, if they are the program file's (a no-op for any
// other memory): an embedded track is read once, and its pages need not stay resident beside the
// points decoded from them while the later parts finish. A later read brings them back unchanged.
// Once a part, not as it reads: each release costs the threads running a flush of their address
// translations, and the parts finish one after another anyway.
void release_read_bytes(const Part& p) {
    if (p.read_at > p.read_from) base::release_embedded_pages(p.track.subspan(p.read_from, p.read_at - p.read_from));
}

FLAC__StreamDecoderReadStatus read_part(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
    Part& p = part_of(client);
    const std::size_t n = std::min(*bytes, p.track.size() - p.read_at);
    std::memcpy(buffer, p.track.data() + p.read_at, n);
    p.read_at += n;
    *bytes = n;
    return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus seek_part(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client) {
    Part& p = part_of(client);
    if (offset > p.track.size()) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    // What was read before a seek (the stream's opening, which every part reads) is kept.
    p.read_at = static_cast<std::size_t>(offset);
    p.read_from = p.read_at;
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus tell_part(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) {
    *offset = part_of(client).read_at;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus track_length(const FLAC__StreamDecoder*, FLAC__uint64* length, void* client) {
    *length = part_of(client).track.size();
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool track_ended(const FLAC__StreamDecoder*, void* client) {
    const Part& p = part_of(client);
    return p.read_at >= p.track.size();
}

FLAC__StreamDecoderWriteStatus write_part(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const channels[], void* client) {
    Part& p = part_of(client);
    const std::uint64_t total = p.total;
    const FLAC__FrameHeader& header = frame->header;
    if (header.bits_per_sample != 16 || header.channels != 1 ||
        header.number_type != FLAC__FRAME_NUMBER_TYPE_SAMPLE_NUMBER || header.number.sample_number > total ||
        header.blocksize > total - header.number.sample_number) {
        p.failed = true;
        return FLAC__STREAM_DECODER_WRITE_STATUS_ABORT;
    }
    const std::uint64_t from = std::max(header.number.sample_number, p.first);
    const std::uint64_t to = std::min(header.number.sample_number + header.blocksize, p.end);
    const FLAC__int32* samples = channels[0] + (from - header.number.sample_number);
    if (p.points) {
        for (std::uint64_t i = from; i < to; ++i) p.points[i] = static_cast<std::int16_t>(*samples++);  // vectorised
    } else {
        for (std::uint64_t i = from; i < to; ++i) put_sample(p.bytes + 2 * i, *samples++);
    }
    if (to > from) p.written += to - from;
    if (p.progress && (p.written - p.told >= progress_step || p.written == p.end - p.first) && p.written > p.told) {
        p.progress->written(p.index, p.written);
        p.told = p.written;
    }
    return FLAC__STREAM_DECODER_WRITE_STATUS_CONTINUE;
}

void read_info(const FLAC__StreamDecoder*, const FLAC__StreamMetadata* metadata, void* client) {
    Part& p = part_of(client);
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    p.info = metadata->data.stream_info;
    p.has_info = true;
}

void note_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
    part_of(client).failed = true;
}

// A decoder over the part's track, opened up to its first audio frame.
Decoder open_decoder(Part& part) {
    Decoder decoder(FLAC__stream_decoder_new());
    if (!decoder) return nullptr;
    FLAC__stream_decoder_set_md5_checking(decoder.get(), false);
    if (FLAC__stream_decoder_init_stream(decoder.get(), read_part, seek_part, tell_part, track_length, track_ended,
                                         write_part, read_info, note_error,
                                         &part) != FLAC__STREAM_DECODER_INIT_STATUS_OK)
        return nullptr;
    if (!FLAC__stream_decoder_process_until_end_of_metadata(decoder.get()) || part.failed) return nullptr;
    return decoder;
}

// Decodes the part's samples; the last part also reads on to the end of the track, so that a
// sample beyond the declared ones fails it.
bool decode_part_samples(Part& part) {
    const Decoder decoder = open_decoder(part);
    if (!decoder) return false;
    if (part.first > 0 && !FLAC__stream_decoder_seek_absolute(decoder.get(), part.first)) return false;
    const std::uint64_t wanted = part.end - part.first;
    const bool last = part.end == part.total;
    while (!part.failed && (part.written < wanted || last)) {
        if (FLAC__stream_decoder_get_state(decoder.get()) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
        if (!FLAC__stream_decoder_process_single(decoder.get())) return false;
    }
    return !part.failed && part.written == wanted;
}

bool decode_part(Part& part) {
    const bool decoded = decode_part_samples(part);
    release_read_bytes(part);
    return decoded;
}

// Decodes into the output `shape` names (its track, total and output pointer set).
bool decode_in_parts(const Part& shape) {
    const std::uint64_t total = shape.total;
    if (total < smallest_parted_track) return false;
    Part opening = shape;
    if (!open_decoder(opening) || !opening.has_info) return false;
    const FLAC__StreamMetadata_StreamInfo& info = opening.info;
    if (info.channels != 1 || info.bits_per_sample != 16 || info.total_samples != total || info.max_blocksize == 0)
        return false;
    const std::uint64_t block = info.max_blocksize;
    const std::uint64_t blocks = (total + block - 1) / block;
    const auto parts = static_cast<unsigned>(std::min<std::uint64_t>(
        {most_parts, std::max(1u, std::thread::hardware_concurrency()), blocks / least_blocks_per_part}));
    if (parts < 2) return false;

    std::vector<Part> shares(parts, shape);
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
    // The weight of parts 0 to k - 1 together.
    const auto weight_before = [](std::uint64_t k) { return k * (2 * first_part_weight + k - 1) / 2; };
    const std::uint64_t whole_weight = weight_before(parts);
    for (unsigned k = 0; k < parts; ++k) {
        shares[k].first = std::min(total, blocks * weight_before(k) / whole_weight * block);
        shares[k].end = k + 1 == parts ? total : std::min(total, blocks * weight_before(k + 1) / whole_weight * block);
        shares[k].index = k;
        ranges.emplace_back(shares[k].first, shares[k].end);
    }
    if (shape.progress) shape.progress->share_out(std::move(ranges));
    std::vector<char> decoded(parts, 0);
    // The later parts go to new threads and this thread, already running, takes the first: the one
    // a reader following the progress reads first, and the one that must finish first.
    std::vector<std::thread> threads;
    unsigned next = 1;
    try {
        for (; next < parts; ++next) threads.emplace_back([&, k = next] { decoded[k] = decode_part(shares[k]); });
    } catch (const std::system_error&) {  // no thread to spare: this thread decodes the rest itself
    }
    decoded[0] = decode_part(shares[0]);
    for (; next < parts; ++next) decoded[next] = decode_part(shares[next]);
    for (std::thread& thread : threads) thread.join();
    return std::ranges::all_of(decoded, [](char ok) { return ok != 0; });
}

}  // namespace

bool decode_flac_in_parts(std::span<const std::uint8_t> track, std::span<std::uint8_t> output) {
    if (output.size() % 2 != 0) return false;
    Part shape{track, output.size() / 2};
    shape.bytes = output.data();
    return decode_in_parts(shape);
}

bool decode_flac_in_parts(std::span<const std::uint8_t> track, std::span<std::int16_t> points,
                          DecodeProgress* progress) {
    Part shape{track, points.size()};
    shape.points = points.data();
    shape.progress = progress;
    return decode_in_parts(shape);
}

std::optional<std::uint64_t> DecodeProgress::wait_beyond(std::uint64_t known) {
    std::unique_lock held(lock_);
    std::uint64_t now = 0;
    more_.wait(held, [&] { return abandoned_ || (now = written_from_start()) > known; });
    if (abandoned_) return std::nullopt;
    return now;
}

void DecodeProgress::abandon() {
    {
        const std::lock_guard held(lock_);
        abandoned_ = true;
    }
    more_.notify_all();
}

void DecodeProgress::share_out(std::vector<std::pair<std::uint64_t, std::uint64_t>> parts) {
    const std::lock_guard held(lock_);
    written_.assign(parts.size(), 0);
    parts_ = std::move(parts);
}

void DecodeProgress::written(std::size_t part, std::uint64_t points) {
    {
        const std::lock_guard held(lock_);
        written_[part] = points;
    }
    more_.notify_all();
}

std::uint64_t DecodeProgress::written_from_start() const {
    for (std::size_t k = 0; k < parts_.size(); ++k) {
        const auto [first, end] = parts_[k];
        if (written_[k] < end - first) return first + written_[k];
    }
    return parts_.empty() ? 0 : parts_.back().second;
}

}  // namespace tarvel::player
