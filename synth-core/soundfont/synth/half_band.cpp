#include "synth-core/soundfont/synth/half_band.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "base-core/invariant.hpp"

namespace tarvel::synth::detail {
namespace {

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

}  // namespace

HalfBandUpsampler::HalfBandUpsampler() {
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
    std::copy(in.begin(), in.end(), window.begin() + kept);
    // Input frame i sees window[i .. i + history - 1], oldest first. The taps are symmetric, so each
    // pair of frames equally far from the centre shares one multiply; looping over frames inside
    // the loop over taps keeps every access contiguous.
    std::array<float, chunk_frames> interpolated{};
    for (std::size_t j = 0; j < half_taps; ++j) {
        const float tap = folded_taps_[j];
        const float* early = window.data() + j;
        const float* late = window.data() + (history - 1 - j);
        for (std::size_t i = 0; i < n; ++i) interpolated[i] += tap * (early[i] + late[i]);
    }
    // The centre of the filter sits between the two middle taps: the delayed input comes first.
    for (std::size_t i = 0; i < n; ++i) {
        out[2 * i] = window[i + half_taps - 1];
        out[2 * i + 1] = interpolated[i];
    }
    std::copy(window.begin() + static_cast<std::ptrdiff_t>(n), window.begin() + static_cast<std::ptrdiff_t>(n + kept),
              window.begin());
}

}  // namespace tarvel::synth::detail
