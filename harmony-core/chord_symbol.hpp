#pragma once
// The chord-symbol vocabulary: note names, the quality table and the parser that turns a symbol such
// as "Bbmaj7/D", "F#m7b5", "C6/9" or "G7(b9)" into a Chord, plus the pitch-class sets used for voicing.
// Pure functions; nothing is allocated beyond the results.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tarvel::harmony {

using PitchClass = std::uint8_t;           // 0..=11, 0 = C
inline constexpr PitchClass no_bass = 12;  // a bass field without a slash bass

// The chord family of a parsed symbol (0..=20), each with a canonical suffix and interval row.
enum class QualityKind : std::uint8_t {
    Major = 0,
    Minor,
    Dominant7,
    Major7,
    Minor7,
    MinorMajor7,
    HalfDiminished,
    Diminished7,
    Diminished,
    Augmented,
    Sus2,
    Sus4,
    SeventhSus4,
    Add9,
    Sixth,
    Minor6,
    Ninth,
    Major9,
    Minor9,
    Eleventh,
    Thirteenth,
};
inline constexpr std::size_t quality_kind_count = 21;

// One row of the fixed quality table (81 rows).
struct ChordQuality {
    std::string_view name;
    std::span<const std::uint8_t> tones;    // chord tones above the root, ascending
    std::span<const std::uint8_t> voicing;  // the tones a comping voicing uses
    std::uint8_t category;                  // 0 triads, 1 sevenths, 2 added/extended, 3 sus, 4 altered
};

// A parsed chord symbol: what the song model stores and the generators voice.
struct Chord {
    std::string name;                     // normalised display name, e.g. "A#m7/G#"
    std::vector<std::uint8_t> intervals;  // semitones above the root
    PitchClass root = 0;
    PitchClass bass = no_bass;
    QualityKind kind = QualityKind::Major;

    bool operator==(const Chord&) const = default;
};

// What a symbol names, without its display name and interval row.
struct ChordReading {
    PitchClass root = 0;
    PitchClass bass = no_bass;
    QualityKind kind = QualityKind::Major;

    bool operator==(const ChordReading&) const = default;
};

// A symbol resolved to its quality-table row, for callers that need the row's voicing or category.
struct ParsedQuality {
    std::string name;
    const ChordQuality* quality = nullptr;  // points into the static table
    PitchClass root = 0;
    PitchClass bass = no_bass;
};

// The failures of the harmony vocabulary, each carrying the offending text. Only the first three
// come from this module; the others serve conversions elsewhere.
struct HarmonyError {
    enum class Kind : std::uint8_t {
        InvalidRoot,
        InvalidChordName,
        UnsupportedChordQuality,
        InvalidDegree,
        InvalidScale,
        InvalidPitch,
        InvalidMelodyTargets,
    };
    Kind kind;
    std::string text;

    bool operator==(const HarmonyError&) const = default;
};

// "invalid root: H7", "unsupported chord quality: xyz", ...
[[nodiscard]] std::string to_string(const HarmonyError& error);

// The 81 quality rows in their fixed order (the parser takes the first row whose name matches).
[[nodiscard]] std::span<const ChordQuality> chord_quality_table();
// The suffix a fast-path chord of this kind is displayed with ("" for major, "m7b5", ...).
[[nodiscard]] std::string_view canonical_suffix(QualityKind kind);
// The kind's interval row, semitones above the root.
[[nodiscard]] std::span<const std::uint8_t> canonical_intervals(QualityKind kind);
// The name of a pitch class 0..=11, always spelled with sharps ("C#", not "Db").
[[nodiscard]] std::string_view pitch_class_name(PitchClass pitch_class);

// "Bb", "bb", "B♭" and "BB" all give 10; double accidentals are refused.
[[nodiscard]] std::expected<PitchClass, HarmonyError> parse_note_name(std::string_view text);
// "Bbmin7/Ab" becomes root 10, kind Minor7, bass 8, named "A#m7/G#".
[[nodiscard]] std::expected<Chord, HarmonyError> parse_chord_symbol(std::string_view text);
// The root, bass and kind parse_chord_symbol gives, or its error; the common spellings are read
// without building a name or an interval row, for callers that only check or classify symbols.
[[nodiscard]] std::expected<ChordReading, HarmonyError> read_chord_symbol(std::string_view text);
// Resolves a whole symbol (root, quality, optional slash bass) to its quality-table row.
[[nodiscard]] std::expected<ParsedQuality, HarmonyError> parse_chord_quality(std::string_view text);

// The pitch classes a comping voicing plays (first-seen order, no repeats); seventh and extended
// chords leave out the fifth.
[[nodiscard]] std::vector<PitchClass> chord_pitch_classes(const Chord& chord);
// Every chord tone as a pitch class, first-seen order, no repeats.
[[nodiscard]] std::vector<PitchClass> chord_tones_to_pitch_classes(const Chord& chord);
// The distinct (root + interval) mod 12, in first-seen order.
[[nodiscard]] std::vector<PitchClass> pitch_classes_from_intervals(PitchClass root,
                                                                   std::span<const std::uint8_t> intervals);

}  // namespace tarvel::harmony
