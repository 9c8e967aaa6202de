#include "synth-core/soundfont/synth/half_band.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base-core/invariant.hpp"

namespace tarvel::synth::detail {
namespace {

using Sums = std::array<float, HalfBandUpsampler::chunk_frames>;
using Taps = std::array<float, HalfBandUpsampler::half_taps>;

// Zeroth-order modified Bessel function, for the Kaiser window.
double bessel_i0(double x) {
    double sum = 1.0, term = 1.0;
    for (int k = 1; k < 40; ++k) {
        term *= (x / (2.0 * k)) * (x / (2.0 * k));
        sum += term;
    }
    return sum;
}

std::array<double, HalfBandUpsampler::history> design_taps() {
    constexpr double beta = 8.0;  // about 80 dB of stop band
    constexpr int n = static_cast<int>(HalfBandUpsampler::history);
    std::array<double, HalfBandUpsampler::history> taps{};
    double sum = 0.0;
    for (int j = 0; j < n; ++j) {
        const double offset = (j - (n - 1) / 2.0);  // odd multiples of one half, in input samples
        const double ratio = offset / (n / 2.0);
        const double window = bessel_i0(beta * std::sqrt(1.0 - ratio * ratio)) / bessel_i0(beta);
        taps[j] = std::sin(std::numbers::pi * offset) / (std::numbers::pi * offset) * window;
        sum += taps[j];
    }
    for (double& t : taps) t /= sum;
    return taps;
}

// The filter's output for the first `frames` frames of a chunk: frame i sees
// window[i .. i + history - 1], oldest first. The taps are symmetric, so each pair of frames equally
// far from the centre shares one multiply, and looping over frames inside the loop over taps keeps
// every access contiguous. Inlined into each level below, so each is compiled for its instruction
// set; the lanes do the same float operations in the same order (no fused multiply-add), so every
// processor gives the same samples. The sums are a fresh array, which tells the compiler they
// cannot overlap the window.
[[gnu::always_inline]] inline Sums fold_and_sum(const Taps& taps, const float* window, std::size_t frames) {
    Sums sums{};
    for (std::size_t j = 0; j < HalfBandUpsampler::half_taps; ++j) {
        const float tap = taps[j];
        const float* early = window + j;
        const float* late = window + (HalfBandUpsampler::history - 1 - j);
        for (std::size_t i = 0; i < frames; ++i) sums[i] += tap * (early[i] + late[i]);
    }
    return sums;
}

Sums interpolate_plain(const Taps& taps, const float* window, std::size_t frames) {
    return fold_and_sum(taps, window, frames);
}

[[gnu::target("avx2")]] Sums interpolate_avx2(const Taps& taps, const float* window, std::size_t frames) {
    return fold_and_sum(taps, window, frames);
}

// Whether every sample is exactly zero; a sounding chunk answers at its first sample.
bool is_silent(std::span<const float> samples) {
    return std::all_of(samples.begin(), samples.end(), [](float sample) { return sample == 0.0f; });
}

}  // namespace

HalfBandLevel best_half_band_level() {
    static const HalfBandLevel best = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") ? HalfBandLevel::avx2 : HalfBandLevel::plain;
    }();
    return best;
}

HalfBandUpsampler::HalfBandUpsampler(HalfBandLevel level)
    : interpolate_(level == HalfBandLevel::avx2 ? interpolate_avx2 : interpolate_plain) {
    if (level > best_half_band_level())
        base::invariant_failure("half-band upsampler: this processor cannot run the level asked for");
    const auto& h = taps();
    for (std::size_t j = 0; j < half_taps; ++j) folded_taps_[j] = static_cast<float>(h[j]);
}

const std::array<double, HalfBandUpsampler::history>& HalfBandUpsampler::taps() {
    static const auto designed = design_taps();
    return designed;
}

void HalfBandUpsampler::process(std::span<const float> left_in, std::span<const float> right_in,
                                std::span<float> left_out, std::span<float> right_out) {
    const std::size_t frames = left_in.size();
    if (right_in.size() != frames || left_out.size() != 2 * frames || right_out.size() != 2 * frames)
        base::invariant_failure("half-band upsampler: output spans must be twice the input spans");
    for (std::size_t at = 0; at < frames; at += chunk_frames) {
        const std::size_t n = std::min(chunk_frames, frames - at);
        process_chunk(left_, left_in.subspan(at, n), left_out.subspan(2 * at, 2 * n));
        process_chunk(right_, right_in.subspan(at, n), right_out.subspan(2 * at, 2 * n));
    }
}

void HalfBandUpsampler::process_chunk(Window& window, std::span<const float> in, std::span<float> out) const {
    constexpr std::size_t kept = history - 1;
    const std::size_t n = in.size();
    std::copy(in.begin(), in.end(), window.samples.begin() + kept);
    // A silent window gives silent interpolated frames: a synthesizer with nothing sounding (a part
    // that rests) costs no filtering. Exact zeros only, so the output is the same either way.
    window.quiet_frames = is_silent(in) ? window.quiet_frames + n : 0;
    static constexpr std::array<float, chunk_frames> silence{};
    std::array<float, chunk_frames> sums;
    const float* interpolated = silence.data();
    if (window.quiet_frames < kept + n) {
        sums = interpolate_(folded_taps_, window.samples.data(), n);
        interpolated = sums.data();
    }
    // The centre of the filter sits between the two middle taps: the delayed input comes first.
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = window.samples[i + half_taps - 1];
        out[2 * i + 1] = interpolated[i];
    }
    std::copy_n(window.samples.begin() + static_cast<std::ptrdiff_t>(n), kept, window.samples.begin());
}

}  // namespace tarvel::synth::detail
