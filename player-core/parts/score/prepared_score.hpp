#pragma once
// One part of one take made playable: the part's notes on the song's tick clock, a timeline of
// note starts, ends and pedal changes sorted in advance (so playback never sorts), the chord spans,
// the guitar grips the stage draws, and the loop's length, tempo, resolution and part. Built once by
// a part scorer and finalize_score, then shared read-only by the session worker, the audio thread,
// the panels and the exports.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "player-core/document/document.hpp"

namespace tarvel::player {

struct NoteEvent {
    std::optional<std::uint64_t> released_end;  // bass: where the fretting hand lets go
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // exclusive; after finalising start < end
    std::optional<std::uint8_t> fret;
    std::optional<std::uint8_t> lane;  // guitar accent lane 3..=6
    std::uint8_t note = 0;
    std::uint8_t velocity = 0;
    // Drums: the note again; guitar: the string 0..=5; keys: the hand (0 left); bass: the string.
    std::uint8_t voice = 0;
    // Drums: sample variant 0..=3; bass and guitar: round-robin 0..=2; keys: 0.
    std::uint8_t variant = 0;
    bool operator==(const NoteEvent&) const = default;
};

// Kinds in the order they sound at one tick: pedal up, note ends, cuts, note starts, pedal down.
enum class TimelineKind : std::uint64_t {
    pedal_up = 0,
    note_end = 1,
    all_sound_off = 2,
    note_start = 3,
    pedal_down = 4,
};

struct TimelineEntry {
    TimelineKind kind = TimelineKind::note_start;
    std::uint64_t index = 0;  // the event's index for note starts and ends
    std::uint64_t tick = 0;
    bool operator==(const TimelineEntry&) const = default;
};

// One chord span of the chart.
struct Segment {
    std::string symbol;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool operator==(const Segment&) const = default;
};

// The chord shape a guitarist holds over one harmonic span.
struct GripEntry {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    std::array<std::optional<std::uint8_t>, 6> frets{};  // absent: muted or open string
    std::array<std::uint8_t, 6> open_pitches{};          // raised by the capo
    bool operator==(const GripEntry&) const = default;
};

struct PedalEntry {
    std::uint64_t tick = 0;
    std::uint8_t down = 0;
    bool operator==(const PedalEntry&) const = default;
};

struct PreparedScore {
    std::vector<NoteEvent> events;
    std::vector<TimelineEntry> timeline;
    std::vector<Segment> segments;
    std::vector<GripEntry> grips;
    std::vector<PedalEntry> pedal;
    std::uint64_t length_ticks = 0;
    std::uint64_t longest_ticks = 0;
    float tempo_bpm = 0.0f;
    std::uint16_t ticks_per_beat = 0;
    std::uint8_t part = 0;  // the PartRole byte
    bool operator==(const PreparedScore&) const = default;
};

// Sorts the events, cuts each note where the next one on its key (or, for guitar, on its string
// and key) begins, drops notes cut to nothing, derives the timeline and the pedal states. Fails with
// "Invalid note on the performance clock" or "Invalid string"; the score is unusable then.
std::expected<void, std::string> finalize_score(PreparedScore& score);

// The grip sounding at a beat position of the loop (wrapped into it), or none.
std::optional<GripEntry> score_entry_at_beat(const PreparedScore& score, double beat);

// The pedal state just before a position in ticks: 0 up, 1 down.
std::uint8_t score_control_at(const PreparedScore& score, double position_ticks);

// The one comparison of chord spans behind take and region checks: same count and, pairwise,
// the same start, end and symbol bytes.
[[nodiscard]] bool segments_equal(const std::vector<Segment>& a, const std::vector<Segment>& b);

// Whether a new take differs from a reference in a range of beats (the whole loop when none), at
// eighth-beat resolution. A new take with nothing in the range never counts as different.
bool score_differs_in_range(const PreparedScore& candidate, const PreparedScore& reference, std::optional<Beats> range);

}  // namespace tarvel::player
