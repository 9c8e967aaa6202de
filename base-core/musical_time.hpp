#pragma once
// Musical time, written once: ticks at a resolution (ticks per quarter note), beats (quarter notes),
// frames at a sample rate and seconds, all at a tempo in quarter notes per minute; the length of a
// bar of a meter; and the host tempi a part follows.
//
// Where two callers evaluate the same quantity in different orders, each order has a name of its
// own: the orders differ in the last bit, and renders, exports and stored fingerprints were made with
// each caller's order, so a caller keeps the one it was written with. Rounding stays with the caller.

#include <concepts>
#include <cstdint>

namespace tarvel::base {

// ---- The host's tempo -------------------------------------------------------------------------

// The host tempi a part follows; outside them (or not a number) it keeps its own tempo.
inline constexpr double lowest_host_tempo = 10.0;
inline constexpr double highest_host_tempo = 500.0;

[[nodiscard]] constexpr bool usable_host_tempo(double tempo) {
    return tempo >= lowest_host_tempo && tempo <= highest_host_tempo;  // NaN fails both
}

// ---- Bars -------------------------------------------------------------------------------------

// Anything that carries a meter: a numerator over a denominator (4/4, 6/8, 7/16).
template <class Meter>
concept meter_fraction = requires(const Meter& meter) {
    { meter.numerator } -> std::convertible_to<std::uint64_t>;
    { meter.denominator } -> std::convertible_to<std::uint64_t>;
};

// numerator · 4 · resolution / denominator: one bar in ticks, rounded down; 0 for a zero denominator,
// which no validated meter has.
[[nodiscard]] constexpr std::uint64_t bar_ticks(const meter_fraction auto& meter, std::uint64_t ticks_per_quarter) {
    const auto denominator = static_cast<std::uint64_t>(meter.denominator);
    if (denominator == 0) return 0;
    return static_cast<std::uint64_t>(meter.numerator) * 4 * ticks_per_quarter / denominator;
}

// ---- Beats and frames -------------------------------------------------------------------------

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

// frame / frames per beat: the beat a frame lies on at a pace already set; 0 while no pace is set
// (frames per beat not above 0).
[[nodiscard]] constexpr double beats_at_frame(double frame, double frames_per_beat) {
    return frames_per_beat > 0.0 ? frame / frames_per_beat : 0.0;
}

// ---- Ticks --------------------------------------------------------------------------------------

// ticks / resolution: the beats a run of ticks lasts.
[[nodiscard]] constexpr double beats_in_ticks(double ticks, double ticks_per_quarter) {
    return ticks / ticks_per_quarter;
}

// frames per beat / resolution: the pace in frames of one tick.
[[nodiscard]] constexpr double frames_per_tick(double frames_per_beat, double ticks_per_quarter) {
    return frames_per_beat / ticks_per_quarter;
}

// ticks · frames per tick: the frame a tick falls on, stepwise through the pace a player keeps.
[[nodiscard]] constexpr double frames_at_tick(double ticks, double frames_per_tick) { return ticks * frames_per_tick; }

// rate · ticks · 60 / (resolution · tempo): the frames a run of ticks lasts, as one fraction of the
// tempo. Not bit-equal to the stepwise frames_at_tick(ticks, frames_per_tick(...)).
[[nodiscard]] constexpr double frames_in_ticks_at_tempo(double ticks, double sample_rate, double tempo,
                                                        double ticks_per_quarter) {
    return sample_rate * ticks * 60.0 / (ticks_per_quarter * tempo);
}

// ---- Seconds and milliseconds -------------------------------------------------------------------

// seconds · tempo / 60: the beats that a stretch of seconds lasts.
[[nodiscard]] constexpr double beats_in_seconds(double seconds, double tempo) { return seconds * tempo / 60.0; }

// beats · 60 / tempo: the seconds that a run of beats lasts.
[[nodiscard]] constexpr double seconds_in_beats(double beats, double tempo) { return beats * 60.0 / tempo; }

// resolution · tempo · seconds / 60: the ticks a stretch of seconds lasts.
[[nodiscard]] constexpr double ticks_in_seconds(double seconds, double tempo, double ticks_per_quarter) {
    return ticks_per_quarter * tempo * seconds / 60.0;
}

// ms · tempo · resolution / 60000: the ticks a stretch of milliseconds lasts, as one product.
[[nodiscard]] constexpr double ticks_in_ms(double ms, double tempo, double ticks_per_quarter) {
    return ms * tempo * ticks_per_quarter / 60000.0;
}

// resolution · tempo / 60000: the ticks of one millisecond, a factor that many lengths multiply by.
// ms · ticks_per_ms(...) is not bit-equal to ticks_in_ms(ms, ...).
[[nodiscard]] constexpr double ticks_per_ms(double tempo, double ticks_per_quarter) {
    return ticks_per_quarter * tempo / 60000.0;
}

// ticks / resolution · 60 / tempo in the caller's floating type: the seconds a run of ticks lasts.
template <std::floating_point Real>
[[nodiscard]] constexpr Real seconds_in_ticks(Real ticks, Real tempo, Real ticks_per_quarter) {
    return ticks / ticks_per_quarter * Real{60} / tempo;
}

}  // namespace tarvel::base
