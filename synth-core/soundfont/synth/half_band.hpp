#pragma once
// A fixed 2x upsampler for stereo: a Kaiser-windowed half-band FIR, so every other output sample
// is the input delayed and the rest come from one short symmetric filter. It carries its history
// from call to call and allocates nothing after construction.

#include <array>
#include <cstddef>

namespace tarvel::synth::detail {

class HalfBandUpsampler {
public:
    static constexpr std::size_t half_taps = 16;  // taps on each side of the centre, odd phase
    static constexpr std::size_t history = 2 * half_taps;

    // The two output frames that follow one input frame.
    struct FramePair {
        float left[2];
        float right[2];
    };

    HalfBandUpsampler();
    [[nodiscard]] FramePair push(float left, float right);

    // The filter's non-centre taps, doubled for the zero-stuffed input; they sum to 1.
    [[nodiscard]] static const std::array<double, history>& taps();

private:
    std::array<float, history> left_{};
    std::array<float, history> right_{};
    std::size_t newest_ = history - 1;
};

}  // namespace tarvel::synth::detail
