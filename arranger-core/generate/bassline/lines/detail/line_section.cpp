/*
 * Composes the bass notes for one chord span by laying a style's step pattern over it.
 * compose_line_section sends the walking style to walk_bass_line; for the other styles it parses
 * the chord, picks an anchor position for the bass note and cuts the span into timed steps. The
 * two-beat style takes its steps from the meter's bars, while the rest divide the span evenly and
 * are then moved by swing or groove. Each step's role is finally placed relative to the anchor and
 * written out with its level and marks. The first failure ends the call, so no partial line is
 * returned.
 */
#include "arranger-core/generate/bassline/lines/detail/line_section.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <string_view>

#include "arranger-core/generate/bassline/jazz/detail/bass_position.hpp"
#include "arranger-core/generate/bassline/jazz/detail/profile_clock.hpp"
#include "arranger-core/generate/bassline/jazz/walking_bass.hpp"
#include "base-core/checked_math.hpp"
#include "harmony-core/chord_symbol.hpp"
#include "rhythm-core/clock/beat_clock.hpp"
#include "rhythm-core/feel/groove_feel.hpp"

namespace tarvel::arranger {

namespace {

// What a step of a pattern plays, relative to the chord.
enum class StepRole : std::uint8_t {
    // The numbers are indices into role_rows, so a new role needs a row at the same place there.
    Root = 0,
    Fifth = 1,
    Octave = 2,
    Third = 3,
    Ninth = 4,
    LeadingTone = 5,
    Ghost = 6,
};

using enum StepRole;
using Art = BassArticulation;

// One step of a pattern. The velocity is taken before drive is applied, and the length is the
// share of the step that sounds; in the two-beat style it is the share of the beats the note
// holds.
struct StepRow {
    float velocity;
    float length;
    StepRole role;
    BassArticulation articulation;
    bool accent;
};

constexpr std::array<StepRow, 1> neutral{{{0.72f, 0.95f, Root, Art::Sustain, true}}};
constexpr std::array<StepRow, 4> rock_eighth_drive{{
    {0.86f, 0.78f, Root, Art::Pick, true},
    {0.74f, 0.72f, Root, Art::Pick, false},
    {0.78f, 0.72f, Fifth, Art::Pick, false},
    {0.76f, 0.72f, Root, Art::Pick, false},
}};
constexpr std::array<StepRow, 8> funk_octave_ghost{{
    {0.88f, 0.48f, Root, Art::Slap, true},
    {0.38f, 0.35f, Ghost, Art::Ghost, false},
    {0.82f, 0.45f, Octave, Art::Pop, true},
    {0.32f, 0.35f, Ghost, Art::Ghost, false},
    {0.76f, 0.48f, Fifth, Art::Finger, false},
    {0.30f, 0.35f, Ghost, Art::Ghost, false},
    {0.78f, 0.45f, Octave, Art::Pop, false},
    {0.28f, 0.35f, Ghost, Art::Ghost, false},
}};
// A fixed pattern over the chord, separate from style 7, which composes its line in
// walk_bass_line.
constexpr std::array<StepRow, 4> walking_jazz{{
    {0.76f, 0.88f, Root, Art::Legato, true},
    {0.68f, 0.82f, Third, Art::Legato, false},
    {0.70f, 0.82f, Fifth, Art::Legato, false},
    {0.66f, 0.82f, LeadingTone, Art::Legato, false},
}};
constexpr std::array<StepRow, 4> metal_low_pedal{{
    {0.94f, 0.55f, Root, Art::PalmMute, true},
    {0.78f, 0.45f, Root, Art::PalmMute, false},
    {0.82f, 0.45f, Root, Art::PalmMute, false},
    {0.86f, 0.55f, Octave, Art::Pick, true},
}};
constexpr std::array<StepRow, 4> pop_pocket{{
    {0.78f, 0.78f, Root, Art::Finger, true},
    {0.62f, 0.62f, Fifth, Art::Finger, false},
    {0.70f, 0.62f, Octave, Art::Finger, false},
    {0.66f, 0.72f, Root, Art::Finger, false},
}};
// two_beat_steps reads row 0 for a bar's downbeat and row 1 for its other notes, so this table
// needs both rows.
constexpr std::array<StepRow, 2> country_two_beat{{
    {0.82f, 0.68f, Root, Art::Finger, true},
    {0.68f, 0.62f, Fifth, Art::Finger, false},
}};

struct StepPattern {
    std::uint8_t style;
    std::string_view id;
    std::span<const StepRow> rows;
};

// The first entry doubles as the fallback for a style number not listed, so neutral has to stay in
// front.
constexpr std::array<StepPattern, 7> step_patterns{{
    {0, "neutral", neutral},
    {1, "rock_eighth_drive", rock_eighth_drive},
    {2, "funk_octave_ghost", funk_octave_ghost},
    {3, "walking_jazz", walking_jazz},
    {4, "metal_low_pedal", metal_low_pedal},
    {5, "pop_pocket", pop_pocket},
    {6, "country_two_beat", country_two_beat},
}};

// Has no entry in step_patterns. Without the early branch in compose_line_section this style would
// fall back to the neutral pattern.
constexpr std::uint8_t walking_style = 7;
constexpr std::uint8_t two_beat_style = 6;

// How each step role is written into the note: its line role and the mark it adds (-1 none).
struct RoleRow {
    StepRole role;
    BassNoteRole note_role;
    int mark;
};

// Looked up by index, not searched, so the rows must stay in the order of StepRole's numbers.
constexpr std::array<RoleRow, 7> role_rows{{
    {Root, BassNoteRole::Root, 0},
    {Fifth, BassNoteRole::Fifth, 1},
    {Octave, BassNoteRole::Octave, 2},
    {Third, BassNoteRole::Third, -1},
    {Ninth, BassNoteRole::PassingTone, 4},
    {LeadingTone, BassNoteRole::Approach, 4},
    {Ghost, BassNoteRole::GhostNote, 3},
}};

struct ArticulationMark {
    BassArticulation articulation;
    std::uint8_t mark;
};

// Articulations not listed here, such as Finger, Legato and Sustain, add no mark.
constexpr std::array<ArticulationMark, 4> articulation_marks{{
    {Art::Pick, 6},
    {Art::PalmMute, 5},
    {Art::Slap, 7},
    {Art::Pop, 8},
}};

// Marks a note fretted on the low B string of a five-string tuning.
constexpr std::uint8_t low_b_mark = 9;
constexpr std::uint8_t pitch_class_b = 11;

constexpr float minimum_window = 0.01f;
constexpr float ghost_minimum_length = 0.02f;
// Absorbs rounding when a beat is compared with a span's edge, so that a beat on the boundary goes
// to the span that starts there.
constexpr double beat_tolerance = 0.000001;
constexpr std::uint64_t max_two_beat_steps = 1000000;

BassLineError timing_error() { return {BassLineError::Kind::InvalidTiming, {}}; }

std::span<const StepRow> pattern_of(std::uint8_t style) {
    const auto* found = std::ranges::find(step_patterns, style, &StepPattern::style);
    return found == step_patterns.end() ? step_patterns.front().rows : found->rows;
}

const RoleRow& role_row(StepRole role) { return role_rows[static_cast<std::size_t>(role)]; }

// One step of the span before its pitch is chosen.
struct Step {
    // Points into the constant pattern tables, so it stays valid however the steps are copied or
    // moved.
    const StepRow* row = nullptr;
    float start = 0.0f;
    float end = 0.0f;
};

// The span as the steps see it: a window of at least 0.01 s.
struct Window {
    float t = 0.0f;
    // The window runs from t to v in seconds. Steps are cut off at v.
    float v = 0.0f;
};

// A fixed tempo always defines a clock; a mapped one needs two beat times, as one gives no beat
// length. Callers use a uniform clock of their own when this is false.
bool profile_clock_defined(const BassProfile& profile) {
    return profile.tempo_kind == BassTempoKind::Fixed || profile.beat_times.size() >= 2;
}

// A rate of 0 counts as 1 here, which keeps the divisions and rates built on it from becoming
// zero.
std::uint64_t notes_per_beat(const BassProfile& profile) { return std::max<std::uint64_t>(profile.notes_per_beat, 1); }

// How many steps the span is cut into: the note rate over its length (a count within float
// rounding of a whole number is taken as that number), or one step per beat of a mapped clock.
std::uint64_t step_count(const BassProfile& profile, Window window, std::size_t pattern_length) {
    // This starting value stands when the tempo is mapped but has fewer than two beat times: the
    // pattern is then played once across the span.
    std::uint64_t count = pattern_length;
    const double t = window.t;
    const double v = window.v;
    if (profile.tempo_kind == BassTempoKind::Fixed) {
        const double rate =
            static_cast<double>(notes_per_beat(profile)) * std::max(static_cast<double>(profile.tempo), 1.0) / 60.0;
        const double length = std::max(v - t, static_cast<double>(minimum_window));
        const double x = rate * length;
        const double nearest = std::round(x);
        // Float rounding in seconds grows with the time itself, so the tolerance does as well, up
        // to 0.01 of a step. At 120 BPM with one note per beat, a 2 s span that comes out as
        // 4.0000001 steps is taken as 4, where a plain ceil would give 5.
        const double tolerance = std::min(0.01, std::max(std::fabs(v) + std::fabs(t), length) * 0x1p-21 * rate);
        count = base::saturating_cast<std::uint64_t>(std::fabs(x - nearest) <= tolerance ? nearest : std::ceil(x));
    } else if (profile.beat_times.size() >= 2) {
        // Both bounds are shifted down by the same tolerance: a beat on the start is counted, and
        // one on the end is left to the next span.
        const auto inside = std::ranges::count_if(
            profile.beat_times, [&](float time) { return time >= t - beat_tolerance && time < v - beat_tolerance; });
        // A span with few beats still plays the pattern through once.
        count = std::max<std::uint64_t>(pattern_length, static_cast<std::uint64_t>(inside));
    }
    // The candidate budget caps the number of steps. The result is at least 1, so the caller can
    // divide the window by it.
    const std::uint64_t budget = std::max<std::uint64_t>(profile.candidate_budget, 1);
    return std::max<std::uint64_t>(std::min(count, budget), 1);
}

std::vector<Step> pattern_steps(std::span<const StepRow> pattern, Window window, std::uint64_t count,
                                float step_length) {
    std::vector<Step> steps;
    for (std::uint64_t i = 0; i < count; ++i) {
        const StepRow& row = pattern[i % pattern.size()];
        // Computed from the index and not by adding up step lengths, so rounding errors don't
        // build up along the span.
        const float start = window.t + static_cast<float>(i) * step_length;
        // A step of 0.5 s with length 0.78 sounds for 0.39 s; the rest is silence before the next
        // step.
        steps.push_back({&row, start, std::min(window.v, start + step_length * row.length)});
    }
    return steps;
}

// The meter's beat as the clock counts it (quarters) and the beats of one bar.
struct BarShape {
    double beat = 1.0;
    std::uint64_t beats_per_bar = 4;
};

std::expected<BarShape, BassLineError> bar_shape(rhythm::Meter meter) {
    if (meter.numerator == 0 || meter.denominator == 0) return std::unexpected(timing_error());
    // Compound meters group three written notes into one beat. 6/8 gives two beats of 12 / 8 = 1.5
    // quarters, 3/4 gives three beats of 1 quarter, and 2/2 gives two beats of 2 quarters.
    const bool compound = meter.denominator >= 8 && meter.numerator >= 6 && meter.numerator % 3 == 0;
    return BarShape{(compound ? 12.0 : 4.0) / meter.denominator, compound ? meter.numerator / 3u : meter.numerator};
}

// Root on each bar's downbeat and fifths on the other half-bar (or every) beat of it.
std::expected<std::vector<Step>, BassLineError> two_beat_steps(std::span<const StepRow> pattern,
                                                               const BassProfile& profile, Window window) {
    const auto shape = bar_shape(profile.meter);
    if (!shape) return std::unexpected(shape.error());
    const std::uint64_t per_bar = shape->beats_per_bar;
    // A bar's length in quarters, the unit the clock counts in: 4 for 4/4 and 3 for 6/8.
    const double bar_beats = static_cast<double>(per_bar) * shape->beat;

    // Without a usable clock, one bar is stretched over the whole window. For 4/4 over 2 s that is
    // 4 * 60 / 2 = 120 BPM, with beat 0 at the window's start.
    auto clock = profile_clock_defined(profile) ? profile_beat_clock(profile)
                                                : [&]() -> std::expected<rhythm::BeatClock, BassLineError> {
        const auto uniform =
            rhythm::new_beat_clock(static_cast<float>(bar_beats * 60.0 / (window.v - window.t)), window.t);
        if (!uniform) return std::unexpected(timing_error());
        return *uniform;
    }();
    if (!clock) return std::unexpected(clock.error());
    const auto first_beat = rhythm::beat_at_seconds(*clock, window.t);
    const auto last_beat = rhythm::beat_at_seconds(*clock, window.v);
    if (!first_beat || !last_beat) return std::unexpected(timing_error());

    const double first_bar = std::floor(*first_beat / bar_beats);
    // The small subtraction keeps a span that ends exactly on a bar line from taking in the next
    // bar.
    const double last_bar = std::floor((*last_beat - 1e-9) / bar_beats);
    if (!std::isfinite(first_bar) || !std::isfinite(last_bar)) return std::unexpected(timing_error());
    // Bounds the loop below before it starts: bars times beats per bar can't exceed
    // max_two_beat_steps.
    if (last_bar - first_bar + 1.0 > static_cast<double>(max_two_beat_steps / per_bar)) {
        return std::unexpected(timing_error());
    }

    // Bars of four or more beats play on every second beat, so 4/4 uses beats 0 and 2. Shorter
    // bars play on each beat, so 3/4 has a root and two fifths.
    const std::uint64_t grid = per_bar >= 4 ? 2 : 1;
    std::vector<Step> steps;
    for (double bar = first_bar; bar <= last_bar; bar += 1.0) {
        for (std::uint64_t index = 0; index < per_bar; index += grid) {
            const double beat = bar * bar_beats + static_cast<double>(index) * shape->beat;
            // Bars are counted from the clock's beat 0, not from the span, so a chord that starts
            // in mid-bar may open with a fifth. A span with no grid beat inside it gives no steps.
            if (beat < *first_beat - beat_tolerance || !(beat < *last_beat - beat_tolerance)) continue;
            const StepRow& row = pattern[index == 0 ? 0 : 1];
            // The last note of an odd bar holds only what is left of it: in 5/4 the note on beat 4
            // gets one beat instead of two.
            const double held = static_cast<double>(std::min(grid, per_bar - index)) * shape->beat;
            const auto start = rhythm::seconds_at_beat(*clock, beat);
            const auto end = rhythm::seconds_at_beat(*clock, beat + row.length * held);
            if (!start || !end) return std::unexpected(timing_error());
            // A beat may pass the test above while lying slightly before the window, and a held
            // note may run past its end, so both times are clamped.
            const float clamped_start = std::clamp(*start, window.t, window.v);
            const float clamped_end = std::clamp(*end, window.t, window.v);
            if (!(clamped_start < clamped_end)) continue;
            steps.push_back({&row, clamped_start, clamped_end});
        }
    }
    return steps;
}

// Moves the steps to their swung places: plain swing of the off steps, or the groove feel mapped
// through the clock where a beat holds more than one step.
std::expected<void, BassLineError> apply_feel(std::vector<Step>& steps, const BassProfile& profile, Window window,
                                              float step_length) {
    const std::uint64_t per_beat = notes_per_beat(profile);
    if (!profile.groove_feel) {
        for (std::size_t i = 0; i < steps.size(); ++i) {
            Step& step = steps[i];
            // This reads the raw rate, so 0 still swings although notes_per_beat treats it as 1.
            // With swing 0.2 and steps of 0.25 s, the step at 0.25 s moves to 0.30 s.
            if (i % 2 == 1 && profile.swing > 0.0f && profile.notes_per_beat != 1) {
                // Leaves at least a quarter of a step before the window's end, so a late step
                // keeps some room to sound.
                step.start = std::min(step.start + profile.swing * step_length, window.v - 0.25f * step_length);
            }
            // The end is worked out again from the moved start, so a delayed note keeps its length
            // unless the window cuts it off.
            step.end = std::min(window.v, step.start + step_length * step.row->length);
            step.end = std::max(step.end, step.start + 0.01f);
            // Comes after the 0.01 s minimum, so the window's end has the last word.
            step.end = std::min(step.end, window.v);
        }
        return {};
    }
    // With one step per beat there is nothing between the beats to swing, so only the minimum
    // length is applied.
    if (per_beat == 1) {
        for (Step& step : steps) step.end = std::min(std::max(step.end, step.start + 0.001f), window.v);
        return {};
    }

    auto clock = profile_clock_defined(profile) ? profile_beat_clock(profile)
                                                : [&]() -> std::expected<rhythm::BeatClock, BassLineError> {
        // Chooses the tempo that puts per_beat steps into one beat: steps of 0.25 s at two per
        // beat give 60 / 0.5 = 120 BPM.
        const auto uniform = rhythm::new_beat_clock(60.0f / (step_length * static_cast<float>(per_beat)), window.t);
        if (!uniform) return std::unexpected(timing_error());
        return *uniform;
    }();
    if (!clock) return std::unexpected(clock.error());
    // Swing is defined on beats, so a time goes from seconds to a beat, is moved there, and is
    // turned back into seconds by the same clock.
    const auto swung = [&](float seconds) -> std::expected<float, BassLineError> {
        const auto beat = rhythm::beat_at_seconds(*clock, seconds);
        if (!beat) return std::unexpected(timing_error());
        const auto moved = rhythm::swing_beat_position(*profile.groove_feel, *beat, profile.meter,
                                                       rhythm::SwingDirection::StraightToSwung);
        if (!moved) return std::unexpected(timing_error());
        const auto time = rhythm::seconds_at_beat(*clock, *moved);
        if (!time) return std::unexpected(timing_error());
        return *time;
    };
    for (Step& step : steps) {
        const auto start = swung(step.start);
        const auto end = swung(step.end);
        if (!start || !end) return std::unexpected(timing_error());
        // Starts are kept 1 ms before the window's end, which leaves room for the 1 ms minimum
        // length applied next.
        step.start = std::max(std::min(*start, window.v - 0.001f), window.t);
        step.end = std::max(std::min(*end, window.v), step.start + 0.001f);
        step.end = std::min(step.end, window.v);
    }
    return {};
}

// The chord's first tone interval among `wanted`, if any.
std::optional<int> first_interval(const harmony::Chord& chord, std::initializer_list<int> wanted) {
    // The chord's own order decides, not the order of the wanted list: the first of its intervals
    // found in the list is returned.
    for (const std::uint8_t interval : chord.intervals) {
        if (std::ranges::find(wanted, static_cast<int>(interval)) != wanted.end()) return interval;
    }
    return std::nullopt;
}

// The % operator keeps the sign in C++, so the extra 12 is needed: a semitone below C is -1 and
// has to become 11.
int pitch_class_of(int value) { return ((value % 12) + 12) % 12; }

// The position a step role plays: the wanted class placed nearest its reference above the anchor.
std::expected<fret::FretPosition, BassLineError> step_position(StepRole role, const harmony::Chord& chord,
                                                               const fret::FretPosition& anchor,
                                                               const BassProfile& profile) {
    const int bass_class = chord.bass != harmony::no_bass ? chord.bass : chord.root;
    const int a = anchor.note.midi;
    // The pitch class and the reference pitch are separate: the first says which note to play, the
    // second around which height to place it.
    const auto near = [&](int pitch_class, int reference) {
        return bass_root_position(static_cast<std::uint8_t>(pitch_class_of(pitch_class)), profile,
                                  BassCostMode::FromReference, reference);
    };
    switch (role) {
        case Root:
            return near(bass_class, a);
        case Fifth: {
            // Every chord quality has a fifth; a perfect fifth stands in should one lack it.
            const int fifth = first_interval(chord, {6, 7, 8}).value_or(7);
            // The class is counted from the chord's root but the height from the anchor, which is
            // the bass note. C/E with its anchor at 40 therefore asks for a G around 47.
            return near(chord.root + fifth, a + fifth);
        }
        case Octave:
            return near(bass_class, a + 12);
        case Third: {
            // Sus chords lend their fourth or second; a power chord has no third and plays its root.
            const int third = first_interval(chord, {3, 4})
                                  .or_else([&] {
                                      return first_interval(chord, {5, 2});
                                  })
                                  .value_or(0);
            // When no interval matched, third is 0 and this asks for the root near the anchor.
            return near(chord.root + third, a + third);
        }
        case Ninth:
            return near(chord.root + 2, a + 2);
        case LeadingTone:
            // Takes the note a semitone below this chord's own root, since the span knows no
            // following chord.
            return near(chord.root - 1, a + 2);
        case Ghost:
            // A ghost repeats the anchor's string and fret, so it needs no search and can't fail.
            return anchor;
    }
    // Reached only by a value outside the enumerators, since each of them returns above.
    return anchor;
}

// Marks are added in a fixed order: role, articulation, low B string. A slapped root gives {0, 7},
// and {0, 7, 9} when it lies on the low B.
std::vector<std::uint8_t> note_marks(const StepRow& row, const fret::FretPosition& position,
                                     const fret::Tuning& tuning) {
    std::vector<std::uint8_t> marks;
    if (const int mark = role_row(row.role).mark; mark >= 0) marks.push_back(static_cast<std::uint8_t>(mark));
    const auto* articulation = std::ranges::find(articulation_marks, row.articulation, &ArticulationMark::articulation);
    if (articulation != articulation_marks.end()) marks.push_back(articulation->mark);
    if (position.string == 1 && !tuning.strings.empty() && tuning.strings.front().pitch_class == pitch_class_b) {
        marks.push_back(low_b_mark);
    }
    return marks;
}

std::expected<std::vector<LineNote>, BassLineError> walk_span(const LineSpan& span, const BassProfile& profile,
                                                              const std::optional<std::string>& text,
                                                              std::uint8_t level) {
    const ChordSegment segment{span.label, span.start, span.end, text, level};
    // The seed is fixed at 0, so the same span and profile give the same line each time. The walk
    // sees one chord only, so its last beat holds no approach into a next one.
    auto notes = walk_bass_line(std::span(&segment, 1), profile, 0);
    if (!notes) return std::unexpected(notes.error());
    for (LineNote& note : *notes) {
        note.text = text;
        note.level = level;
    }
    return notes;
}

}  // namespace

std::expected<std::vector<LineNote>, BassLineError> compose_line_section(const LineSpan& span,
                                                                         const BassProfile& profile,
                                                                         const std::optional<std::string>& text,
                                                                         std::uint8_t level) {
    // Checked before any branch, so it covers the walking style too. A NaN let through would slip
    // past the min, max and clamp calls below.
    if (!std::isfinite(span.start) || !std::isfinite(span.end) || !std::isfinite(profile.drive)) {
        return std::unexpected(timing_error());
    }
    if (profile.style == walking_style) return walk_span(span, profile, text, level);

    // Only a swing feel has its ratio checked here, from 1 (straight) to 3. The check stands
    // before the pattern work, so a bad ratio fails even in styles that never apply the feel.
    if (const auto& feel = profile.groove_feel;
        feel && feel->kind == rhythm::GrooveKind::Swing &&
        !(std::isfinite(feel->ratio) && feel->ratio >= 1.0f && feel->ratio <= 3.0f)) {
        return std::unexpected(timing_error());
    }
    const auto chord = harmony::parse_chord_symbol(span.label);
    if (!chord) return std::unexpected(bass_error_from_harmony_error(chord.error()));

    // A span given backwards shrinks to the minimum window at its earlier time: 3 to 1 s becomes 1
    // to 1.01 s.
    const float t = std::min(span.start, span.end);
    const Window window{t, std::max(span.end, t + minimum_window)};
    const std::span<const StepRow> pattern = pattern_of(profile.style);
    const std::uint64_t count = step_count(profile, window, pattern.size());
    const float step_length = (window.v - window.t) / static_cast<float>(count);

    const std::uint8_t bass_class = chord->bass != harmony::no_bass ? chord->bass : chord->root;
    const fret::Tuning tuning = profile_tuning(profile);
    // One anchor serves the whole span and each role is placed around it, so the pattern stays in
    // one area of the neck.
    const auto anchor =
        bass_root_position(bass_class, profile, BassCostMode::FromLowest, fret::tuning_lowest_note(tuning).midi);
    if (!anchor) return std::unexpected(anchor.error());

    std::vector<Step> steps;
    // These steps already sit on the meter's beats, so neither swing nor groove feel is applied to
    // them.
    if (profile.style == two_beat_style) {
        auto grid = two_beat_steps(pattern, profile, window);
        if (!grid) return std::unexpected(grid.error());
        steps = std::move(*grid);
    } else {
        steps = pattern_steps(pattern, window, count, step_length);
        if (const auto felt = apply_feel(steps, profile, window, step_length); !felt) {
            return std::unexpected(felt.error());
        }
    }

    std::vector<LineNote> notes;
    notes.reserve(steps.size());
    for (const Step& step : steps) {
        const StepRow& row = *step.row;
        const auto position = step_position(row.role, *chord, *anchor, profile);
        if (!position) return std::unexpected(position.error());
        const bool ghost = row.role == Ghost;
        // Ghost notes get at least 0.02 s, and this may carry them slightly past the window's end.
        const float end = ghost ? std::max(step.end, step.start + ghost_minimum_length) : step.end;
        // Far into a long piece a short step can round to the same float for start and end. That
        // is reported as a timing error, so no note of zero length leaves this function.
        if (!std::isfinite(step.start) || !std::isfinite(end) || !(step.start < end)) {
            return std::unexpected(timing_error());
        }
        LineNote note;
        note.label = span.label;
        note.text = text;
        note.start = step.start;
        note.end = end;
        note.pitch = position->note.midi;
        note.pitch_class = position->note.pitch_class;
        note.position = *position;
        note.role = role_row(row.role).note_role;
        // Ghosts play at half strength: 0.38 at drive 1 becomes 0.19. A loud row with high drive
        // stops at 1, as 0.94 * 1.25 = 1.175 would.
        note.velocity_level = std::clamp(row.velocity * profile.drive * (ghost ? 0.5f : 1.0f), 0.0f, 1.0f);
        note.accent = row.accent ? 1 : 0;
        note.extra = note_marks(row, *position, tuning);
        note.articulation = row.articulation;
        note.level = level;
        notes.push_back(std::move(note));
    }
    return notes;
}

// Orders by start and then by end. Notes equal in both keep their earlier order, so the result is
// repeatable. The times must not be NaN, because the comparison would then give no valid ordering.
void sort_line_notes(std::vector<LineNote>& notes) {
    std::ranges::stable_sort(notes, [](const LineNote& a, const LineNote& b) {
        if (a.start != b.start) return a.start < b.start;
        return a.end < b.end;
    });
}

}  // namespace tarvel::arranger
