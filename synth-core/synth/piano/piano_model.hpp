#pragma once
// The seven shared parameters of the built-in piano. Every voice reads them; values that are not
// finite fall back to their defaults and every value is clamped into its range.

namespace tarvel::synth {

struct PianoModel {
    float brightness = 0.62f;     // output low-pass cut-off and hammer width, 0..1
    float hardness = 0.52f;       // hammer contact: attack smoothing, noise length and level, 0..1
    float sustain_scale = 0.68f;  // scales both decay stages, 0..1
    float spread = 0.72f;         // stereo position by key and detune between the strings, 0..1
    float release_ms = 650.0f;    // release decay, 20..5000 ms
    float tuning_cents = 0.0f;    // global tuning offset, -100..100 cents
    float output_level = 0.9f;    // mix gain of the piano, 0..4
    bool operator==(const PianoModel&) const = default;
};

// The model with non-finite values replaced by the defaults and all values clamped.
[[nodiscard]] PianoModel normalized_piano_model(const PianoModel& model);

// The piano's working sample rate: at least 8,000 Hz, and 48,000 Hz for a rate that is not finite.
[[nodiscard]] float normalized_piano_rate(float rate);

// A float, or `fallback` when it is not finite, clamped into [low, high].
[[nodiscard]] float finite_clamped(float value, float fallback, float low, float high);

// Velocity 0..1 as a MIDI byte, rounded half away from zero; a value that is not finite is 0.
[[nodiscard]] unsigned velocity_byte(float velocity);

}  // namespace tarvel::synth
