#pragma once
// The build step of the planning entry: each harmonic span's strokes from the strum pattern
// vocabulary, swept string by string with gated lengths and seeded touch, and the rests where the
// hand moves to the next chord. Every duration is timed at the style's maximum tempo.

#include <cstdint>
#include <expected>

#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"
#include "arranger-core/style/options/guitar_setup.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// What the planning entry hands its build step.
struct GuitarBuildParameters {
    GuitarSetup setup;  // playing mode 8
    const sequencer::Song& song;
    std::uint64_t gate_ticks = 0;     // the setup's minimum gate
    std::uint64_t release_ticks = 0;  // the gap kept before the next stroke, 10 ms
    float ceiling_bpm = 0.0f;         // the style's maximum tempo
    std::uint8_t family = 0;          // the planner family, 0..=8
};

// Fills the chord-change rests, the omissions, the gestures and the notes of `performance`.
[[nodiscard]] std::expected<void, GuitarError> build_guitar_gestures(GuitarPerformance& performance,
                                                                     const GuitarBuildParameters& parameters);

// The touch of the k-th note of a stroke at `tick`.
[[nodiscard]] std::uint8_t planned_stroke_velocity(const GuitarSetup& setup, std::uint64_t tick, bool accent,
                                                   std::uint64_t k);

}  // namespace tarvel::arranger
