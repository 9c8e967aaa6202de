#pragma once
// The modal piano voice: up to 20 partials of a stiff string, each a pair of slightly detuned
// sine oscillators (the two strings of a unison) with a two-stage decay, a common release and a
// smoothed attack; a short filtered noise burst for the hammer; a one-pole low-pass for brightness;
// a constant-power pan by key. Note setup lives here, the per-frame render in modal_render.cpp.

#include <array>
#include <cstdint>

#include "synth-core/synth/piano/piano_model.hpp"

namespace tarvel::synth {

inline constexpr std::size_t modal_partials = 20;

// A complex oscillator: a unit phasor turned by a fixed rotation every frame.
struct Oscillator {
    double x = 0.0, y = 1.0;
    double sin_step = 0.0, cos_step = 1.0;
};

// One partial: two strings, the heard level and the two decay stages.
struct ModalPartial {
    Oscillator string_a, string_b;
    float level = 0.0f;                                                      // smoothed amplitude, what is heard
    float first_stage = 0.0f;                                                // the fast decay component
    float second_stage = 0.0f;                                               // the slow decay component
    float first_factor = 0.0f, second_factor = 0.0f, release_factor = 0.0f;  // per-frame decay
};

// The whole state of one modal voice; setup writes it, the render steps it.
struct ModalVoice {
    std::array<ModalPartial, modal_partials> partials{};
    unsigned partial_count = 0;
    float sample_rate = 48000.0f;
    PianoModel model;
    std::uint8_t key = 60;
    float detune = 0.0f;
    float velocity = 0.0f, velocity_squared = 0.0f;
    bool active = false, releasing = false;
    float attack_coefficient = 0.0f;
    float tone_coefficient = 0.5f, tone_left = 0.0f, tone_right = 0.0f;
    float gain_left = 1.0f, gain_right = 1.0f;
    std::uint32_t noise_position = 0, noise_length = 0;
    float noise_low_1 = 0.0f, noise_low_2 = 0.0f, noise_high = 0.0f;
    float noise_coefficient_420 = 0.0f, noise_coefficient_75 = 0.0f;
    std::uint32_t noise_seed = 1;
    std::uint32_t strike_count = 0;
};

// One output frame of a voice.
struct StereoFrame {
    float left = 0.0f, right = 0.0f;
};

// An idle voice for the rate (already at least 8,000 Hz) and model.
[[nodiscard]] ModalVoice new_modal_voice(float sample_rate, const PianoModel& model);

// A strike (which builds on a voice that still sounds), or a release when the velocity is 0.
void modal_note(ModalVoice& voice, std::uint8_t key, float detune_cents, float velocity);

// Into the release phase, when sounding.
void release_modal_voice(ModalVoice& voice);

// Silence at once: the short fade of the piano ends here; phasors and rotations stay.
void cut_modal_voice(ModalVoice& voice);

// One stereo frame; (0, 0) when the voice is not active. The voice ends itself once inaudible.
[[nodiscard]] StereoFrame render_modal_voice(ModalVoice& voice);

// The per-sample factor that lowers an amplitude by 100 dB in `seconds`.
[[nodiscard]] double decay_factor(double seconds, double sample_rate);

}  // namespace tarvel::synth
