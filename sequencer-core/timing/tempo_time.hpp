#pragma once
// Time at a tempo: milliseconds and seconds to ticks and back, at a tempo in BPM and a resolution in
// ticks per quarter, rounded to whole ticks. The formulas are base-core's musical time; each keeps
// the operation order and rounding its callers are defined by, so that every part lands on the same
// tick on every machine.

#include <cstdint>

namespace tarvel::sequencer {

// ms × tempo × ticks per quarter / 60000, in double in that order, rounded up, down or to the
// nearest tick (halves away from zero); saturating, 0 for results below zero or not a number.
// Rounded up for the time a limb or hand needs, down for the time a note may give up.
[[nodiscard]] std::uint64_t ms_to_ticks_ceil(double ms, float tempo, std::uint16_t ticks_per_quarter);
[[nodiscard]] std::uint64_t ms_to_ticks_floor(double ms, float tempo, std::uint16_t ticks_per_quarter);
[[nodiscard]] std::uint64_t ms_to_ticks_nearest(double ms, float tempo, std::uint16_t ticks_per_quarter);

// ticks per quarter × tempo × seconds / 60, in double in that order, rounded to the nearest tick
// (halves away from zero); saturating, 0 for results below zero or not a number.
[[nodiscard]] std::uint64_t seconds_to_ticks_nearest(double seconds, float tempo, std::uint16_t ticks_per_quarter);

// tick / ticks per quarter × 60 / tempo, in 32-bit float in that order: the seconds the engine's
// line generators place notes in.
[[nodiscard]] float ticks_to_seconds(std::uint64_t tick, float tempo, std::uint16_t ticks_per_quarter);

}  // namespace tarvel::sequencer
