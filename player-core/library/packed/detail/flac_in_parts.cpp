#include "player-core/library/packed/detail/flac_in_parts.hpp"

#include <FLAC/stream_decoder.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

#include "base-core/embedded.hpp"
#include "synth-core/soundfont/file/large_pages.hpp"

namespace tarvel::player {
namespace {

constexpr std::uint64_t smallest_parted_track = std::uint64_t{1} << 20;  // samples
// The track is shared out in runs of this many blocks, taken in order by whichever thread is free,
// so the points are finished from the start onwards and a reader following the progress (the SF2's
// digest) reads close behind the decoding instead of after it. Long enough that a thread's seek to
// its next run costs little beside decoding it; short enough that the threads finish close together.
constexpr std::uint64_t blocks_per_run = 16;
// SHA-256 reads the points some nine times faster than one thread decodes the bank's track: with
// the runs finished in order, more threads than that would only wait for the digest following them.
constexpr unsigned most_threads = 6;
// A reader following the decoding is told every so many points (and at a run's end): often
// enough to keep close behind, seldom enough not to cost.
constexpr std::uint64_t progress_step = std::uint64_t{1} << 15;

struct DecoderDeleter {
    void operator()(FLAC__StreamDecoder* decoder) const { FLAC__stream_decoder_delete(decoder); }
};
using Decoder = std::unique_ptr<FLAC__StreamDecoder, DecoderDeleter>;

// One thread's decoding: the whole track to read from, the whole output, and the run of samples
// [first, end) it writes now. Other samples its frames hold are left to their own run.
struct Decoding {
    std::span<const std::uint8_t> track;
    std::uint64_t total = 0;         // samples of the whole output
    std::uint8_t* bytes = nullptr;   // 16-bit little-endian output, or
    std::int16_t* points = nullptr;  // native 16-bit output
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    std::size_t read_at = 0;
    std::uint64_t written = 0;  // of the run
    std::uint64_t told = 0;     // of the written points, told to the progress
    DecodeProgress* progress = nullptr;
    std::size_t index = 0;  // of the run, for the progress
    bool failed = false;
    FLAC__StreamMetadata_StreamInfo info{};
    bool has_info = false;
};

Decoding& decoding_of(void* client) { return *static_cast<Decoding*>(client); }

FLAC__StreamDecoderReadStatus read_part(const FLAC__StreamDecoder*, FLAC__byte buffer[], size_t* bytes, void* client) {
    Decoding& p = decoding_of(client);
    const std::size_t n = std::min(*bytes, p.track.size() - p.read_at);
    std::memcpy(buffer, p.track.data() + p.read_at, n);
    p.read_at += n;
    *bytes = n;
    return n == 0 ? FLAC__STREAM_DECODER_READ_STATUS_END_OF_STREAM : FLAC__STREAM_DECODER_READ_STATUS_CONTINUE;
}

FLAC__StreamDecoderSeekStatus seek_part(const FLAC__StreamDecoder*, FLAC__uint64 offset, void* client) {
    Decoding& p = decoding_of(client);
    if (offset > p.track.size()) return FLAC__STREAM_DECODER_SEEK_STATUS_ERROR;
    p.read_at = static_cast<std::size_t>(offset);
    return FLAC__STREAM_DECODER_SEEK_STATUS_OK;
}

FLAC__StreamDecoderTellStatus tell_part(const FLAC__StreamDecoder*, FLAC__uint64* offset, void* client) {
    *offset = decoding_of(client).read_at;
    return FLAC__STREAM_DECODER_TELL_STATUS_OK;
}

FLAC__StreamDecoderLengthStatus track_length(const FLAC__StreamDecoder*, FLAC__uint64* length, void* client) {
    *length = decoding_of(client).track.size();
    return FLAC__STREAM_DECODER_LENGTH_STATUS_OK;
}

FLAC__bool track_ended(const FLAC__StreamDecoder*, void* client) {
    const Decoding& p = decoding_of(client);
    return p.read_at >= p.track.size();
}

FLAC__StreamDecoderWriteStatus write_part(const FLAC__StreamDecoder*, const FLAC__Frame* frame,
                                          const FLAC__int32* const channels[], void* client) {
    Decoding& p = decoding_of(client);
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
    Decoding& p = decoding_of(client);
    if (metadata->type != FLAC__METADATA_TYPE_STREAMINFO) return;
    p.info = metadata->data.stream_info;
    p.has_info = true;
}

void note_error(const FLAC__StreamDecoder*, FLAC__StreamDecoderErrorStatus, void* client) {
    decoding_of(client).failed = true;
}

// A decoder over the track, opened up to its first audio frame.
Decoder open_decoder(Decoding& part) {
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

// The output's large pages, each brought in by the first thread about to write into it while any
// other that needs it waits. Two threads that fault an untouched large page at once each clear a
// page of their own, and all but one are thrown away; the runs are taken in order, so the threads
// would meet on nearly every page. The wait costs no more than that clearing would.
class FirstTouch {
public:
    explicit FirstTouch(std::span<std::uint8_t> output)
        : output_(output),
          first_page_(reinterpret_cast<std::uintptr_t>(output.data()) & ~(synth::large_page - 1)),
          pages_(output.empty() ? 0 : page_of(output.size() - 1) + 1),
          states_(std::make_unique<std::atomic<int>[]>(pages_)) {}

    // The pages under output[from, to) are present once this returns.
    void before_writing(std::size_t from, std::size_t to) {
        if (from >= to) return;
        for (std::size_t page = page_of(from); page <= page_of(to - 1); ++page) bring_in(page);
    }

private:
    enum State : int { untouched, touching, present };

    std::size_t page_of(std::size_t offset) const {
        return static_cast<std::size_t>((reinterpret_cast<std::uintptr_t>(output_.data()) + offset - first_page_) /
                                        synth::large_page);
    }

    void bring_in(std::size_t page) {
        std::atomic<int>& state = states_[page];
        int seen = untouched;
        if (state.compare_exchange_strong(seen, touching, std::memory_order_acquire)) {
            // Its first byte within the output; no other thread writes the page before it is present.
            const std::uintptr_t start =
                std::max(first_page_ + page * synth::large_page, reinterpret_cast<std::uintptr_t>(output_.data()));
            *reinterpret_cast<volatile std::uint8_t*>(start) = 0;
            state.store(present, std::memory_order_release);
            state.notify_all();
            return;
        }
        while (seen != present) {
            state.wait(seen, std::memory_order_acquire);
            seen = state.load(std::memory_order_acquire);
        }
    }

    std::span<std::uint8_t> output_;
    std::uintptr_t first_page_;
    std::size_t pages_;
    std::unique_ptr<std::atomic<int>[]> states_;
};

// The runs of the track and the next one to be taken; shared by the decoding threads.
struct Runs {
    std::uint64_t total = 0;       // samples
    std::uint64_t run_length = 0;  // samples
    std::size_t count = 0;
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    FirstTouch* pages = nullptr;
};

// Decodes run `index` with the thread's decoder; the last run also reads on to the end of the
// track, so that a sample beyond the declared ones fails it.
bool decode_run(FLAC__StreamDecoder* decoder, Decoding& part, const Runs& runs, std::size_t index) {
    part.first = index * runs.run_length;
    part.end = std::min(runs.total, part.first + runs.run_length);
    part.index = index;
    part.written = 0;
    part.told = 0;
    // Before the seek: the run's first frame may come to the write callback within it.
    runs.pages->before_writing(2 * part.first, 2 * part.end);
    if (part.first > 0 && !FLAC__stream_decoder_seek_absolute(decoder, part.first)) return false;
    const std::uint64_t wanted = part.end - part.first;
    const bool last = part.end == part.total;
    while (!part.failed && (part.written < wanted || last)) {
        if (FLAC__stream_decoder_get_state(decoder) == FLAC__STREAM_DECODER_END_OF_STREAM) break;
        if (!FLAC__stream_decoder_process_single(decoder)) return false;
    }
    return !part.failed && part.written == wanted;
}

// One thread's decoding: runs taken in order until none is left or one has failed anywhere.
void decode_runs(Decoding& part, Runs& runs) {
    const Decoder decoder = open_decoder(part);
    if (!decoder) {
        runs.failed = true;
        return;
    }
    while (!runs.failed.load(std::memory_order_relaxed)) {
        const std::size_t index = runs.next.fetch_add(1, std::memory_order_relaxed);
        if (index >= runs.count) return;
        if (!decode_run(decoder.get(), part, runs, index)) {
            runs.failed = true;
            return;
        }
    }
}

std::span<std::uint8_t> output_bytes(const Decoding& shape) {
    auto* at = shape.points ? reinterpret_cast<std::uint8_t*>(shape.points) : shape.bytes;
    return {at, 2 * shape.total};
}

// Decodes into the output `shape` names (its track, total and output pointer set).
bool decode_in_parts(const Decoding& shape) {
    const std::uint64_t total = shape.total;
    if (total < smallest_parted_track) return false;
    Decoding opening = shape;
    if (!open_decoder(opening) || !opening.has_info) return false;
    const FLAC__StreamMetadata_StreamInfo& info = opening.info;
    if (info.channels != 1 || info.bits_per_sample != 16 || info.total_samples != total || info.max_blocksize == 0)
        return false;
    Runs runs;
    runs.total = total;
    runs.run_length = std::uint64_t{info.max_blocksize} * blocks_per_run;
    runs.count = static_cast<std::size_t>((total + runs.run_length - 1) / runs.run_length);
    const auto threads_wanted = static_cast<unsigned>(
        std::min<std::uint64_t>({most_threads, std::max(1u, std::thread::hardware_concurrency()), runs.count}));
    if (threads_wanted < 2) return false;
    if (shape.progress) {
        std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges;
        ranges.reserve(runs.count);
        for (std::size_t k = 0; k < runs.count; ++k)
            ranges.emplace_back(k * runs.run_length, std::min(total, (k + 1) * runs.run_length));
        shape.progress->share_out(std::move(ranges));
    }
    std::vector<Decoding> decodings(threads_wanted, shape);
    FirstTouch pages(output_bytes(shape));
    runs.pages = &pages;
    // This thread, already running, decodes beside the new ones; with no thread to spare it
    // decodes every run left itself.
    std::vector<std::thread> threads;
    try {
        for (unsigned k = 1; k < threads_wanted; ++k) threads.emplace_back([&, k] { decode_runs(decodings[k], runs); });
    } catch (const std::system_error&) {}
    decode_runs(decodings[0], runs);
    for (std::thread& thread : threads) thread.join();
    // The track was read once, so an embedded one's pages need not stay resident beside the points
    // decoded from them (a no-op for other memory; a later read brings them back unchanged). Once,
    // after every thread: each release costs the threads running a flush of their address
    // translations.
    base::release_embedded_pages(shape.track);
    return !runs.failed && runs.next.load() >= runs.count;
}

}  // namespace

bool decode_flac_in_parts(std::span<const std::uint8_t> track, std::span<std::uint8_t> output) {
    if (output.size() % 2 != 0) return false;
    Decoding shape{track, output.size() / 2};
    shape.bytes = output.data();
    return decode_in_parts(shape);
}

bool decode_flac_in_parts(std::span<const std::uint8_t> track, std::span<std::int16_t> points,
                          DecodeProgress* progress) {
    Decoding shape{track, points.size()};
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

void DecodeProgress::share_out(std::vector<std::pair<std::uint64_t, std::uint64_t>> runs) {
    const std::lock_guard held(lock_);
    written_.assign(runs.size(), 0);
    runs_ = std::move(runs);
    whole_runs_ = 0;
}

void DecodeProgress::written(std::size_t run, std::uint64_t points) {
    {
        const std::lock_guard held(lock_);
        written_[run] = points;
    }
    more_.notify_all();
}

std::uint64_t DecodeProgress::written_from_start() {
    while (whole_runs_ < runs_.size() && written_[whole_runs_] == runs_[whole_runs_].second - runs_[whole_runs_].first)
        ++whole_runs_;
    if (whole_runs_ == runs_.size()) return runs_.empty() ? 0 : runs_.back().second;
    return runs_[whole_runs_].first + written_[whole_runs_];
}

}  // namespace tarvel::player
