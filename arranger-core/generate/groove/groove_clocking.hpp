#pragma once
// Groove clocking: the drums of a style without a catalog recipe, rendered over one time segment.
// A beat clock lays a grid over the segment, the drum program's tables choose the strokes of each
// step, swing or the groove feel moves them, and the result is a list of timed groove events.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arranger-core/generate/groove/groove_patterns.hpp"
#include "arranger-core/records/drum_hit.hpp"
#include "rhythm-core/feel/groove_feel.hpp"

namespace tarvel::arranger {

// What the drum program needs to know about the kit, the clock and the style.
struct DrumProgramState {
    std::vector<DrumKind> kit_kinds;                // a stroke of another kind is never emitted
    std::vector<float> beat_times;                  // seconds of each beat, for a mapped clock
    std::optional<float> tempo;                     // BPM; when set the clock is uniform at it
    std::optional<rhythm::GrooveFeel> groove_feel;  // none: positions are swung by `swing`
    std::uint32_t count = 32;                       // carried from the program row; unused by the grid
    float clock_offset = 0.0f;                      // seconds of beat 0 on a uniform clock
    float swing = 0.0f;                             // 0..=0.45 of a subdivision step
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;
    std::uint8_t subdivision = 1;  // 1..=16 steps per beat of the cymbal line
    float intensity = 0.76f;       // scales every event's velocity
    float ghost_level = 0.0f;      // scales ghost strokes' velocity
    std::uint8_t crash = 1;        // 1: the first segment may open with a crash
    std::uint8_t program = 0;      // the drum program, 0..=9

    bool operator==(const DrumProgramState&) const = default;
};

// Where the phrase of a segment starts and ends, for phrase-shaped programs.
struct PhraseAnchor {
    float anchor_seconds = 0.0f;
    float phrase_end_seconds = 0.0f;

    bool operator==(const PhraseAnchor&) const = default;
};

// One time segment to render.
struct GrooveSegment {
    std::string label;
    float start = 0.0f;               // seconds
    float end = 0.0f;                 // seconds
    std::optional<std::string> text;  // passed through to the events
    std::uint8_t role = 10;           // passed through to the events
    bool first = false;               // the first segment of the part: may carry the opening crash
    std::optional<PhraseAnchor> phrase;

    bool operator==(const GrooveSegment&) const = default;
};

// One timed stroke of the groove.
struct GrooveEvent {
    std::string label;
    std::vector<std::uint8_t> lanes;
    std::optional<std::string> text;
    float start = 0.0f;     // seconds
    float end = 0.0f;       // seconds
    float velocity = 0.0f;  // 0..=1
    std::uint8_t accent = 0;
    std::uint8_t articulation = drum_articulation::plain;
    DrumKind kind = DrumKind::Kick;
    std::uint8_t role = 10;

    bool operator==(const GrooveEvent&) const = default;
};

// A rendered segment: its events in order, with what the caller needs to read them back.
struct GrooveSegmentResult {
    std::vector<GrooveEvent> events;
    std::vector<DrumKind> kit_kinds;
    float segment_end = 0.0f;
    std::uint8_t program = 0;

    bool operator==(const GrooveSegmentResult&) const = default;
};

// Why a segment could not be rendered.
enum class GrooveClockingError : std::uint8_t {
    SwingRatio,    // a swing feel whose ratio is not finite in 1..=3
    Window,        // the segment's seconds are not finite
    Clock,         // the beat clock cannot be built or cannot place a time
    Meter,         // numerator 1..=32 over a power-of-two denominator 1..=32
    BarRange,      // the bar range is not finite or does not fit
    TooManySteps,  // more than 1,000,000 grid steps
    Feel,          // the swing mapping failed
    Dynamics,      // intensity or ghost level out of range
};

// The fixed English text of a groove clocking error.
[[nodiscard]] std::string to_string(const GrooveClockingError& error);

// The first and last bar a beat span touches.
struct GrooveBarRange {
    std::int64_t first = 0;
    std::int64_t last = 0;

    bool operator==(const GrooveBarRange&) const = default;
};

// The most grid steps one segment may walk; a longer or finer segment fails instead of running away.
inline constexpr double max_groove_grid_steps = 1'000'000.0;

// The bars from `start_beat` to just before `end_beat`, refusing spans over 1,000,000 grid steps.
[[nodiscard]] std::expected<GrooveBarRange, GrooveClockingError> groove_bar_range(double start_beat, double end_beat,
                                                                                  double bar_length, double beat_length,
                                                                                  std::uint64_t steps_per_beat,
                                                                                  std::uint64_t steps_per_bar);

// A beat position moved by the state's groove feel; program 3 first takes it back from triplet time.
// Without a feel the position is unchanged.
[[nodiscard]] std::expected<double, GrooveClockingError> feel_beat_position(double position,
                                                                            const DrumProgramState& state);

// Renders the drum program over one segment.
[[nodiscard]] std::expected<GrooveSegmentResult, GrooveClockingError> render_groove_segment(
    const GrooveSegment& segment, const DrumProgramState& state);

// The order of groove events: by start seconds, then kind. A NaN start sorts after every number
// (NaNs equal among themselves), so this stays a strict weak order; -0 and +0 are equal.
[[nodiscard]] bool groove_event_before(const GrooveEvent& a, const GrooveEvent& b);

// Stable sort by groove_event_before.
void sort_groove_events(std::vector<GrooveEvent>& events);

// The event of one code over [start, end) seconds: the code's velocity times the state's intensity
// (times the ghost level, 0.1..=0.85, for a ghost), clamped to 0..=1.
[[nodiscard]] GrooveEvent make_groove_event(StrokeCode code, const GrooveSegment& segment,
                                            const DrumProgramState& state, float start, float end);

}  // namespace tarvel::arranger
