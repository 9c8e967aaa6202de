/*
 * Turns the time window of one groove segment into drum events with start and end in seconds. The
 * swing ratio and the window are checked first, then program 9 goes to the jazz renderer and other
 * programs to the step grid. Both put the window on the beat clock, walk the whole bars it
 * touches, place strokes in quarter-note beats, bend them by feel or swing, and turn them back
 * into seconds, keeping those that start inside the window. An opening crash may be added before
 * the events are sorted, so the order of generation does not matter to the result. Nothing is kept
 * between calls.
 */
#include "arranger-core/generate/groove/groove_clocking.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numeric>

#include "base-core/checked_math.hpp"
#include "rhythm-core/clock/beat_clock.hpp"

namespace tarvel::arranger {

namespace {

using Failure = std::unexpected<GrooveClockingError>;

// Slack in beats at both window edges. Because it is subtracted at the start and at the end alike,
// a stroke on a beat shared by two neighbouring windows falls in the later one and is not doubled
// or lost to rounding.
constexpr double beat_epsilon = 1e-6;
// Taken off the end beat before dividing by the bar length, so a window ending on a bar line does
// not open the next bar: beats 0 to 8 in 4/4 give bars 0 and 1, not 0 to 2.
constexpr double bar_end_epsilon = 1e-9;
constexpr float min_window_seconds = 0.01f;
// Shortest length of a step-grid event, so a start and end that meet after conversion to float
// still give a playable note.
constexpr float min_event_seconds = 0.001f;

// Beat arithmetic of a meter in quarter-note beats.
struct MeterBeats {
    // True when the beat is three units long, as in 6/8 or 12/8.
    bool compound = false;
    double beat_length = 1.0;         // X
    std::uint64_t beats_per_bar = 4;  // N
    double bar_length = 4.0;
};

// The power-of-two test also keeps the division in meter_beats exact, and the lower bounds rule
// out a zero denominator or an empty bar.
bool valid_meter(std::uint8_t numerator, std::uint8_t denominator) {
    return numerator >= 1 && numerator <= 32 && denominator >= 1 && denominator <= 32 &&
           std::has_single_bit(denominator);
}

// Examples: 4/4 gives beats of 1, four to the bar, bar length 4; 6/8 is compound and gives beats
// of 1.5, two to the bar, length 3; 7/8 is not divisible by three and gives seven beats of 0.5,
// length 3.5.
std::expected<MeterBeats, GrooveClockingError> meter_beats(const DrumProgramState& state) {
    if (!valid_meter(state.numerator, state.denominator)) return Failure(GrooveClockingError::Meter);
    MeterBeats beats;
    // 3/8 stays simple because the numerator must be at least 6, and 6/4 stays simple because the
    // denominator must be at least 8.
    beats.compound = state.denominator >= 8 && state.numerator >= 6 && state.numerator % 3 == 0;
    beats.beat_length = (beats.compound ? 12.0 : 4.0) / state.denominator;
    beats.beats_per_bar = beats.compound ? state.numerator / 3u : state.numerator;
    beats.bar_length = beats.beat_length * static_cast<double>(beats.beats_per_bar);
    return beats;
}

// No feel, and feels other than Swing, pass unchecked because the ratio is judged for Swing alone.
bool valid_swing(const std::optional<rhythm::GrooveFeel>& feel) {
    if (!feel || feel->kind != rhythm::GrooveKind::Swing) return true;
    return std::isfinite(feel->ratio) && feel->ratio >= 1.0f && feel->ratio <= 3.0f;
}

// The segment's window in seconds: never empty, so a zero-length request still gets 10 ms.
struct Window {
    float start = 0.0f;
    float end = 0.0f;
};

// A segment whose end lies before its start is not swapped: start 5 and end 3 give the window 3 to
// 3.01.
std::expected<Window, GrooveClockingError> segment_window(const GrooveSegment& segment) {
    const float start = std::min(segment.start, segment.end);
    const float end = std::max(segment.end, start + min_window_seconds);
    if (!std::isfinite(start) || !std::isfinite(end)) return Failure(GrooveClockingError::Window);
    return Window{start, end};
}

// A tempo takes precedence over the beat times, and the clock offset counts only with a tempo.
// Whatever the clock builder reports becomes the single Clock error.
std::expected<rhythm::BeatClock, GrooveClockingError> state_clock(const DrumProgramState& state) {
    auto clock = state.tempo ? rhythm::new_beat_clock(*state.tempo, state.clock_offset)
                             : rhythm::new_beat_clock(std::span<const float>(state.beat_times));
    if (!clock) return Failure(GrooveClockingError::Clock);
    return *clock;
}

std::expected<double, GrooveClockingError> beat_at(const rhythm::BeatClock& clock, float seconds) {
    auto beat = rhythm::beat_at_seconds(clock, seconds);
    if (!beat) return Failure(GrooveClockingError::Clock);
    return *beat;
}

// The beats of the window; the clock must run forward over it.
struct BeatSpan {
    double first = 0.0;  // B0
    double last = 0.0;   // B1
};

std::expected<BeatSpan, GrooveClockingError> window_beats(const rhythm::BeatClock& clock, Window window) {
    auto first = beat_at(clock, window.start);
    if (!first) return Failure(first.error());
    auto last = beat_at(clock, window.end);
    if (!last) return Failure(last.error());
    // Written as a negated comparison so that NaN beats fail as well as equal or reversed ones.
    // The bar range and grid loops rely on first being below last.
    if (!(*first < *last)) return Failure(GrooveClockingError::Clock);
    return BeatSpan{*first, *last};
}

bool kit_has(const DrumProgramState& state, DrumKind kind) {
    return std::ranges::find(state.kit_kinds, kind) != state.kit_kinds.end();
}

// The timekeeping cymbals that program_cymbal_stroke supplies on the step grid. Crash and pedal
// hi-hat are left out, so they survive the filter on the program's own strokes.
bool is_cymbal(DrumKind kind) {
    return kind == DrumKind::ClosedHiHat || kind == DrumKind::OpenHiHat || kind == DrumKind::Ride;
}

// Guards the casts to int64, which are undefined for values out of range. The upper bound is
// strict because 2^63 itself does not fit.
bool fits_int64(double value) { return std::isfinite(value) && value >= -0x1p63 && value < 0x1p63; }

std::uint64_t clamp_u64(std::uint64_t value, std::uint64_t low, std::uint64_t high) {
    return std::clamp(value, low, high);
}

// Only the first segment of a part opens with a crash, and only when the program and the kit allow.
bool wants_opening_crash(const GrooveSegment& segment, const DrumProgramState& state) {
    return segment.first && state.crash != 0 && kit_has(state, DrumKind::Crash);
}

// Puts the crash at the given start, not on a bar line. The velocity still passes through the
// intensity scaling of make_groove_event, so it is a level before dynamics.
void add_opening_crash(std::vector<GrooveEvent>& events, const GrooveSegment& segment, const DrumProgramState& state,
                       float velocity, float start, float end) {
    if (!wants_opening_crash(segment, state)) return;
    const StrokeCode code = make_stroke_code(velocity, DrumKind::Crash, 6, drum_articulation::accent, 1);
    events.push_back(make_groove_event(code, segment, state, start, end));
}

// Must come after the last event is added, since the sort happens here. The window end is returned
// rather than the requested end, which can be earlier for an empty segment.
GrooveSegmentResult finish(std::vector<GrooveEvent> events, const DrumProgramState& state, Window window) {
    sort_groove_events(events);
    return GrooveSegmentResult{std::move(events), state.kit_kinds, window.end, state.program};
}

// The phrase the step grid shapes program 6 over: its anchor beat and length in grid steps.
struct Phrase {
    double anchor = 0.0;
    std::uint64_t length = 1;
};

// Uses the segment's phrase when it has one. Otherwise the phrase runs from the clock offset to
// the end of the last bar the window reaches, counted from beat 0: in 4/4 a window ending at beat
// 9 gives ceil(9 / 4) = 3 bars, so with the anchor on beat 0 and 4 steps per beat the length is
// 48.
std::expected<Phrase, GrooveClockingError> grid_phrase(const rhythm::BeatClock& clock, const GrooveSegment& segment,
                                                       const DrumProgramState& state, const MeterBeats& beats,
                                                       BeatSpan span, std::uint64_t grid_per_beat) {
    auto anchor = beat_at(clock, segment.phrase ? segment.phrase->anchor_seconds : state.clock_offset);
    if (!anchor) return Failure(anchor.error());
    float phrase_end = 0.0f;
    if (segment.phrase) {
        phrase_end = segment.phrase->phrase_end_seconds;
    } else {
        const double bars = std::max(1.0, std::ceil(span.last / beats.bar_length));
        auto end = rhythm::seconds_at_beat(clock, beats.bar_length * bars);
        if (!end) return Failure(GrooveClockingError::Clock);
        phrase_end = *end;
    }
    auto end_beat = beat_at(clock, phrase_end);
    if (!end_beat) return Failure(end_beat.error());
    const double steps = std::round((*end_beat - *anchor) / beats.beat_length * static_cast<double>(grid_per_beat));
    // A phrase that is reversed, empty or too long for int64 counts as one step, so later code can
    // rely on a length of at least 1.
    const auto length = std::max<std::int64_t>(1, fits_int64(steps) ? static_cast<std::int64_t>(steps) : 1);
    return Phrase{*anchor, static_cast<std::uint64_t>(length)};
}

// Lays two grids over each beat: the program grid of `a` steps for drums and the subdivision grid
// of `q` steps for cymbals. The loop runs on their common refinement and asks at each step which
// of the two it meets.
std::expected<GrooveSegmentResult, GrooveClockingError> render_step_grid(const GrooveSegment& segment,
                                                                         const DrumProgramState& state, Window window) {
    auto clock = state_clock(state);
    if (!clock) return Failure(clock.error());
    auto span = window_beats(*clock, window);
    if (!span) return Failure(span.error());
    auto beats = meter_beats(state);
    if (!beats) return Failure(beats.error());

    const std::uint8_t program = state.program;
    const std::uint64_t a = program == 3 ? 3 : 4;
    const std::uint64_t w = clamp_u64(state.subdivision, 1, 16);
    const double factor = (program == 5 || program == 6) ? 0.5 : 1.0;
    // Here w counts steps per quarter note, so the beat length scales it to steps per beat: w = 4
    // in 6/8 gives 1.5 * 4 = 6. Programs 5 and 6 halve the count.
    const double q_raw = std::round(beats->beat_length * static_cast<double>(w) * factor);
    // The lower bound matters for short beats: in n/32 with w = 1 the product 0.125 rounds to 0,
    // which would make l zero and lead to division by zero below.
    const std::uint64_t q = static_cast<std::uint64_t>(std::clamp(q_raw, 1.0, 64.0));
    // The least common multiple of a and q. With a = 4 and q = 6 it is 12, so the program grid
    // falls on each third step and the subdivision on each second one.
    const std::uint64_t l = a / std::gcd(a, q) * q;
    const std::uint64_t steps_per_bar = beats->beats_per_bar * l;

    // Also limits the work: it fails before the loop if the bars hold too many steps.
    auto bars = groove_bar_range(span->first, span->last, beats->bar_length, beats->beat_length, l, steps_per_bar);
    if (!bars) return Failure(bars.error());
    auto phrase = grid_phrase(*clock, segment, state, *beats, *span, a);
    if (!phrase) return Failure(phrase.error());

    const double x = beats->beat_length;
    // Capped below one subdivision step, so a delayed stroke stays ahead of the next one.
    const double swing = std::min(std::max(static_cast<double>(state.swing), 0.0), 0.45);
    const double length = x / static_cast<double>(a) * 0.45;
    // Ghost notes need a subdivision at least as fine as the program grid; program 8 already keeps
    // them from w = 2.
    const bool keep_ghosts = w >= a || (program == 8 && w >= 2);

    std::vector<GrooveEvent> events;
    for (std::int64_t bar = bars->first; bar <= bars->last; ++bar) {
        for (std::uint64_t k = 0; k < steps_per_bar; ++k) {
            const double p =
                static_cast<double>(bar) * beats->bar_length + x * static_cast<double>(k) / static_cast<double>(l);
            // The program step in force at k, rounded down and counted from the bar line: with l =
            // 12 and a = 4, k = 7 gives 2.
            const std::uint64_t grid = a * k / l;
            // Steps since the phrase anchor, counted across bar lines unlike `grid`. Places ahead
            // of the anchor count as step 0 instead of going negative.
            const double phrase_steps = std::round(std::max(p - phrase->anchor, 0.0) / x * static_cast<double>(a));
            const std::uint64_t position = base::saturating_cast<std::uint64_t>(phrase_steps);
            const bool on_grid = k % (l / a) == 0;
            const bool on_subdivision = k % (l / q) == 0;

            std::vector<StrokeCode> codes;
            if (on_grid) {
                codes = program == 6 ? build_program_strokes(grid % 16, position, phrase->length, segment.role)
                                     : program_grid_strokes(program, grid, phrase->length, segment.role);
                // The program's own hi-hat and ride strokes are removed because the cymbal line is
                // added separately below; keeping both would double them.
                std::erase_if(codes, [&](StrokeCode code) {
                    return is_cymbal(stroke_kind(code)) ||
                           (!keep_ghosts && stroke_articulation(code) == drum_articulation::ghost);
                });
            }
            // Program 3 keeps its cymbals on the three-part grid whatever the subdivision;
            // elsewhere their density follows q. With l = 4 and q = 2 they are asked for at k = 0,
            // 2, 4 and so on, numbered 0, 1, 2.
            if (program == 3 ? on_grid : on_subdivision) {
                if (auto cymbal =
                        program_cymbal_stroke(program, k / (l / q), grid, position, phrase->length, segment.role)) {
                    codes.push_back(*cymbal);
                }
            }

            // Counts subdivision steps from beat 0; the odd ones are the second of a pair and get
            // delayed. With w = 2 and swing 0.3, beat 0.5 is step 1 and moves to 0.5 + 0.3 / 2 =
            // 0.65.
            const double rounded = std::round(p * static_cast<double>(w));
            const bool off_pair = fits_int64(rounded) && static_cast<std::int64_t>(rounded) % 2 != 0;
            const double swung = off_pair ? p + swing / static_cast<double>(w) : p;

            for (const StrokeCode code : codes) {
                // Ends the whole step, not just this stroke, so codes listed after a no-stroke
                // code are not played either.
                if (is_no_stroke(code)) break;
                if (!kit_has(state, stroke_kind(code))) continue;
                double start = p;
                double end = p + length;
                // A groove feel replaces the plain swing instead of adding to it, and moves drums
                // as well as cymbals.
                if (state.groove_feel) {
                    auto moved_start = feel_beat_position(p, state);
                    if (!moved_start) return Failure(moved_start.error());
                    // The end is mapped through the feel on its own, so the length bends with the
                    // position. The cap of 0.8 of a subdivision step takes effect on fine grids:
                    // with a = 4 it wins from q = 8, where 0.1 of a beat is below 0.1125.
                    auto moved_end = feel_beat_position(p + std::min(length, 0.8 * x / static_cast<double>(q)), state);
                    if (!moved_end) return Failure(moved_end.error());
                    start = *moved_start;
                    end = *moved_end;
                } else if (program != 3 &&
                           (is_cymbal(stroke_kind(code)) || stroke_articulation(code) == drum_articulation::ghost)) {
                    start = swung;
                    end = swung + length;
                }
                // Tested on the moved start, so a stroke pushed past the window end by swing is
                // dropped even if its grid place was inside.
                if (start < span->first - beat_epsilon || start >= span->last - beat_epsilon) continue;
                // A time the clock cannot place drops only the stroke that needed it.
                auto start_seconds = rhythm::seconds_at_beat(*clock, start);
                auto end_seconds = rhythm::seconds_at_beat(*clock, end);
                if (!start_seconds || !end_seconds) continue;
                events.push_back(make_groove_event(code, segment, state, *start_seconds,
                                                   std::max(*end_seconds, *start_seconds + min_event_seconds)));
            }
        }
    }

    // Asked again here, although add_opening_crash checks too, so that a clock failure on the
    // crash end cannot fail a segment that has no crash.
    if (wants_opening_crash(segment, state)) {
        auto crash_end = rhythm::seconds_at_beat(*clock, span->first + 0.1625);
        if (!crash_end) return Failure(GrooveClockingError::Clock);
        add_opening_crash(events, segment, state, 0.86f, window.start,
                          std::max(*crash_end, window.start + min_window_seconds));
    }
    return finish(std::move(events), state, window);
}

// Places one jazz stroke at `base` + `offset` beats, swung; strokes outside the window or with no
// length are dropped.
std::expected<void, GrooveClockingError> jazz_stroke_at(std::vector<GrooveEvent>& events,
                                                        const rhythm::BeatClock& clock, const GrooveSegment& segment,
                                                        const DrumProgramState& state, const rhythm::GrooveFeel& feel,
                                                        Window window, double beat_length, double base, double offset,
                                                        StrokeCode code) {
    // Comes first, so a drum that the kit lacks cannot cause a feel or clock error.
    if (!kit_has(state, stroke_kind(code))) return {};
    auto position = rhythm::swing_beat_position(feel, base + offset * beat_length, {state.numerator, state.denominator},
                                                rhythm::SwingDirection::StraightToSwung);
    if (!position) return Failure(GrooveClockingError::Feel);
    auto start = rhythm::seconds_at_beat(clock, *position);
    if (!start) return Failure(GrooveClockingError::Clock);
    // The window is half open and compared in seconds without slack, unlike the step grid, which
    // compares in beats.
    if (*start < window.start || *start >= window.end) return {};
    // The tenth of a beat is added after swinging, so stroke length does not depend on the swing
    // ratio.
    auto end = rhythm::seconds_at_beat(clock, *position + 0.1 * beat_length);
    if (!end) return Failure(GrooveClockingError::Clock);
    if (*start < *end) events.push_back(make_groove_event(code, segment, state, *start, *end));
    return {};
}

// Keeps bars ahead of beat 0 in the cycle: bar -1 gives 3, where plain % would give -1 and match
// no pattern.
std::int64_t floor_mod4(std::int64_t value) { return ((value % 4) + 4) % 4; }

// Builds a four-bar pattern from the bar number and the beat index, with no program tables. Unlike
// the step grid it rejects intensity and ghost level outside their ranges, and a stroke the clock
// cannot place fails the segment.
std::expected<GrooveSegmentResult, GrooveClockingError> render_jazz(const GrooveSegment& segment,
                                                                    const DrumProgramState& state, Window window) {
    const bool dynamics_ok = std::isfinite(state.intensity) && state.intensity >= 0.0f && state.intensity <= 1.25f &&
                             std::isfinite(state.ghost_level) && state.ghost_level >= 0.0f && state.ghost_level <= 1.0f;
    if (!dynamics_ok) return Failure(GrooveClockingError::Dynamics);
    auto beats = meter_beats(state);
    if (!beats) return Failure(beats.error());
    // Jazz swings even when the song sets no feel, at a ratio of 2.
    const rhythm::GrooveFeel feel = state.groove_feel.value_or(rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 2.0f});
    if (!valid_swing(feel)) return Failure(GrooveClockingError::SwingRatio);
    auto clock = state_clock(state);
    if (!clock) return Failure(clock.error());
    auto span = window_beats(*clock, window);
    if (!span) return Failure(span.error());

    const double first_bar = std::floor(span->first / beats->bar_length);
    const double last_bar = std::floor((span->last - bar_end_epsilon) / beats->bar_length);
    if (!fits_int64(first_bar) || !fits_int64(last_bar)) return Failure(GrooveClockingError::BarRange);
    // Bounds the work at eight steps per beat, more than are played, and in doubles so that a huge
    // bar range cannot overflow: four bars of 4/4 count 128.
    const double steps = (last_bar - first_bar + 1.0) * static_cast<double>(beats->beats_per_bar) * 8.0;
    if (steps > max_groove_grid_steps) return Failure(GrooveClockingError::TooManySteps);

    using enum DrumKind;
    const std::int64_t n = static_cast<std::int64_t>(beats->beats_per_bar);
    // In simple meters the offbeat is written straight, at half a beat, and left to the feel to
    // delay; in compound meters it is the third of the beat's three units.
    const double offbeat = beats->compound ? 2.0 / 3.0 : 0.5;
    const std::uint64_t w = clamp_u64(state.subdivision, 1, 16);
    const auto plain = [](float velocity, DrumKind kind, std::uint8_t lane) {
        return make_stroke_code(velocity, kind, lane, drum_articulation::plain, 0);
    };

    std::vector<GrooveEvent> events;
    for (auto h = static_cast<std::int64_t>(first_bar); h <= static_cast<std::int64_t>(last_bar); ++h) {
        // Counted from the clock's beat 0, not from the segment start, so neighbouring segments on
        // one clock continue the same cycle.
        const std::int64_t phrase_bar = floor_mod4(h);
        for (std::int64_t i = 0; i < n; ++i) {
            const double base =
                static_cast<double>(h) * beats->bar_length + static_cast<double>(i) * beats->beat_length;
            // Beat indices start at 0, so odd means beats 2 and 4 in 4/4, which carry the louder
            // ride and the pedal hi-hat.
            const bool odd = i % 2 != 0;
            std::vector<std::pair<double, StrokeCode>> strokes;
            strokes.emplace_back(0.0, plain(odd ? 0.75f : 0.67f, Ride, 4));
            if (w >= 2 && odd) strokes.emplace_back(offbeat, plain(0.43f, Ride, 4));
            if (odd) strokes.emplace_back(0.0, plain(0.56f, PedalHiHat, 4));
            strokes.emplace_back(0.0, plain(i == 0 ? 0.24f : 0.19f, Kick, 7));
            if (w >= 2) {
                // The snare offbeat moves one beat later with each bar: in 4/4 it follows index 1,
                // 2, 3 and then 0 over the four bars.
                if (i == (phrase_bar + 1) % n) strokes.emplace_back(offbeat, plain(0.45f, Snare, 7));
                if (i == 0 && phrase_bar == 2) strokes.emplace_back(0.0, plain(0.39f, Snare, 7));
                // The ghost falls one beat after that snare and needs a subdivision of 3 or more.
                // With a single beat per bar both would land on the same offbeat, hence n >= 2.
                if (w != 2 && n >= 2 && i == (phrase_bar + 2) % n) {
                    strokes.emplace_back(offbeat, make_stroke_code(0.56f, Snare, 1, drum_articulation::ghost, 0));
                }
            } else if (phrase_bar == 3 && i == n - 1) {
                strokes.emplace_back(offbeat, plain(0.37f, Snare, 7));
            }
            for (const auto& [offset, code] : strokes) {
                auto placed = jazz_stroke_at(events, *clock, segment, state, feel, window, beats->beat_length, base,
                                             offset, code);
                if (!placed) return Failure(placed.error());
            }
        }
    }
    // A fixed 60 ms length, so this crash needs no clock lookup and cannot fail.
    add_opening_crash(events, segment, state, 0.62f, window.start, window.start + 0.06f);
    return finish(std::move(events), state, window);
}

}  // namespace

// The limits in these texts are copies of those in the checks, such as 1 to 32 in valid_meter and
// 1 to 3 in valid_swing, so a changed limit must be changed here too.
std::string to_string(const GrooveClockingError& error) {
    switch (error) {
        case GrooveClockingError::SwingRatio:
            return "swing ratio must be finite and in 1..=3";
        case GrooveClockingError::Window:
            return "groove segment times must be finite";
        case GrooveClockingError::Clock:
            return "groove beat clock cannot place the segment";
        case GrooveClockingError::Meter:
            return "meter must have 1..=32 units and a supported power-of-two denominator";
        case GrooveClockingError::BarRange:
            return "groove bar range is out of range";
        case GrooveClockingError::TooManySteps:
            return "groove segment exceeds 1000000 grid steps";
        case GrooveClockingError::Feel:
            return "groove feel cannot map the beat position";
        case GrooveClockingError::Dynamics:
            return "groove intensity must be finite in 0..=1.25 and ghost level in 0..=1";
    }
    return "unknown groove clocking error";
}

// Returns the first and last bar, both inclusive, and may be negative ahead of beat 0. Both
// lengths must be positive.
std::expected<GrooveBarRange, GrooveClockingError> groove_bar_range(double start_beat, double end_beat,
                                                                    double bar_length, double beat_length,
                                                                    std::uint64_t steps_per_beat,
                                                                    std::uint64_t steps_per_bar) {
    const double first = std::floor(start_beat / bar_length);
    const double last = std::floor((end_beat - bar_end_epsilon) / bar_length);
    if (!fits_int64(first) || !fits_int64(last)) return Failure(GrooveClockingError::BarRange);
    const double steps = static_cast<double>(steps_per_beat) * (end_beat - start_beat) / beat_length;
    // The negated form also turns down NaN. This measures the window alone; the check below
    // measures the whole bars.
    if (!(steps <= max_groove_grid_steps)) return Failure(GrooveClockingError::TooManySteps);
    const auto first_bar = static_cast<std::int64_t>(first);
    const auto last_bar = static_cast<std::int64_t>(last);
    std::int64_t bars = 0;
    std::int64_t total = 0;
    // The caller loops over full bars, so these are what count: a one-beat window across a bar
    // line in 4/4 with 4 steps per beat has 4 steps but costs 2 * 16 = 32. The checked operations
    // catch bar numbers too far apart for int64.
    if (__builtin_sub_overflow(last_bar, first_bar, &bars) || __builtin_add_overflow(bars, 1, &bars) ||
        __builtin_mul_overflow(bars, static_cast<std::int64_t>(steps_per_bar), &total) ||
        static_cast<double>(total) > max_groove_grid_steps) {
        return Failure(GrooveClockingError::TooManySteps);
    }
    return GrooveBarRange{first_bar, last_bar};
}

// Without a feel the position comes back unchanged.
std::expected<double, GrooveClockingError> feel_beat_position(double position, const DrumProgramState& state) {
    if (!state.groove_feel) return position;
    const rhythm::Meter meter{state.numerator, state.denominator};
    // Program 3 places its strokes in thirds of a beat, so they are first read as triplet
    // positions and straightened. Otherwise the feel would be laid over timing that is already
    // uneven.
    if (state.program == 3) {
        auto straight = rhythm::swing_beat_position({rhythm::GrooveKind::Triplet, 1.0f}, position, meter,
                                                    rhythm::SwingDirection::SwungToStraight);
        if (!straight) return Failure(GrooveClockingError::Feel);
        position = *straight;
    }
    auto swung =
        rhythm::swing_beat_position(*state.groove_feel, position, meter, rhythm::SwingDirection::StraightToSwung);
    if (!swung) {
        // Keeps a bad ratio apart from other feel errors for callers that come here without the
        // check in render_groove_segment.
        return Failure(swung.error() == rhythm::GrooveError::SwingRatio ? GrooveClockingError::SwingRatio
                                                                        : GrooveClockingError::Feel);
    }
    return *swung;
}

// The swing ratio is judged ahead of the window, so a segment with both faults reports SwingRatio.
std::expected<GrooveSegmentResult, GrooveClockingError> render_groove_segment(const GrooveSegment& segment,
                                                                              const DrumProgramState& state) {
    if (!valid_swing(state.groove_feel)) return Failure(GrooveClockingError::SwingRatio);
    auto window = segment_window(segment);
    if (!window) return Failure(window.error());
    if (state.program == 9) return render_jazz(segment, state, *window);
    return render_step_grid(segment, state, *window);
}

// Orders by start and then by kind: starts 2, NaN, 1 become 1, 2, NaN. Two NaN starts are compared
// by kind alone.
bool groove_event_before(const GrooveEvent& a, const GrooveEvent& b) {
    // NaN is unordered against everything; treating it as "equal" would break the strict weak
    // order a sort relies on, so NaN starts form one class after all numbers.
    const bool a_nan = std::isnan(a.start);
    const bool b_nan = std::isnan(b.start);
    if (a_nan != b_nan) return b_nan;
    if (!a_nan) {
        if (a.start < b.start) return true;
        if (b.start < a.start) return false;
    }
    return a.kind < b.kind;
}

// Stable, so events with the same start and kind keep the order in which they were added and the
// output is repeatable.
void sort_groove_events(std::vector<GrooveEvent>& events) { std::ranges::stable_sort(events, groove_event_before); }

// Applies the dynamics: intensity scales the stroke, and ghosts are scaled again by the ghost
// level. A ghost of 0.56 at intensity 1 and level 0.5 ends near 0.28.
GrooveEvent make_groove_event(StrokeCode code, const GrooveSegment& segment, const DrumProgramState& state, float start,
                              float end) {
    float velocity = stroke_velocity(code) * state.intensity;
    if (stroke_articulation(code) == drum_articulation::ghost) {
        // The limits keep ghosts from vanishing at level 0 and below full strength at level 1.
        velocity *= std::clamp(state.ghost_level, 0.1f, 0.85f);
    }
    return GrooveEvent{
        .label = segment.label,
        .lanes = {stroke_lane(code)},
        .text = segment.text,
        .start = start,
        .end = end,
        .velocity = std::clamp(velocity, 0.0f, 1.0f),
        .accent = stroke_accent(code),
        .articulation = stroke_articulation(code),
        .kind = stroke_kind(code),
        .role = segment.role,
    };
}

}  // namespace tarvel::arranger
