// Note names and the chord-symbol parser. A symbol is read first by a fast path that knows the
// common spellings of the 21 quality kinds; whatever it cannot read goes to the table path over the
// 81-row quality table, whose result (chord or error) is final.

#include "harmony-core/chord_symbol.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <functional>
#include <initializer_list>
#include <optional>
#include <utility>

#include "base-core/invariant.hpp"
#include "base-core/text.hpp"

namespace tarvel::harmony {
namespace {

// Symbols rarely carry white space at their ends: when both end bytes are printable ASCII there is
// nothing to trim, and only other texts take the Unicode rule.
std::string_view trim_unicode_whitespace(std::string_view text) {
    const auto printable = [](char c) { return c > ' ' && c < '\x7F'; };
    if (!text.empty() && printable(text.front()) && printable(text.back())) return text;
    return base::trim_unicode_whitespace(text);
}

constexpr std::string_view flat_sign = "♭";   // U+266D
constexpr std::string_view sharp_sign = "♯";  // U+266F

// Message templates, indexed by HarmonyError::Kind.
constexpr std::array<std::string_view, 7> error_templates = {
    "invalid root: {}",  "invalid chord name: {}", "unsupported chord quality: {}", "invalid degree: {}",
    "invalid scale: {}", "invalid pitch: {}",      "invalid melody targets: {}",
};
static_assert(std::to_underlying(HarmonyError::Kind::InvalidMelodyTargets) + 1 == error_templates.size());

constexpr std::array<std::string_view, 12> sharp_names = {
    "C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B",
};

struct NoteSpelling {
    std::string_view text;  // normalised: letter upper case, flats as "B"
    PitchClass pitch_class;
};

constexpr auto note_spellings = std::to_array<NoteSpelling>({
    {"C", 0},  {"D", 2},  {"E", 4},  {"F", 5},  {"G", 7},   {"A", 9},   {"B", 11},
    {"B#", 0}, {"C#", 1}, {"DB", 1}, {"D#", 3}, {"EB", 3},  {"FB", 4},  {"E#", 5},
    {"F#", 6}, {"GB", 6}, {"G#", 8}, {"AB", 8}, {"A#", 10}, {"BB", 10}, {"CB", 11},
});
constexpr std::size_t longest_spelling = 2;

// The characters that may follow a root letter as its accidental.
constexpr std::array<std::string_view, 5> root_accidentals = {"#", "b", "B", flat_sign, sharp_sign};

struct KindSpelling {
    std::string_view text;
    QualityKind kind;
};

// Fast-path spellings judged before case folding: "M" alone means major, so these must not fold.
constexpr auto unfolded_kind_spellings = std::to_array<KindSpelling>({
    {"M", QualityKind::Major},
    {"M6", QualityKind::Sixth},
    {"M7", QualityKind::Major7},
    {"M9", QualityKind::Major9},
});

// Fast-path spellings matched after ASCII lower-casing.
constexpr auto folded_kind_spellings = std::to_array<KindSpelling>({
    {"", QualityKind::Major},
    {"+", QualityKind::Augmented},
    {"6", QualityKind::Sixth},
    {"7", QualityKind::Dominant7},
    {"9", QualityKind::Ninth},
    {"m", QualityKind::Minor},
    {"m7", QualityKind::Minor7},
    {"ø", QualityKind::HalfDiminished},
    {"°", QualityKind::Diminished},
    {"m6", QualityKind::Minor6},
    {"m9", QualityKind::Minor9},
    {"11", QualityKind::Eleventh},
    {"13", QualityKind::Thirteenth},
    {"maj", QualityKind::Major},
    {"min", QualityKind::Minor},
    {"ma7", QualityKind::Major7},
    {"Δ7", QualityKind::Major7},
    {"ø7", QualityKind::HalfDiminished},
    {"°7", QualityKind::Diminished7},
    {"dim", QualityKind::Diminished},
    {"aug", QualityKind::Augmented},
    {"sus", QualityKind::Sus4},
    {"ma9", QualityKind::Major9},
    {"dom7", QualityKind::Dominant7},
    {"maj7", QualityKind::Major7},
    {"△7", QualityKind::Major7},
    {"min7", QualityKind::Minor7},
    {"mΔ7", QualityKind::MinorMajor7},
    {"m7b5", QualityKind::HalfDiminished},
    {"dim7", QualityKind::Diminished7},
    {"sus2", QualityKind::Sus2},
    {"sus4", QualityKind::Sus4},
    {"7sus", QualityKind::SeventhSus4},
    {"sus7", QualityKind::SeventhSus4},
    {"add9", QualityKind::Add9},
    {"min6", QualityKind::Minor6},
    {"maj9", QualityKind::Major9},
    {"min9", QualityKind::Minor9},
    {"major", QualityKind::Major},
    {"minor", QualityKind::Minor},
    {"mmaj7", QualityKind::MinorMajor7},
    {"m△7", QualityKind::MinorMajor7},
    {"7sus4", QualityKind::SeventhSus4},
    {"major7", QualityKind::Major7},
    {"minor7", QualityKind::Minor7},
    {"minor6", QualityKind::Minor6},
    {"major9", QualityKind::Major9},
    {"minor9", QualityKind::Minor9},
    {"minmaj7", QualityKind::MinorMajor7},
    {"halfdim", QualityKind::HalfDiminished},
    {"half-dim", QualityKind::HalfDiminished},
    {"minmajor7", QualityKind::MinorMajor7},
});
constexpr std::size_t longest_kind_spelling = 9;
static_assert(std::ranges::all_of(folded_kind_spellings, [](const KindSpelling& spelling) {
    return spelling.text.size() <= longest_kind_spelling;
}));
struct QualityAlias {
    std::string_view text;
    std::string_view row_name;
};

// Table-path spellings of quality rows, matched exactly and case-sensitively.
constexpr auto quality_aliases = std::to_array<QualityAlias>({
    {"-", "m"},
    {"M", ""},
    {"^", "maj7"},
    {"h", "m7b5"},
    {"2", "sus2"},
    {"o", "dim"},
    {"+", "aug"},
    {"M6", "6"},
    {"M7", "maj7"},
    {"^7", "maj7"},
    {"-7", "m7"},
    {"M9", "maj9"},
    {"^9", "maj9"},
    {"-6", "m6"},
    {"69", "6/9"},
    {"-9", "m9"},
    {"h7", "m7b5"},
    {"ø", "m7b5"},
    {"h9", "m9b5"},
    {"o7", "dim7"},
    {"°", "dim"},
    {"maj", ""},
    {"min", "m"},
    {"Δ7", "maj7"},
    {"-^7", "mMaj7"},
    {"M13", "maj13"},
    {"^13", "maj13"},
    {"-69", "m6/9"},
    {"-^9", "mMaj9"},
    {"-11", "m11"},
    {"-b6", "mb6"},
    {"-#5", "m#5"},
    {"sus", "sus4"},
    {"ø7", "m7b5"},
    {"°7", "dim7"},
    {"△7", "maj7"},
    {"min7", "m7"},
    {"^7#5", "maj7#5"},
    {"-7b5", "m7b5"},
    {"7sus", "7sus4"},
    {"9sus", "9sus4"},
    {"major", ""},
    {"minor", "m"},
    {"mmaj7", "mMaj7"},
    {"min^7", "mMaj7"},
    {"^7#11", "maj7#11"},
    {"^9#11", "maj9#11"},
    {"min13", "m13"},
    {"13sus", "13sus4"},
    {"min^11", "mMaj11"},
    {"min^13", "mMaj13"},
    {"min7b6", "m7b6"},
    {"min9b6", "m9b6"},
    {"7b9sus", "7b9sus4"},
    {"majadd4", "add11"},
    {"minadd4", "madd11"},
    {"7b13sus", "7b13sus4"},
});

// The kind of a table row whose tones equal no canonical row: the first rule whose required tones
// are all present and whose excluded tones are all absent.
struct KindRule {
    std::uint32_t required;  // bit n: the tone n semitones above the root
    std::uint32_t excluded;
    QualityKind kind;
};

constexpr std::uint32_t tone_bits(std::initializer_list<std::uint8_t> tones) {
    std::uint32_t bits = 0;
    for (const std::uint8_t tone : tones) bits |= std::uint32_t{1} << tone;
    return bits;
}

constexpr auto kind_rules = std::to_array<KindRule>({
    {tone_bits({3, 6, 10}), 0, QualityKind::HalfDiminished},
    {tone_bits({3, 11}), 0, QualityKind::MinorMajor7},
    {tone_bits({3, 10}), 0, QualityKind::Minor7},
    {tone_bits({3}), 0, QualityKind::Minor},
    {tone_bits({11}), 0, QualityKind::Major7},
    {tone_bits({5, 10}), tone_bits({4}), QualityKind::SeventhSus4},
    {tone_bits({10}), 0, QualityKind::Dominant7},
});

HarmonyError error(HarmonyError::Kind kind, std::string_view text) { return HarmonyError{kind, std::string(text)}; }

// Spellings are a few bytes long: comparing them in place beats a library call per candidate.
constexpr bool same_text(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;
    }
    return true;
}

char ascii_upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// A spelling of at most 15 bytes packed with its length into two numbers, so that a candidate
// compares in one step instead of a byte loop or a library call.
struct PackedText {
    std::uint64_t low = 0;
    std::uint64_t high = 0;

    auto operator<=>(const PackedText&) const = default;
};
constexpr std::size_t longest_packed_text = 15;

template <typename Map = std::identity>
constexpr PackedText packed_text(std::string_view text, Map map = {}) {
    const auto byte = [&](std::size_t i) { return std::uint64_t{static_cast<std::uint8_t>(map(text[i]))}; };
    PackedText packed{0, std::uint64_t{text.size()} << 56};
    for (std::size_t i = 0; i < std::min<std::size_t>(text.size(), 8); ++i) packed.low |= byte(i) << (8 * i);
    for (std::size_t i = 8; i < text.size(); ++i) packed.high |= byte(i) << (8 * (i - 8));
    return packed;
}

template <typename Spelling, std::size_t N>
constexpr std::array<PackedText, N> packed_spellings(const std::array<Spelling, N>& spellings) {
    std::array<PackedText, N> packed{};
    for (std::size_t i = 0; i < N; ++i) packed[i] = packed_text(spellings[i].text);
    return packed;
}

constexpr auto packed_note_spellings = packed_spellings(note_spellings);

struct PackedKind {
    PackedText text;
    QualityKind kind;
};

// The folded spellings in packed order, so that a quality is found by binary search.
constexpr auto sorted_folded_kinds = [] {
    std::array<PackedKind, folded_kind_spellings.size()> sorted{};
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        sorted[i] = {packed_text(folded_kind_spellings[i].text), folded_kind_spellings[i].kind};
    }
    std::ranges::sort(sorted, {}, &PackedKind::text);
    return sorted;
}();
static_assert(std::ranges::adjacent_find(sorted_folded_kinds, {}, &PackedKind::text) == sorted_folded_kinds.end(),
              "each folded spelling once, so the first match is the only one");
static_assert(longest_spelling <= longest_packed_text && longest_kind_spelling <= longest_packed_text);

// Upper-cases the letter and every later ASCII letter and writes the flat and sharp signs as "B"
// and "#"; none once the text is longer than any spelling, since it can no longer match.
std::optional<PackedText> normalised_note_text(std::string_view text) {
    std::array<char, longest_spelling> normalised{ascii_upper(text.front())};
    std::size_t length = 1;
    text.remove_prefix(1);
    while (!text.empty()) {
        if (length == longest_spelling) return std::nullopt;
        if (text.starts_with(flat_sign)) {
            normalised[length++] = 'B';
            text.remove_prefix(flat_sign.size());
        } else if (text.starts_with(sharp_sign)) {
            normalised[length++] = '#';
            text.remove_prefix(sharp_sign.size());
        } else {
            normalised[length++] = ascii_upper(text.front());
            text.remove_prefix(1);
        }
    }
    return packed_text(std::string_view(normalised.data(), length));
}

struct RootSplit {
    std::string_view root;  // the letter and its accidental, if any
    std::string_view rest;
};

// Splits "Bbmaj7/D" into the root "Bb" and the rest "maj7/D".
std::expected<RootSplit, HarmonyError> split_root(std::string_view text) {
    const std::string_view trimmed = trim_unicode_whitespace(text);
    if (trimmed.empty()) return std::unexpected(error(HarmonyError::Kind::InvalidChordName, trimmed));
    const char letter = ascii_upper(trimmed.front());
    if (letter < 'A' || letter > 'G') {
        return std::unexpected(error(HarmonyError::Kind::InvalidRoot, trimmed));
    }
    std::size_t root_length = 1;
    const std::string_view after_letter = trimmed.substr(1);
    for (const std::string_view accidental : root_accidentals) {
        if (same_text(after_letter.substr(0, accidental.size()), accidental)) {
            root_length += accidental.size();
            break;
        }
    }
    return RootSplit{trimmed.substr(0, root_length), trimmed.substr(root_length)};
}

std::string display_name(PitchClass root, std::string_view suffix, PitchClass bass) {
    std::string name(pitch_class_name(root));
    name += suffix;
    if (bass != no_bass) {
        name += '/';
        name += pitch_class_name(bass);
    }
    return name;
}

// A capital "M" before a digit or a triangle means major ("M7", "MΔ7"): folding it to "m" would
// read "CM7b5" as half-diminished. Only the unfolded spellings take such a quality.
bool is_major_m_quality(std::string_view quality) {
    if (!quality.starts_with('M')) return false;
    const std::string_view after = quality.substr(1);
    return (!after.empty() && after.front() >= '0' && after.front() <= '9') || after.starts_with("Δ") ||
           after.starts_with("△");
}

std::optional<QualityKind> fast_quality_kind(std::string_view quality) {
    for (const KindSpelling& spelling : unfolded_kind_spellings) {
        if (same_text(spelling.text, quality)) return spelling.kind;
    }
    if (quality.size() > longest_kind_spelling || is_major_m_quality(quality)) return std::nullopt;
    const PackedText folded = packed_text(quality, ascii_lower);
    const auto found = std::ranges::lower_bound(sorted_folded_kinds, folded, {}, &PackedKind::text);
    if (found == sorted_folded_kinds.end() || found->text != folded) return std::nullopt;
    return found->kind;
}

// The common spellings of the 21 kinds; nullopt hands the symbol to the table path.
std::optional<ChordReading> read_fast(std::string_view text) {
    const std::string_view trimmed = trim_unicode_whitespace(text);
    std::string_view chord_part = trimmed;
    PitchClass bass = no_bass;
    if (const std::size_t slash = trimmed.find('/'); slash != std::string_view::npos) {
        const std::string_view bass_text = trim_unicode_whitespace(trimmed.substr(slash + 1));
        if (bass_text.empty()) return std::nullopt;
        const auto parsed_bass = parse_note_name(bass_text);
        if (!parsed_bass) return std::nullopt;
        bass = *parsed_bass;
        chord_part = trim_unicode_whitespace(trimmed.substr(0, slash));
    }
    const auto split = split_root(chord_part);
    if (!split) return std::nullopt;
    const auto root = parse_note_name(split->root);
    if (!root) return std::nullopt;
    const auto kind = fast_quality_kind(trim_unicode_whitespace(split->rest));
    if (!kind) return std::nullopt;
    return ChordReading{*root, bass, *kind};
}

std::optional<Chord> parse_fast(std::string_view text) {
    const auto read = read_fast(text);
    if (!read) return std::nullopt;
    const auto intervals = canonical_intervals(read->kind);
    return Chord{display_name(read->root, canonical_suffix(read->kind), read->bass),
                 std::vector<std::uint8_t>(intervals.begin(), intervals.end()), read->root, read->bass, read->kind};
}

bool is_decoration(char c) { return c == '(' || c == ')' || c == ',' || c == ' '; }

// Writes the accidental signs in ASCII, so that every accidental is one character.
std::string ascii_signs(std::string_view text) {
    std::string signs;
    while (!text.empty()) {
        if (text.starts_with(flat_sign)) {
            signs.push_back('b');
            text.remove_prefix(flat_sign.size());
        } else if (text.starts_with(sharp_sign)) {
            signs.push_back('#');
            text.remove_prefix(sharp_sign.size());
        } else {
            signs.push_back(text.front());
            text.remove_prefix(1);
        }
    }
    return signs;
}

// Drops the punctuation that decorates extensions, so that "G7(b9)" and "G7 b9" read as "G7b9".
std::string without_decoration(std::string_view text) {
    std::string cleaned;
    for (const char c : text) {
        if (!is_decoration(c)) cleaned.push_back(c);
    }
    return cleaned;
}

// Whether the character after the root letter of `signs` is written right after it, not after a
// bracket or a space: "C(b9)" is C with a flat ninth, not B9.
bool accidental_follows_letter(std::string_view signs) {
    const std::size_t letter = signs.find_first_not_of("(), ");
    return letter != std::string_view::npos && letter + 1 < signs.size() && !is_decoration(signs[letter + 1]);
}

struct SlashBass {
    std::string_view quality;
    PitchClass bass;
};

// The rightmost "/" followed by a note name starts the bass; any other "/" belongs to the
// quality, as in "6/9".
SlashBass split_slash_bass(std::string_view rest) {
    for (std::size_t slash = rest.rfind('/'); slash != std::string_view::npos;
         slash = slash == 0 ? std::string_view::npos : rest.rfind('/', slash - 1)) {
        if (const auto bass = parse_note_name(rest.substr(slash + 1))) {
            return SlashBass{rest.substr(0, slash), *bass};
        }
    }
    return SlashBass{rest, no_bass};
}

std::string_view row_name_of(std::string_view quality) {
    for (const QualityAlias& alias : quality_aliases) {
        if (alias.text == quality) return alias.row_name;
    }
    return quality;
}

const ChordQuality* find_quality_row(std::string_view name) {
    const auto table = chord_quality_table();
    const auto row = std::ranges::find(table, name, &ChordQuality::name);
    return row == table.end() ? nullptr : &*row;
}

QualityKind kind_of_tones(std::span<const std::uint8_t> tones) {
    for (std::size_t index = 0; index < quality_kind_count; ++index) {
        const auto kind = static_cast<QualityKind>(index);
        if (std::ranges::equal(canonical_intervals(kind), tones)) return kind;
    }
    std::uint32_t present = 0;
    for (const std::uint8_t tone : tones) {
        if (tone < 32) present |= std::uint32_t{1} << tone;
    }
    for (const KindRule& rule : kind_rules) {
        if ((present & rule.required) == rule.required && (present & rule.excluded) == 0) {
            return rule.kind;
        }
    }
    return QualityKind::Major;
}

}  // namespace

std::string to_string(const HarmonyError& error) {
    const std::size_t index = std::to_underlying(error.kind);
    if (index >= error_templates.size()) base::invariant_failure("harmony error kind");
    return fmt::format(fmt::runtime(error_templates[index]), error.text);
}

std::string_view pitch_class_name(PitchClass pitch_class) {
    if (pitch_class >= sharp_names.size()) base::invariant_failure("pitch class is 0..=11");
    return sharp_names[pitch_class];
}

std::expected<PitchClass, HarmonyError> parse_note_name(std::string_view text) {
    const std::string_view trimmed = trim_unicode_whitespace(text);
    if (trimmed.empty()) return std::unexpected(error(HarmonyError::Kind::InvalidRoot, text));
    const auto normalised = normalised_note_text(trimmed);
    const auto spelling =
        normalised ? std::ranges::find(packed_note_spellings, *normalised) : packed_note_spellings.end();
    if (spelling == packed_note_spellings.end()) {
        return std::unexpected(error(HarmonyError::Kind::InvalidRoot, text));
    }
    return note_spellings[static_cast<std::size_t>(spelling - packed_note_spellings.begin())].pitch_class;
}

std::expected<ParsedQuality, HarmonyError> parse_chord_quality(std::string_view text) {
    const std::string signs = ascii_signs(trim_unicode_whitespace(text));
    const std::string cleaned = without_decoration(signs);
    auto split = split_root(cleaned);
    if (!split) return std::unexpected(split.error());
    if (split->root.size() > 1 && !accidental_follows_letter(signs)) {
        const std::string_view after_letter(split->root.data() + 1, split->root.size() - 1 + split->rest.size());
        split = RootSplit{split->root.substr(0, 1), after_letter};
    }
    const auto root = parse_note_name(split->root);
    if (!root) return std::unexpected(root.error());
    const SlashBass slash_bass = split_slash_bass(split->rest);
    const ChordQuality* quality = find_quality_row(row_name_of(slash_bass.quality));
    if (quality == nullptr) {
        return std::unexpected(error(HarmonyError::Kind::UnsupportedChordQuality, slash_bass.quality));
    }
    return ParsedQuality{display_name(*root, quality->name, slash_bass.bass), quality, *root, slash_bass.bass};
}

std::expected<ChordReading, HarmonyError> read_chord_symbol(std::string_view text) {
    if (auto read = read_fast(text)) return *read;
    const auto parsed = parse_chord_quality(text);
    if (!parsed) return std::unexpected(parsed.error());
    return ChordReading{parsed->root, parsed->bass, kind_of_tones(parsed->quality->tones)};
}

std::expected<Chord, HarmonyError> parse_chord_symbol(std::string_view text) {
    if (auto chord = parse_fast(text)) return std::move(*chord);
    auto parsed = parse_chord_quality(text);
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    const auto tones = parsed->quality->tones;
    return Chord{std::move(parsed->name), std::vector<std::uint8_t>(tones.begin(), tones.end()), parsed->root,
                 parsed->bass, kind_of_tones(tones)};
}

}  // namespace tarvel::harmony
