#include "player-core/stream/render/output_level.hpp"

#include <algorithm>
#include <cmath>

namespace tarvel::player {
namespace {

// The larger of a running peak and a sample's magnitude. A NaN sample leaves the peak as it was, so
// one bad sample cannot blank the meter: what fmax gives, without a library call per sample.
float louder(float peak, float sample) {
    const float magnitude = std::fabs(sample);
    return magnitude > peak ? magnitude : peak;
}

}  // namespace

void apply_output_gain(OutputLevel& level, float* left, std::size_t left_frames, float* right, std::size_t right_frames,
                       float& current_gain, std::uint32_t sample_rate) {
    const double rate = static_cast<double>(std::max<std::uint32_t>(sample_rate, 1));
    const double step = std::min(200.0 / rate, 1.0);
    const double target = level.target_gain();
    const std::size_t n = std::min(left_frames, right_frames);
    // The ramp accumulates in double: in float, 240 steps of 1/240 fall just short of full scale.
    // Once the gain reaches its target it rests there, and the rest of the block takes one gain.
    double gain = current_gain;
    float block_peak = 0.0f;
    std::size_t i = 0;
    for (; i < n && gain != target; ++i) {
        gain += std::clamp(target - gain, -step, step);
        left[i] *= static_cast<float>(gain);
        right[i] *= static_cast<float>(gain);
        block_peak = louder(louder(block_peak, left[i]), right[i]);
    }
    const auto resting = static_cast<float>(gain);
    for (; i < n; ++i) {
        left[i] *= resting;
        right[i] *= resting;
        block_peak = louder(louder(block_peak, left[i]), right[i]);
    }
    if (n > 0) current_gain = resting;
    const float decay = static_cast<float>(std::exp(static_cast<double>(left_frames) / (rate * -0.18)));
    level.set_peak(std::fmax(level.peak() * decay, block_peak));
}

}  // namespace tarvel::player
