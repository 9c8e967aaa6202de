#pragma once
// The sampled piano voice: one recorded stereo sample picked by key and velocity through the
// bank's layer table, read at the note's pitch with Catmull-Rom interpolation, shaped by an
// attack-decay-sustain-release envelope, a velocity-dependent low-pass, a stereo-width control and
// a constant-power pan.

#include <cstdint>

#include "synth-core/synth/piano/layers.hpp"
#include "synth-core/synth/piano/modal.hpp"
#include "synth-core/synth/piano/piano_model.hpp"

namespace tarvel::synth {

// The envelope's stage; idle, sounding and releasing as the pool sees the voice.
enum class EnvelopeStage : std::uint8_t { Idle, Attack, Decay, Sustain, Release };

// Attack, decay, sustain and release with per-frame coefficients fixed at creation.
struct SampledEnvelope {
    float sample_rate = 48000.0f;
    float attack_ms = 5.0f, decay_ms = 150.0f, release_ms = 250.0f;
    float sustain = 0.7f;
    float level = 0.0f;
    float attack_coefficient = 0.0f, decay_coefficient = 0.0f, release_coefficient = 0.0f;
    EnvelopeStage stage = EnvelopeStage::Idle;
};

// An idle envelope; inputs that are not finite take their defaults, then all are clamped.
[[nodiscard]] SampledEnvelope new_sampled_envelope(float sample_rate, float attack_ms, float decay_ms, float sustain,
                                                   float release_ms);

// One sampled voice: its bank, the recording and read position, tone and envelope.
struct SampledVoice {
    PianoSampleBank bank;
    std::size_t current_sample = 0;
    double position = 0.0;
    double step = 1.0;
    float sample_rate = 48000.0f;
    PianoModel model;
    float detune = 0.0f;
    float velocity_squared = 0.0f;
    float tone_left = 0.0f, tone_right = 0.0f;
    SampledEnvelope envelope;
    std::uint8_t key = 60;
};

// An idle voice: attack 0.5 ms, decay 1 ms, sustain 1.0, release from the model.
[[nodiscard]] SampledVoice new_sampled_voice(float sample_rate, PianoSampleBank bank, const PianoModel& model);

// A strike on the layer's recording from its start, or a release when the velocity is 0. The
// envelope level is not reset: a strike on a sounding voice attacks from where it is.
void sampled_note(SampledVoice& voice, std::uint8_t key, float detune_cents, float velocity);

void release_sampled_voice(SampledVoice& voice);

// Back to the creation state (the cut of the piano's fade).
void reset_sampled_voice(SampledVoice& voice);

// Constant-power pan gains (left, right) of a key: centre key 64, depth 0.28 times the spread.
[[nodiscard]] StereoFrame sampled_pan_gains(std::uint8_t key, float spread);

// One stereo frame; (0, 0) when idle. The voice ends at the end of its recording.
[[nodiscard]] StereoFrame render_sampled_voice(SampledVoice& voice);

}  // namespace tarvel::synth
