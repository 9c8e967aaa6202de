// The modal voice's per-frame render, on the audio thread: two complex rotations per partial and a
// few multiplies; a sine and a power per frame only while the hammer noise lasts.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "synth-core/synth/piano/modal.hpp"

namespace tarvel::synth {
namespace {

// The same fraction that decay_factor uses as the end of a decay.
constexpr float audible = 0.00001f;

// Turns the phasor one step and pulls its magnitude back to 1.
void step(Oscillator& o) {
    const double x = o.y * o.sin_step + o.x * o.cos_step;
    const double y = o.y * o.cos_step - o.x * o.sin_step;
    // One Newton step towards 1 / sqrt(x * x + y * y), without a root. For a squared magnitude of
    // 1.02 it gives 0.99, which brings the square back to about 0.9997 and stops rounding errors
    // from growing.
    const double restore = (3.0 - (x * x + y * y)) / 2.0;
    o.x = x * restore;
    o.y = y * restore;
}

float hammer_noise(ModalVoice& v) {
    if (v.noise_position >= v.noise_length) return 0.0f;
    // The multiplication wraps at 32 bits. The upper 24 bits are then scaled to the range -1 to 1.
    v.noise_seed = v.noise_seed * 1664525u + 1013904223u;
    const float white = static_cast<float>((v.noise_seed >> 8) / 8388607.5 - 1.0);
    v.noise_low_1 += (white - v.noise_low_1) * v.noise_coefficient_420;
    v.noise_low_2 += (v.noise_low_1 - v.noise_low_2) * v.noise_coefficient_420;
    v.noise_high += (v.noise_low_2 - v.noise_high) * v.noise_coefficient_75;
    // Two low-passes at 420 Hz minus a slower one at 75 Hz leave the band between them.
    const float band = v.noise_low_2 - v.noise_high;
    const double window =
        std::pow(std::max(std::sin(std::numbers::pi * (v.noise_position + 0.5) / v.noise_length), 0.0), 1.6);
    v.noise_position += 1;
    return static_cast<float>((0.16 * v.model.hardness + 0.14) * window * band * v.velocity_squared);
}

}  // namespace

StereoFrame render_modal_voice(ModalVoice& v) {
    if (!v.active) return {};
    double left = 0.0, right = 0.0;
    float loudest = 0.0f;
    for (unsigned i = 0; i < v.partial_count; ++i) {
        ModalPartial& p = v.partials[i];
        if (v.releasing) {
            p.first_stage *= p.release_factor;
            p.second_stage *= p.release_factor;
        } else {
            p.first_stage *= p.first_factor;
            p.second_stage *= p.second_factor;
        }
        // The level chases the sum of both stages, so a strike ramps in over the attack time
        // instead of jumping.
        p.level += (p.first_stage + p.second_stage - p.level) * v.attack_coefficient;
        // The phase is read before it advances, so a fresh voice starts at a sine of exactly zero.
        const double a = p.string_a.x, b = p.string_b.x;
        step(p.string_a);
        step(p.string_b);
        left += (0.64 * a + 0.36 * b) * p.level;
        right += (0.36 * a + 0.64 * b) * p.level;
        // The stages count as well as the level, because just after a strike the level is still
        // close to zero.
        loudest = std::max({loudest, std::fabs(p.first_stage + p.second_stage), std::fabs(p.level)});
    }
    const float noise = hammer_noise(v);
    v.tone_left += (static_cast<float>(left) - v.tone_left) * v.tone_coefficient;
    v.tone_right += (static_cast<float>(right) - v.tone_right) * v.tone_coefficient;
    // The noise and the low-pass tails must also have finished, or the end of the voice could be
    // heard as a step.
    const bool sounding = loudest >= audible || v.noise_position < v.noise_length ||
                          std::fabs(v.tone_left) >= audible || std::fabs(v.tone_right) >= audible;
    if (!sounding) {
        cut_modal_voice(v);
        return {};
    }
    // The noise joins after the low-pass, equal in both channels until the pan gains.
    return {(0.58f * v.tone_left + noise) * v.gain_left, (0.58f * v.tone_right + noise) * v.gain_right};
}

}  // namespace tarvel::synth
