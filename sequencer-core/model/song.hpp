#pragma once
// The composer's model of one song: tempo, resolution, length, initial meter, an optional meter map,
// optional playback instructions, sections and chord events, all on one integer tick timeline that
// starts at tick 0. Every composer entry takes a Song that passed validate_song.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sequencer-core/model/playback_instructions.hpp"

namespace tarvel::sequencer {

// A meter as the song stores it: numerator 1..=32 over a power of two 1..=32.
struct TimeSignature {
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;

    bool operator==(const TimeSignature&) const = default;
};

// "TimeSignature { numerator: 5, denominator: 3 }"
[[nodiscard]] std::string debug_text(TimeSignature meter);

// One meter change: the bar grid at start_tick is phase_ticks into a bar of the new meter.
struct MeterPoint {
    std::vector<std::uint8_t> beat_groups;  // empty = no authored grouping
    std::uint64_t start_tick = 0;
    std::uint64_t phase_ticks = 0;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;

    bool operator==(const MeterPoint&) const = default;
};

// The chord family byte stored with a chord event; FreeLabel marks an unparsed label such as "N.C.".
enum class ChordKind : std::uint8_t {
    Major = 0,
    Minor,
    Diminished,
    Diminished7,
    HalfDiminished,
    Augmented,
    Sus2,
    Sus4,
    SeventhSus4,
    Dominant7,
    Major7,
    Minor7,
    MinorMajor7,
    Add9,
    Sixth,
    Minor6,
    Ninth,
    Major9,
    Minor9,
    Eleventh,
    Thirteenth,
    FreeLabel,
};

// A named stretch of the song ("A", "B", ...) whose notes take its velocity level.
struct Section {
    std::string id;
    std::string label;
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;  // exclusive
    float weight = 1.0f;
    std::uint8_t velocity_level = 10;  // index into the velocity factors of scale_velocity

    bool operator==(const Section&) const = default;
};

// One chord of the chart on the tick timeline, with the root, bass and family of its symbol.
struct ChordEvent {
    std::string id;
    std::string symbol;
    std::string source;
    std::uint64_t start_tick = 0;
    std::uint64_t length_ticks = 0;
    float weight = 1.0f;
    std::uint8_t root = 0;
    std::uint8_t bass = 12;  // 12 = no slash bass
    ChordKind kind = ChordKind::Major;

    bool operator==(const ChordEvent&) const = default;
};

// Carried and copied but read by nothing in the composer.
struct SongExtra {
    std::string text;
    std::uint32_t value = 0;
    std::uint8_t first = 0;
    std::uint8_t second = 0;

    bool operator==(const SongExtra&) const = default;
};

// The whole song on one tick timeline that starts at tick 0.
struct Song {
    std::string name;
    std::uint32_t schema = 2;  // 1..=3; meter maps and instructions need 3
    float tempo = 120.0f;      // quarter notes per minute, 20..=320
    TimeSignature time_signature;
    std::uint16_t ticks_per_quarter = 960;
    std::uint64_t length_ticks = 0;
    std::vector<MeterPoint> meter_map;
    std::vector<PlaybackInstruction> playback_instructions;
    std::vector<Section> sections;
    std::vector<ChordEvent> chords;
    std::optional<SongExtra> extra;

    bool operator==(const Song&) const = default;
};

// A failed song check; the message is the finished text behind the kind's prefix.
struct SongError {
    enum class Kind : std::uint8_t { InvalidSong, InvalidChord };
    Kind kind;
    std::string message;

    bool operator==(const SongError&) const = default;
};

// "invalid song model: ..." or "invalid chord: ..."
[[nodiscard]] std::string to_string(const SongError& error);

inline constexpr std::uint64_t max_song_length_ticks = 268435455;  // 2^28 - 1

// Checks everything a composer entry relies on; the first failing check is reported.
[[nodiscard]] std::expected<void, SongError> validate_song(const Song& song);
// Numerator 1..=32, denominator a power of two 1..=32.
[[nodiscard]] std::expected<void, SongError> validate_time_signature(std::uint8_t numerator, std::uint8_t denominator);
// The four-bar starting song of four chords at the given tempo.
[[nodiscard]] std::expected<Song, SongError> default_song(std::string_view first, std::string_view second,
                                                          std::string_view third, std::string_view fourth, float tempo);
// Parses `text` and stores the chord into `event`; the event is unchanged on failure.
[[nodiscard]] std::expected<void, SongError> set_chord_symbol(ChordEvent& event, std::string_view text);
// Scales a velocity by the factor of a section's velocity level, rounded half away from zero and
// clamped to 1..=127. Levels above 10 (stored songs may hold any byte) scale like level 10: unchanged.
[[nodiscard]] std::uint8_t scale_velocity(std::uint8_t velocity, std::uint8_t level);

}  // namespace tarvel::sequencer
