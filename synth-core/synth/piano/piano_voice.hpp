#pragma once
// One voice of the built-in piano: a modal or a sampled voice wrapped with the short fade that
// silences it within 3 ms when every voice must stop at once. The voice pool sees it as idle,
// sounding, releasing (its model's release phase) or fading.

#include <cstdint>
#include <span>
#include <variant>

#include "synth-core/synth/piano/modal.hpp"
#include "synth-core/synth/piano/sampled.hpp"

namespace tarvel::synth {

struct PianoVoice {
    std::variant<ModalVoice, SampledVoice> model;
    bool fading = false;
    float fade_gain = 1.0f;
    float fade_factor = 1.0f;  // per frame; reaches 0.001 (-60 dB) in 3 ms
};

// The per-frame fade factor for the rate: exp(-6.9077554 / (max(rate, 8000) * 0.003)).
[[nodiscard]] float piano_fade_factor(float sample_rate);

// Conditions as the pool sees them: active (sounding) and in the release phase.
[[nodiscard]] bool piano_voice_active(const PianoVoice& voice);
[[nodiscard]] bool piano_voice_releasing(const PianoVoice& voice);

// A voice that is fading is cut first; a voice still sounding takes the strike on top.
void start_piano_voice(PianoVoice& voice, std::uint8_t key, float detune_cents, float velocity);
// Into the release phase (pool_release_key, pool_release_all).
void release_piano_voice(PianoVoice& voice);
// Starts (or restarts) the 3 ms fade.
void fade_piano_voice(PianoVoice& voice);

// Adds the voice's frames into the buffers (equal lengths), stopping once it falls silent.
void render_piano_voice(PianoVoice& voice, std::span<float> left, std::span<float> right);

}  // namespace tarvel::synth
