/*
 * Checks songs before they are used, builds a four-bar starting song, edits a chord from typed
 * text and scales velocities. Failures travel as SongError values in std::expected, and a check
 * stops at its first failure, so the order of the checks decides which message a caller sees.
 * Chord text goes through harmony::parse_chord_symbol, whose quality family is then mapped to the
 * song's own ChordKind. A newly built song passes through the same full validation as a stored one
 * before it is returned.
 */
#include "sequencer-core/model/song.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <span>
#include <unordered_set>

#include <fmt/format.h>

#include "base-core/checked_math.hpp"
#include "base-core/float_text.hpp"
#include "base-core/invariant.hpp"
#include "base-core/text.hpp"
#include "harmony-core/chord_symbol.hpp"
#include "sequencer-core/model/clock.hpp"

namespace tarvel::sequencer {
namespace {

// Both tempo bounds are inclusive, and the error text is built from these constants, so it follows
// any change to them.
constexpr float min_tempo = 20.0f;
constexpr float max_tempo = 320.0f;
constexpr std::uint32_t max_schema = 3;
constexpr std::uint16_t min_ticks_per_quarter = 24;
constexpr std::uint16_t max_ticks_per_quarter = 9600;

// The parser's quality families in the song's own order, indexed by QualityKind.
constexpr std::array<ChordKind, harmony::quality_kind_count> chord_kind_of_quality = {
    ChordKind::Major,           // Major
    ChordKind::Minor,           // Minor
    ChordKind::Dominant7,       // Dominant7
    ChordKind::Major7,          // Major7
    ChordKind::Minor7,          // Minor7
    ChordKind::MinorMajor7,     // MinorMajor7
    ChordKind::HalfDiminished,  // HalfDiminished
    ChordKind::Diminished7,     // Diminished7
    ChordKind::Diminished,      // Diminished
    ChordKind::Augmented,       // Augmented
    ChordKind::Sus2,            // Sus2
    ChordKind::Sus4,            // Sus4
    ChordKind::SeventhSus4,     // SeventhSus4
    ChordKind::Add9,            // Add9
    ChordKind::Sixth,           // Sixth
    ChordKind::Minor6,          // Minor6
    ChordKind::Ninth,           // Ninth
    ChordKind::Major9,          // Major9
    ChordKind::Minor9,          // Minor9
    ChordKind::Eleventh,        // Eleventh
    ChordKind::Thirteenth,      // Thirteenth
};

// Velocity factors by section level 0..=10; level 10 is neutral.
constexpr std::array<float, 11> velocity_factors = {
    0.78f, 0.92f, 0.99f, 1.04f, 1.10f, 1.16f, 0.97f, 0.76f, 0.88f, 0.74f, 1.0f,
};

// Maps by position, so a new QualityKind needs its row at the matching place in the table; a row
// left out at the end would be value-initialized without a compile error. FreeLabel has no row, so
// a parsed symbol never becomes a free label.
ChordKind to_chord_kind(harmony::QualityKind kind) {
    const auto index = static_cast<std::size_t>(kind);
    if (index >= chord_kind_of_quality.size()) {
        base::invariant_failure("parsed chord quality kinds are 0..=20");
    }
    return chord_kind_of_quality[index];
}

SongError invalid_song(std::string message) { return SongError{SongError::Kind::InvalidSong, std::move(message)}; }

SongError invalid_chord(std::string message) { return SongError{SongError::Kind::InvalidChord, std::move(message)}; }

// Accepts 20 and 320 themselves. NaN and both infinities fail and are reported with the same range
// message as 19.99.
std::expected<void, SongError> validate_tempo(float tempo) {
    if (std::isfinite(tempo) && tempo >= min_tempo && tempo <= max_tempo) return {};
    return std::unexpected(
        invalid_song(fmt::format("tempo {} must be finite and in {}..={} BPM", base::shortest_float_text(tempo),
                                 base::shortest_float_text(min_tempo), base::shortest_float_text(max_tempo))));
}

// The first id in list order that an earlier entry already used.
template <typename Entry>
const std::string* first_duplicate_id(std::span<const Entry> entries) {
    // The set holds views into the entries' own strings, so no id is copied. The returned pointer
    // also refers to an entry and is valid only as long as the list is.
    std::unordered_set<std::string_view> seen;
    for (const Entry& entry : entries) {
        // Comparison is exact, without trimming, so "a" and "a " count as different ids.
        if (!seen.insert(entry.id).second) return &entry.id;
    }
    return nullptr;
}

// Sections and chords are scanned separately, so a section and a chord may share an id. If both
// lists hold duplicates, the section is the one reported.
std::expected<void, SongError> validate_unique_ids(const Song& song) {
    if (const auto* id = first_duplicate_id(std::span<const Section>(song.sections))) {
        return std::unexpected(invalid_song(fmt::format("duplicate {} id {}", "section", *id)));
    }
    if (const auto* id = first_duplicate_id(std::span<const ChordEvent>(song.chords))) {
        return std::unexpected(invalid_song(fmt::format("duplicate {} id {}", "chord", *id)));
    }
    return {};
}

std::expected<void, SongError> validate_sections(const Song& song) {
    for (const Section& section : song.sections) {
        if (base::is_blank(section.id) || base::is_blank(section.label)) {
            return std::unexpected(invalid_song("section IDs and labels must not be empty"));
        }
        // The end is exclusive and may equal the song length: 0 to 15360 fits a song of 15360
        // ticks, 0 to 15361 does not. Gaps and overlaps between sections are not checked here.
        if (section.start_tick >= section.end_tick || section.end_tick > song.length_ticks) {
            return std::unexpected(invalid_song(fmt::format("section {} has an invalid tick span", section.id)));
        }
    }
    return {};
}

// Checks the span before the symbol, so a chord with both wrong is reported as InvalidSong, not
// InvalidChord. The stored root, bass and kind are not compared with what the symbol parses to.
std::expected<void, SongError> validate_chord(const ChordEvent& chord, std::uint64_t song_length) {
    // A plain sum could wrap: a start of 2^64 - 1 plus 3840 gives 3839, which would look like a
    // chord inside the song. Saturating keeps the end at the maximum, so the length test rejects
    // it.
    const std::uint64_t end = base::saturating_add(chord.start_tick, chord.length_ticks);
    if (base::is_blank(chord.id) || chord.length_ticks == 0 || end > song_length) {
        return std::unexpected(invalid_song(fmt::format("chord {} has an invalid tick span", chord.id)));
    }
    // A free label is text that need not parse as a chord, so it only has to be non-blank.
    if (chord.kind == ChordKind::FreeLabel) {
        if (!base::is_blank(chord.symbol)) return {};
        return std::unexpected(invalid_chord(fmt::format("{} has an empty unknown-chord label", chord.id)));
    }
    const auto parsed = harmony::parse_chord_symbol(chord.symbol);
    if (parsed) return {};
    return std::unexpected(invalid_chord(fmt::format("{}: {}", chord.id, harmony::to_string(parsed.error()))));
}

}  // namespace

std::string debug_text(TimeSignature meter) {
    return fmt::format("TimeSignature {{ numerator: {}, denominator: {} }}", meter.numerator, meter.denominator);
}

// The prefix comes from the kind alone. The return after the switch handles a value outside the
// enumerators, and without a default case compilers can warn when a new kind is not handled.
std::string to_string(const SongError& error) {
    switch (error.kind) {
        case SongError::Kind::InvalidSong:
            return "invalid song model: " + error.message;
        case SongError::Kind::InvalidChord:
            return "invalid chord: " + error.message;
    }
    return error.message;
}

std::expected<void, SongError> validate_time_signature(std::uint8_t numerator, std::uint8_t denominator) {
    if (numerator < 1 || numerator > 32) {
        return std::unexpected(invalid_song(fmt::format("time-signature numerator {} must be in 1..=32", numerator)));
    }
    // Zero and values such as 3, 12 or 64 reach the default case. The numerator was tested first,
    // so a meter of 0/3 reports its numerator.
    switch (denominator) {
        case 1:
        case 2:
        case 4:
        case 8:
        case 16:
        case 32:
            return {};
        default:
            return std::unexpected(invalid_song(
                fmt::format("time-signature denominator {} must be a power of two in 1..=32", denominator)));
    }
}

// Runs cheap scalar checks first, then the clock, the instructions, the ids and finally the spans
// and symbols. The length must be checked early because the later steps measure against it.
std::expected<void, SongError> validate_song(const Song& song) {
    if (song.schema < 1 || song.schema > max_schema) {
        return std::unexpected(invalid_song(fmt::format("unsupported song schema version {}", song.schema)));
    }
    if (auto tempo = validate_tempo(song.tempo); !tempo) return tempo;
    if (auto meter = validate_time_signature(song.time_signature.numerator, song.time_signature.denominator); !meter) {
        return meter;
    }
    if (song.ticks_per_quarter < min_ticks_per_quarter || song.ticks_per_quarter > max_ticks_per_quarter) {
        return std::unexpected(
            invalid_song(fmt::format("ticks per quarter {} must be in 24..=9600", song.ticks_per_quarter)));
    }
    if (song.length_ticks < 1 || song.length_ticks > max_song_length_ticks) {
        return std::unexpected(invalid_song(
            fmt::format("song length {} ticks must be in 1..={}", song.length_ticks, max_song_length_ticks)));
    }
    // Comes before the clock is built, so an older schema carrying a meter map gets this message
    // even if the map itself is faulty.
    if (song.schema < 3 && (!song.meter_map.empty() || !song.playback_instructions.empty())) {
        return std::unexpected(invalid_song("meter maps and playback instructions require song schema 3"));
    }

    const auto clock = song_clock(song);
    if (!clock) return std::unexpected(clock.error());
    const auto origin = clock_position_at(*clock, 0);
    if (!origin) return std::unexpected(invalid_song(to_string(origin.error())));
    // The meter in force at tick 0 can come from the meter map. A map that starts with 3/4 at tick
    // 0 while time_signature says 4/4 is refused, which keeps the two from disagreeing.
    if (origin->meter != song.time_signature) {
        return std::unexpected(invalid_song("time_signature must be the actual initial meter"));
    }

    if (auto instructions = check_playback_instructions(song.playback_instructions, song.length_ticks); !instructions) {
        return std::unexpected(invalid_song(to_string(instructions.error())));
    }
    if (auto ids = validate_unique_ids(song); !ids) return ids;
    if (auto sections = validate_sections(song); !sections) return sections;
    for (const ChordEvent& chord : song.chords) {
        if (auto valid = validate_chord(chord, song.length_ticks); !valid) return valid;
    }
    return {};
}

std::expected<Song, SongError> default_song(std::string_view first, std::string_view second, std::string_view third,
                                            std::string_view fourth, float tempo) {
    // One 4/4 bar at 960 ticks per quarter is 4 * 960 = 3840 ticks, so this value must agree with
    // the meter and resolution set below.
    constexpr std::uint64_t bar_ticks = 3840;
    // Checked before any parsing, so a bad tempo is reported ahead of a bad chord.
    if (auto valid = validate_tempo(tempo); !valid) return std::unexpected(valid.error());

    Song song;
    song.name = "Four-chord session";
    song.schema = 2;
    song.tempo = tempo;
    song.time_signature = TimeSignature{4, 4};
    song.ticks_per_quarter = 960;
    song.length_ticks = 4 * bar_ticks;

    const std::array<std::string_view, 4> symbols = {first, second, third, fourth};
    for (std::size_t i = 0; i < symbols.size(); ++i) {
        auto chord = harmony::parse_chord_symbol(symbols[i]);
        if (!chord) return std::unexpected(invalid_chord(harmony::to_string(chord.error())));
        // Chord i covers bar i, starting at 0, 3840, 7680 and 11520, so the last one ends exactly
        // at 15360, the song length. The symbol is the parser's name, which can differ from the
        // typed text: Bbmaj7 is stored as A#maj7.
        song.chords.push_back(ChordEvent{
            .id = fmt::format("chord-{}", i + 1),
            .symbol = std::move(chord->name),
            .source = "user",
            .start_tick = i * bar_ticks,
            .length_ticks = bar_ticks,
            .weight = 1.0f,
            .root = chord->root,
            .bass = chord->bass,
            .kind = to_chord_kind(chord->kind),
        });
    }
    song.sections.push_back(Section{
        .id = "section-a",
        .label = "A",
        .start_tick = 0,
        .end_tick = song.length_ticks,
        .weight = 1.0f,
        .velocity_level = 10,
    });

    if (auto valid = validate_song(song); !valid) return std::unexpected(valid.error());
    return song;
}

// Parses before writing anything, so a failure leaves the event as it was. On success the id and
// the tick span stay, while the weight and source are reset.
std::expected<void, SongError> set_chord_symbol(ChordEvent& event, std::string_view text) {
    const auto chord = harmony::parse_chord_symbol(text);
    if (!chord) return std::unexpected(invalid_chord(harmony::to_string(chord.error())));
    event.root = chord->root;
    event.bass = chord->bass;
    event.kind = to_chord_kind(chord->kind);
    event.weight = 1.0f;
    event.source = "user";
    // Keeps the user's spelling apart from the outer whitespace, unlike default_song, which stores
    // the parser's name.
    event.symbol = std::string(base::trim_unicode_whitespace(text));
    return {};
}

std::uint8_t scale_velocity(std::uint8_t velocity, std::uint8_t level) {
    // Stored songs may carry any level byte; anything above the table is treated as neutral.
    const std::size_t index = std::min<std::size_t>(level, velocity_factors.size() - 1);
    const float scaled = static_cast<float>(velocity) * velocity_factors[index];
    const auto rounded = base::round_saturating<int>(scaled);
    // The clamp must come before the narrowing: 255 at level 5 gives 296, which would wrap to 40
    // as a byte, but is held to 127. The lower bound turns a velocity of 0 into 1.
    return static_cast<std::uint8_t>(std::clamp(rounded, 1, 127));
}

}  // namespace tarvel::sequencer
