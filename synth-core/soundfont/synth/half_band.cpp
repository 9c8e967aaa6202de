#include "synth-core/soundfont/synth/half_band.hpp"

#include <cmath>
#include <numbers>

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

HalfBandUpsampler::HalfBandUpsampler() { (void)taps(); }

const std::array<double, HalfBandUpsampler::history>& HalfBandUpsampler::taps() {
    static const auto designed = design_taps();
    return designed;
}

HalfBandUpsampler::FramePair HalfBandUpsampler::push(float left, float right) {
    newest_ = (newest_ + 1) % history;
    left_[newest_] = left;
    right_[newest_] = right;
    const auto& h = taps();
    double interpolated_left = 0.0, interpolated_right = 0.0;
    for (std::size_t j = 0; j < history; ++j) {
        const std::size_t at = (newest_ + 1 + j) % history;  // oldest first
        interpolated_left += h[j] * left_[at];
        interpolated_right += h[j] * right_[at];
    }
    // The centre of the filter sits between the two middle taps: the delayed input comes first.
    const std::size_t centre = (newest_ + 1 + half_taps - 1) % history;
    return {{left_[centre], static_cast<float>(interpolated_left)},
            {right_[centre], static_cast<float>(interpolated_right)}};
}

}  // namespace tarvel::synth::detail
