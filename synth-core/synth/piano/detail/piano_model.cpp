/*
 * Brings model settings, sample rates and velocities into the ranges that the voices compute with.
 */
#include "synth-core/synth/piano/piano_model.hpp"

#include <algorithm>
#include <cmath>

namespace tarvel::synth {

float finite_clamped(float value, float fallback, float low, float high) {
    // The finite test comes first because std::clamp would return NaN unchanged. Infinity also
    // gives the fallback, not the nearest bound.
    return std::clamp(std::isfinite(value) ? value : fallback, low, high);
}

PianoModel normalized_piano_model(const PianoModel& model) {
    const PianoModel defaults;
    return {finite_clamped(model.brightness, defaults.brightness, 0.0f, 1.0f),
            finite_clamped(model.hardness, defaults.hardness, 0.0f, 1.0f),
            finite_clamped(model.sustain_scale, defaults.sustain_scale, 0.0f, 1.0f),
            finite_clamped(model.spread, defaults.spread, 0.0f, 1.0f),
            finite_clamped(model.release_ms, defaults.release_ms, 20.0f, 5000.0f),
            finite_clamped(model.tuning_cents, defaults.tuning_cents, -100.0f, 100.0f),
            finite_clamped(model.output_level, defaults.output_level, 0.0f, 4.0f)};
}

// There is no upper limit; 100 becomes 8000 and NaN becomes 48000.
float normalized_piano_rate(float rate) { return std::isfinite(rate) ? std::max(rate, 8000.0f) : 48000.0f; }

unsigned velocity_byte(float velocity) {
    // Velocity 0.5 gives 63.5, rounded to 64. Anything below about 0.0039 gives 0, which
    // piano_note treats as a note-off.
    return static_cast<unsigned>(std::lround(finite_clamped(velocity, 0.0f, 0.0f, 1.0f) * 127.0f));
}

}  // namespace tarvel::synth
