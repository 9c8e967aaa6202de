// The sampled voice's per-frame render, on the audio thread: two four-point interpolations, one
// exponential for the low-pass, two square roots for the pan, no allocation.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "dsp-core/interpolate/catmull_rom.hpp"
#include "synth-core/synth/piano/sampled.hpp"

namespace tarvel::synth {
namespace {

float envelope_step(SampledEnvelope& e) {
    switch (e.stage) {
        case EnvelopeStage::Idle:
            return 0.0f;
        case EnvelopeStage::Attack:
            // Aiming above 1 lets the level cross 1 in finite time; an exponential aimed at 1
            // itself would only creep towards it.
            e.level += (1.3f - e.level) * e.attack_coefficient;
            if (e.level >= 1.0f) {
                e.level = 1.0f;
                e.stage = EnvelopeStage::Decay;
            }
            return e.level;
        case EnvelopeStage::Decay:
            // The target lies just under the sustain level for the same reason: with 0.7 it heads
            // for 0.699 and changes stage on the way.
            e.level += (e.sustain - 0.001f - e.level) * e.decay_coefficient;
            if (e.sustain >= e.level) e.stage = EnvelopeStage::Sustain;
            return e.level;
        case EnvelopeStage::Sustain:
            // Pulls the level back up after the small undershoot that ended the decay.
            e.level += (e.sustain - e.level) * e.decay_coefficient;
            return e.level;
        case EnvelopeStage::Release:
            e.level += (-0.0001f - e.level) * e.release_coefficient;
            // The target is below zero, so the level does pass this limit and the voice becomes
            // free.
            if (e.level <= 0.0001f) {
                e.level = 0.0f;
                e.stage = EnvelopeStage::Idle;
                return 0.0f;
            }
            return e.level;
    }
    return 0.0f;
}

}  // namespace

StereoFrame sampled_pan_gains(std::uint8_t key, float spread) {
    // Key 64 is the centre. At key 127 and spread 1 the pan is about 0.276, giving gains near 0.85
    // on the left and 1.13 on the right.
    const float pan = (static_cast<int>(key) - 64) / 64.0f * 0.28f * spread;
    return {std::sqrt(std::max(1.0f - pan, 0.1f)), std::sqrt(std::max(1.0f + pan, 0.1f))};
}

StereoFrame render_sampled_voice(SampledVoice& v) {
    if (v.envelope.stage == EnvelopeStage::Idle) return {};
    const PianoSample& sample = v.bank.samples()[v.current_sample];
    const SampleBuffer& buffer = *sample.buffer;
    // A recording that runs out ends the voice at once, in whatever stage the envelope is.
    if (v.position >= static_cast<double>(buffer.left.size())) {
        v.envelope.stage = EnvelopeStage::Idle;
        v.envelope.level = 0.0f;
        return {};
    }
    const float l = dsp::catmull_rom_at(buffer.left, v.position);
    const float r = dsp::catmull_rom_at(buffer.right, v.position);
    v.position += v.step;

    // Harder strikes are brighter: at full brightness the cutoff goes from about 14160 Hz for the
    // softest to 19200 Hz for the hardest.
    const float cutoff =
        std::clamp((0.28f * v.velocity_squared + 0.72f) * v.model.brightness, 0.0f, 1.0f) * 18000.0f + 1200.0f;
    // This form keeps k from exceeding 1 even when the cutoff is above half the sample rate, so
    // the filter stays stable.
    const float k = 1.0f - std::exp(-2.0f * std::numbers::pi_v<float> * cutoff / v.sample_rate);
    v.tone_left += (l - v.tone_left) * k;
    v.tone_right += (r - v.tone_right) * k;
    const float mid = (v.tone_left + v.tone_right) * 0.5f;
    // The spread scales the difference between the channels: 0 leaves the same mono signal in
    // both, 1 keeps the recorded width.
    const float side = (v.tone_left - v.tone_right) * 0.5f * v.model.spread;

    const StereoFrame pan = sampled_pan_gains(v.key, v.model.spread);
    // If this step ends the release, it returns 0, so the final frame is silent and the next call
    // returns early.
    const float e = envelope_step(v.envelope);
    const float a = v.velocity_squared * std::clamp(e, 0.0f, 1.0f) * sample.gain;
    return {pan.left * (mid + side) * a, pan.right * (mid - side) * a};
}

}  // namespace tarvel::synth
