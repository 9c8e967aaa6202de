#pragma once
// Decoding a long mono 16-bit FLAC track on several threads at once: the track's frames are
// independent, so the threads take its runs of samples in order, each seeking to the start of its
// run and decoding it straight into its place. Only for tracks that declare exactly the samples
// wanted; anything unexpected (another layout, a damaged frame, a sample more or less than
// declared) gives up, and the caller decodes the track once through, which reports what is wrong.

#include <bit>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace tarvel::player {

// One decoded sample as the SF2 stores it: 16 bits, little-endian.
inline void put_sample(std::uint8_t* at, std::int32_t sample) {
    const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample));
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &value, 2);
    } else {
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
    }
}

// Writes the track's samples as 16-bit little-endian values over `output` (exactly two bytes per
// sample) and returns true, or returns false with `output` in an unspecified state. Short tracks
// are not worth the threads: false without trying.
[[nodiscard]] bool decode_flac_in_parts(std::span<const std::uint8_t> track, std::span<std::uint8_t> output);
// How far decoding in parts has got, for a thread that reads the points as they are written (the
// SF2's digest): the points from the start up to `written_from_start` are written for good.
class DecodeProgress {
public:
    // Waits until more than `known` points from the start are written, and returns how many are;
    // nullopt once the decoding gave up (the points may then be written again by other means).
    [[nodiscard]] std::optional<std::uint64_t> wait_beyond(std::uint64_t known);
    // The decoding gave up: every wait ends.
    void abandon();

    // The decoding side: the runs' ranges, in order, before any is written; then each run's
    // count of points written from its start.
    void share_out(std::vector<std::pair<std::uint64_t, std::uint64_t>> runs);
    void written(std::size_t run, std::uint64_t points);

private:
    std::uint64_t written_from_start();  // under the lock
    std::mutex lock_;
    std::condition_variable more_;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> runs_;
    std::vector<std::uint64_t> written_;
    std::size_t whole_runs_ = 0;  // the runs from the start that are written whole
    bool abandoned_ = false;
};

// The same into native 16-bit points, one a sample, telling `progress` (when given) how far it got;
// it never abandons the progress itself.
[[nodiscard]] bool decode_flac_in_parts(std::span<const std::uint8_t> track, std::span<std::int16_t> points,
                                        DecodeProgress* progress = nullptr);

}  // namespace tarvel::player
