#include "synth-core/soundfont/synth/half_band.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace tarvel::synth::detail {
namespace {

constexpr std::size_t input_frames = 1000;

// Noise with a rest in the middle, long enough that whole chunks and their history fall silent
// (where the upsampler skips its filter) before the noise comes back.
std::vector<float> random_signal(std::uint32_t seed) {
    std::mt19937 draw(seed);
    std::uniform_real_distribution<float> sample(-1.0f, 1.0f);
    std::vector<float> signal(input_frames);
    for (float& s : signal) s = sample(draw);
    std::fill(signal.begin() + 400, signal.begin() + 600, 0.0f);
    return signal;
}

// The textbook form: zero-stuff the input to twice the rate and run it through the whole filter
// (centre tap 1, the odd taps between), delayed so the filter is causal. Computed in double.
std::vector<float> reference_upsample(const std::vector<float>& input) {
    const auto& h = HalfBandUpsampler::taps();
    constexpr std::size_t length = 2 * HalfBandUpsampler::history;  // the full filter, and its delay
    std::array<double, length> filter{};
    filter[HalfBandUpsampler::history] = 1.0;
    for (std::size_t j = 0; j < HalfBandUpsampler::history; ++j) filter[2 * j + 1] = h[j];
    std::vector<double> stuffed(2 * input.size(), 0.0);
    for (std::size_t i = 0; i < input.size(); ++i) stuffed[2 * i] = input[i];
    std::vector<float> out(stuffed.size());
    for (std::size_t t = 0; t < stuffed.size(); ++t) {
        double sum = 0.0;
        for (std::size_t k = 0; k < length && k <= t; ++k) sum += filter[k] * stuffed[t - k];
        out[t] = static_cast<float>(sum);
    }
    return out;
}

struct Stereo {
    std::vector<float> left, right;
};

Stereo upsample_in_blocks(const std::vector<float>& left, const std::vector<float>& right, std::size_t block,
                          HalfBandLevel level = best_half_band_level()) {
    HalfBandUpsampler upsampler(level);
    Stereo out{std::vector<float>(2 * left.size()), std::vector<float>(2 * right.size())};
    for (std::size_t at = 0; at < left.size(); at += block) {
        const std::size_t n = std::min(block, left.size() - at);
        upsampler.process(std::span(left).subspan(at, n), std::span(right).subspan(at, n),
                          std::span(out.left).subspan(2 * at, 2 * n), std::span(out.right).subspan(2 * at, 2 * n));
    }
    return out;
}

// The fast form folds the symmetric taps, filters a chunk at a time, skips silent chunks and carries
// its history across calls; any slip in the history's hand-over, the fold, the skip or the channel
// order shows against the plain convolution, whatever the block size (single frames, odd sizes,
// sizes across its chunk).
TEST(HalfBandUpsampler, EqualsThePlainConvolutionForAnyBlockSize) {
    const std::vector<float> left = random_signal(1), right = random_signal(2);
    const std::vector<float> expected_left = reference_upsample(left), expected_right = reference_upsample(right);
    for (const std::size_t block : {1u, 3u, 31u, 64u, 65u, 127u, 500u, 1000u}) {
        const Stereo out = upsample_in_blocks(left, right, block);
        for (std::size_t t = 0; t < out.left.size(); ++t) {
            ASSERT_NEAR(out.left[t], expected_left[t], 1e-6) << "block " << block << ", frame " << t;
            ASSERT_NEAR(out.right[t], expected_right[t], 1e-6) << "block " << block << ", frame " << t;
        }
    }
}

// The vector level must give the plain level's samples bit for bit (a fused multiply-add or a
// reordered sum would not), so a render sounds the same on every processor.
TEST(HalfBandUpsampler, TheVectorLevelGivesThePlainSamplesExactly) {
    if (best_half_band_level() != HalfBandLevel::avx2) GTEST_SKIP() << "this processor has no AVX2";
    const std::vector<float> left = random_signal(3), right = random_signal(4);
    for (const std::size_t block : {7u, 64u, 1000u}) {
        const Stereo plain = upsample_in_blocks(left, right, block, HalfBandLevel::plain);
        const Stereo vector = upsample_in_blocks(left, right, block, HalfBandLevel::avx2);
        ASSERT_EQ(0, std::memcmp(plain.left.data(), vector.left.data(), plain.left.size() * sizeof(float))) << block;
        ASSERT_EQ(0, std::memcmp(plain.right.data(), vector.right.data(), plain.right.size() * sizeof(float))) << block;
    }
}

// A steady level comes out at the same level on both phases once the history has filled: the taps
// hold unity gain, so the interpolated frames neither boost nor dip a held signal.
TEST(HalfBandUpsampler, HoldsASteadyLevel) {
    const std::vector<float> steady(input_frames, 0.5f);
    const Stereo out = upsample_in_blocks(steady, steady, 100);
    for (std::size_t t = 2 * HalfBandUpsampler::history; t < out.left.size(); ++t)
        ASSERT_NEAR(out.left[t], 0.5f, 1e-6) << t;
}

}  // namespace
}  // namespace tarvel::synth::detail
