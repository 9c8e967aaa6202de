#pragma once
// A fixed 2x upsampler for stereo: a Kaiser-windowed half-band FIR, so every other output sample
// is the input delayed and the rest come from one short symmetric filter. It works a block at a
// time over a contiguous history (so the filter loop vectorises), carries that history from call
// to call and allocates nothing after construction.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tarvel::synth::detail {

// The instruction sets the filter loop is built for; every level gives the same samples. The level
// is chosen when an upsampler is made and called through a plain function pointer, so sanitizer
// builds (which cannot run a resolver before their runtime is up) run the same code.
enum class HalfBandLevel : std::uint8_t { plain = 0, avx2 = 1 };

// The best level this processor runs, found once.
[[nodiscard]] HalfBandLevel best_half_band_level();

class HalfBandUpsampler {
public:
    static constexpr std::size_t half_taps = 16;  // taps on each side of the centre, odd phase
    static constexpr std::size_t history = 2 * half_taps;
    static constexpr std::size_t chunk_frames = 64;  // input frames filtered per pass

    // Asking for a level this processor lacks is a caller's fault.
    explicit HalfBandUpsampler(HalfBandLevel level = best_half_band_level());

    // Upsamples one input span per channel into outputs twice as long: output frame 2i is input
    // frame i delayed by the filter's centre, frame 2i + 1 the interpolated frame after it.
    // Spans of unequal or wrong length are a caller's fault.
    void process(std::span<const float> left_in, std::span<const float> right_in, std::span<float> left_out,
                 std::span<float> right_out);

    // The filter's non-centre taps, doubled for the zero-stuffed input; they sum to 1.
    [[nodiscard]] static const std::array<double, history>& taps();

private:
    // One channel's input: the last history - 1 frames, then room for a chunk; and how many
    // frames in a row have been exactly zero up to the newest, to pass over silence.
    struct Window {
        std::array<float, history - 1 + chunk_frames> samples{};
        std::size_t quiet_frames = history - 1;
    };

    void process_chunk(Window& window, std::span<const float> in, std::span<float> out) const;

    using Interpolate = std::array<float, chunk_frames> (*)(const std::array<float, half_taps>& taps,
                                                            const float* window, std::size_t frames);

    Interpolate interpolate_;
    std::array<float, half_taps> folded_taps_{};  // taps()[j] for j < half_taps, the rest mirror them
    Window left_{};
    Window right_{};
};

}  // namespace tarvel::synth::detail
