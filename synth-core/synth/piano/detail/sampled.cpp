/*
 * Plays recordings from a sample bank at the pitch of the struck key. sampled_note picks the
 * recording through the layer table and sets the step, the distance the read position moves per
 * output frame; the render then reads, filters and shapes it. The envelope stage also says whether
 * the voice is in use: Idle means free. The step depends on recording, key and detune, so it must
 * be recomputed after any of them changes.
 */
#include "synth-core/synth/piano/sampled.hpp"

#include <algorithm>
#include <cmath>

namespace tarvel::synth {
namespace {

// Recording samples per output sample for the current recording at the voice's key and detune.
double step_for(const SampledVoice& v) {
    const PianoSample& sample = v.bank.samples()[v.current_sample];
    // A key above the recording's root plays faster. Key 72 on a root of 60 is 1200 cents up, so a
    // 44.1 kHz recording in a 48 kHz voice steps 0.91875 * 2 = 1.8375.
    double cents = v.detune + (static_cast<int>(v.key) - static_cast<int>(sample.root_key)) * 100.0 +
                   v.model.tuning_cents + sample.fine_tune_cents;
    cents = std::isfinite(cents) ? std::clamp(cents, -9600.0, 9600.0) : 0.0;
    return (static_cast<double>(sample.buffer->sample_rate) / v.sample_rate) * std::exp2(cents / 1200.0);
}

}  // namespace

SampledEnvelope new_sampled_envelope(float sample_rate, float attack_ms, float decay_ms, float sustain,
                                     float release_ms) {
    SampledEnvelope e;
    e.sample_rate = normalized_piano_rate(sample_rate);
    e.attack_ms = finite_clamped(attack_ms, 5.0f, 0.5f, 20000.0f);
    e.decay_ms = finite_clamped(decay_ms, 150.0f, 1.0f, 20000.0f);
    e.sustain = finite_clamped(sustain, 0.7f, 0.0f, 1.0f);
    e.release_ms = finite_clamped(release_ms, 250.0f, 2.0f, 30000.0f);
    const double per_ms = e.sample_rate / 1000.0;
    // The attack aims at 1.3 and stops at 1. ln(1.3 / 0.3) = 1.466337 is the span that makes it
    // arrive after attack_ms.
    e.attack_coefficient = static_cast<float>(1.0 - std::exp(-1.466337 / std::max(e.attack_ms * per_ms, 1.0)));
    // The decay aims 0.001 below the sustain level and takes decay_ms to come down to it. For a
    // sustain of 0.7 the span is ln(301), about 5.71; for 1 the logarithm is about 0, so a tiny
    // minimum keeps it positive.
    const double decay_span = std::max(std::log((1.0 - e.sustain + 0.001) / 0.001), 1.1920929e-7);
    e.decay_coefficient = static_cast<float>(1.0 - std::exp(-decay_span / std::max(e.decay_ms * per_ms, 1.0)));
    // From level 1 the release, which aims just below zero, would reach zero after release_ms; the
    // render ends it slightly earlier, at 0.0001.
    e.release_coefficient = static_cast<float>(1.0 - std::exp(-9.210441 / std::max(e.release_ms * per_ms, 1.0)));
    return e;
}

SampledVoice new_sampled_voice(float sample_rate, PianoSampleBank bank, const PianoModel& model) {
    SampledVoice v{std::move(bank),
                   0,
                   0.0,
                   1.0,
                   sample_rate,
                   model,
                   0.0f,
                   0.0f,
                   0.0f,
                   0.0f,
                   new_sampled_envelope(sample_rate, 0.5f, 1.0f, 1.0f, model.release_ms),
                   60};
    v.step = step_for(v);
    return v;
}

void sampled_note(SampledVoice& v, std::uint8_t key, float detune_cents, float velocity) {
    const float vel = finite_clamped(velocity, 0.0f, 0.0f, 1.0f);
    if (vel * vel == 0.0f) {
        release_sampled_voice(v);
        return;
    }
    v.key = std::min<std::uint8_t>(key, 127);
    v.detune = finite_clamped(detune_cents, 0.0f, -1200.0f, 1200.0f);
    v.velocity_squared = vel * vel;
    // This index needs no range check, because the bank was checked when it was made.
    v.current_sample = v.bank.layers()[layer_index(v.key, vel)];
    v.position = 0.0;
    v.tone_left = v.tone_right = 0.0f;
    // Comes after the new recording, key and detune are stored, since step_for reads them.
    v.step = step_for(v);
    // The envelope level is not reset, so a voice that is still sounding attacks from its present
    // level and not from zero.
    v.envelope.stage = EnvelopeStage::Attack;
}

void release_sampled_voice(SampledVoice& v) {
    // An idle voice stays idle; a release stage would make the render treat it as sounding.
    if (v.envelope.stage != EnvelopeStage::Idle) v.envelope.stage = EnvelopeStage::Release;
}

void reset_sampled_voice(SampledVoice& v) {
    v.envelope.stage = EnvelopeStage::Idle;
    v.envelope.level = 0.0f;
    v.current_sample = 0;
    v.position = 0.0;
    v.key = 60;
    v.detune = v.velocity_squared = 0.0f;
    v.tone_left = v.tone_right = 0.0f;
    v.step = step_for(v);
}

}  // namespace tarvel::synth
