#pragma once
// The device buffer fill of the output callback: planar left/right chunks rendered into scratch
// arrays, interleaved into the device's channel layout and converted to its sample format. Written
// once over the sample type; it runs on the device thread, so it allocates, locks and throws nothing.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "base-core/checked_math.hpp"

namespace tarvel::device {

// The value a sample of this type holds when the device should be silent: the midpoint of the
// unsigned formats, zero otherwise.
template <typename Sample>
constexpr Sample silence_value() {
    if constexpr (std::is_unsigned_v<Sample>) {
        return static_cast<Sample>(Sample{1} << (std::numeric_limits<Sample>::digits - 1));
    } else {
        return Sample{0};
    }
}

// One f32 sample in the device's format. Not-a-number and infinities become silence; values are
// clamped to ±1 before scaling, so an overdriven mix clips instead of wrapping.
template <typename Sample>
Sample convert_sample(float x) {
    if (!std::isfinite(x)) x = 0.0f;
    x = std::min(1.0f, std::max(-1.0f, x));
    if constexpr (std::is_floating_point_v<Sample>) {
        return static_cast<Sample>(x);
    } else {
        using Signed = std::make_signed_t<Sample>;
        constexpr int bits = std::numeric_limits<std::make_unsigned_t<Sample>>::digits;
        constexpr float multiplier = static_cast<float>(std::uint64_t{1} << (bits - 1));
        // Truncation toward zero, saturating: 1.0 gives the signed maximum, -1.0 the minimum.
        const Signed value = base::saturating_cast<Signed>(x * multiplier);
        if constexpr (std::is_signed_v<Sample>) {
            return value;
        } else {
            // Adding the offset with wrap-around flips the top bit.
            return static_cast<Sample>(static_cast<Sample>(value) + silence_value<Sample>());
        }
    }
}

template <typename Sample>
void fill_silence(std::span<Sample> buffer) {
    std::fill(buffer.begin(), buffer.end(), silence_value<Sample>());
}

// The device-side state the fill needs, made before the stream is built so the callback never
// allocates: two scratch arrays of the chosen buffer size, the channel layout and the once-only
// real-time promotion request.
struct DeviceScratch {
    std::vector<float> left;
    std::vector<float> right;
    std::uint64_t channel_count = 2;
    std::uint64_t chunk_limit = 0;
    std::uint32_t promote_pending = 0;
    std::uint32_t promotion_buffer_frames = 0;
    std::uint32_t promotion_sample_rate = 0;
};

// Makes the scratch state for a buffer of `frames` frames, with promotion requested.
DeviceScratch make_device_scratch(std::uint32_t frames, std::uint16_t channels, std::uint32_t sample_rate);

// Fills a device buffer of interleaved samples. `render(left, right, frames)` renders one chunk of
// at most the chunk limit into the scratch arrays; `promote(frames, rate)` raises the thread's
// priority and is called once, on the first buffer. A buffer larger than a chunk is rendered in
// several chunks; a trailing partial frame is silence.
template <typename Sample, typename Render, typename Promote>
void fill_device_buffer(std::span<Sample> buffer, DeviceScratch& scratch, Render&& render, Promote&& promote) {
    if (std::exchange(scratch.promote_pending, 0u) == 1u) {
        promote(scratch.promotion_buffer_frames, scratch.promotion_sample_rate);
    }
    const std::uint64_t chunk =
        std::min<std::uint64_t>({scratch.chunk_limit, scratch.left.size(), scratch.right.size()});
    if (chunk == 0) {
        fill_silence(buffer);
        return;
    }
    const std::uint64_t channels = std::max<std::uint64_t>(scratch.channel_count, 1);
    const std::uint64_t span = base::checked_mul<std::uint64_t>(chunk, channels).value_or(buffer.size());
    std::size_t done = 0;
    while (done < buffer.size()) {
        const std::size_t samples = static_cast<std::size_t>(std::min<std::uint64_t>(buffer.size() - done, span));
        const std::size_t frames = static_cast<std::size_t>(samples / channels);
        if (samples >= channels) render(scratch.left.data(), scratch.right.data(), frames);
        Sample* out = buffer.data() + done;
        for (std::size_t k = 0; k < samples; ++k) {
            const std::size_t frame = static_cast<std::size_t>(k / channels);
            const std::size_t channel = static_cast<std::size_t>(k % channels);
            if (frame >= frames) {
                out[k] = silence_value<Sample>();
                continue;
            }
            float value = 0.0f;
            if (channels == 1) {
                value = (scratch.left[frame] + scratch.right[frame]) * 0.5f;
            } else if (channel == 0) {
                value = scratch.left[frame];
            } else if (channel == 1) {
                value = scratch.right[frame];
            }
            out[k] = convert_sample<Sample>(value);
        }
        done += samples;
    }
}

}  // namespace tarvel::device
