#pragma once
// Frames, beats and seconds at a tempo (quarter notes per minute) and a sample rate, and the one
// clamp of a gain to 0..1. Each conversion keeps the evaluation order its callers were written with:
// the orders differ in the last bit, so a caller keeps its own and results stay bit for bit.

#include <algorithm>

namespace tarvel::base {

// rate · 60 / tempo: the frames one beat lasts.
[[nodiscard]] constexpr double frames_per_beat(double sample_rate, double tempo) { return sample_rate * 60.0 / tempo; }

// tempo / (rate · 60): the beats one frame lasts.
[[nodiscard]] constexpr double beats_per_frame(double sample_rate, double tempo) {
    return tempo / (sample_rate * 60.0);
}

// 60 · beats · rate / tempo: the frame a beat position falls on.
[[nodiscard]] constexpr double frames_at_beat(double beats, double sample_rate, double tempo) {
    return 60.0 * beats * sample_rate / tempo;
}

// tempo / 60 · frames / rate: the beats that a run of frames lasts.
[[nodiscard]] constexpr double beats_in_frames(double frames, double sample_rate, double tempo) {
    return tempo / 60.0 * frames / sample_rate;
}

// seconds · tempo / 60: the beats that a stretch of seconds lasts.
[[nodiscard]] constexpr double beats_in_seconds(double seconds, double tempo) { return seconds * tempo / 60.0; }

// A gain held to 0..1 (a NaN is the caller's to refuse first).
[[nodiscard]] constexpr double clamp_unit_gain(double gain) { return std::min(1.0, std::max(0.0, gain)); }

}  // namespace tarvel::base
