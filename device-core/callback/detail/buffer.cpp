/*
 * Both scratch arrays and the chunk limit get the same length, so the chunk the fill takes, the
 * smallest of the three, is exactly `frames`.
 */
#include "device-core/callback/buffer.hpp"

namespace tarvel::device {

DeviceScratch make_device_scratch(std::uint32_t frames, std::uint16_t channels, std::uint32_t sample_rate) {
    DeviceScratch scratch;
    scratch.left.assign(frames, 0.0f);
    scratch.right.assign(frames, 0.0f);
    // Zero channels count as one, as in the fill.
    scratch.channel_count = std::max<std::uint64_t>(channels, 1);
    scratch.chunk_limit = frames;
    scratch.promote_pending = 1;
    scratch.promotion_buffer_frames = frames;
    scratch.promotion_sample_rate = sample_rate;
    return scratch;
}

}  // namespace tarvel::device
