/*
 * Checks note names, chord symbols and error texts through the public functions of the
 * chord-symbol header, mostly by looping over tables of inputs and expected results. Calls to
 * parse_chord_symbol go through the fast path first and reach the table path only when that gives
 * up, while calls to parse_chord_quality enter the table path directly, so a spelling known to
 * both can be tested on either. The first tests pin fixed outputs; the later ones sweep the
 * quality table and the quality kinds and compare the functions with one another. The tests keep
 * no state between them, but their expectations depend on the names, tones and partly the order of
 * the table's rows.
 */
#include "harmony-core/chord_symbol.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "base-core/invariant.hpp"

namespace tarvel::harmony {
namespace {

using Kind = HarmonyError::Kind;

// Widens the bytes to int, so that they compare with the plain int lists in the cases and a failed
// expectation prints numbers instead of characters. The span parameter takes both a chord's own
// vector and a table row's view.
std::vector<int> as_ints(std::span<const std::uint8_t> values) {
    return std::vector<int>(values.begin(), values.end());
}

// The message template is chosen by the numeric value of the kind, so a kind inserted or moved
// without its template would show here as a wrong prefix.
TEST(HarmonyError, RendersEachKindWithItsPrefix) {
    struct Case {
        Kind kind;
        const char* text;
        const char* display;
    };
    // The last row uses "{}" as the error text: it is passed to the formatter as an argument and
    // not as part of the template, so its braces must come out unchanged.
    const Case cases[] = {
        {Kind::InvalidRoot, "H7", "invalid root: H7"},
        {Kind::InvalidChordName, "", "invalid chord name: "},
        {Kind::UnsupportedChordQuality, "xyz", "unsupported chord quality: xyz"},
        {Kind::InvalidDegree, "8", "invalid degree: 8"},
        {Kind::InvalidScale, "lydian#9", "invalid scale: lydian#9"},
        {Kind::InvalidPitch, "-1", "invalid pitch: -1"},
        {Kind::InvalidMelodyTargets, "{}", "invalid melody targets: {}"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_string(HarmonyError{c.kind, c.text}), c.display);
}

// Covers the 21 spellings of the note table, then variants that must normalise to them. "bb"
// becomes "BB" and gives 10, because the first letter is the note and the second the flat; "f♯"
// becomes "F#" and gives 6.
TEST(NoteName, ParsesLettersWithOneAccidental) {
    struct Case {
        const char* text;
        int pitch_class;
    };
    // B# wraps up to 0 and Cb wraps down to 11, since a pitch class carries no octave. The last
    // entry has a no-break space in front and a tab behind, so its end bytes are not printable
    // ASCII and it takes the Unicode trimming.
    const Case cases[] = {
        {"C", 0},   {"D", 2},   {"E", 4},   {"F", 5},   {"G", 7},  {"A", 9},    {"B", 11},
        {"c", 0},   {"B#", 0},  {"C#", 1},  {"Db", 1},  {"D#", 3}, {"Eb", 3},   {"Fb", 4},
        {"E#", 5},  {"F#", 6},  {"Gb", 6},  {"G#", 8},  {"Ab", 8}, {"A#", 10},  {"Cb", 11},
        {"Bb", 10}, {"bb", 10}, {"B♭", 10}, {"BB", 10}, {"f♯", 6}, {" g# ", 8}, {"\u00A0Eb\t", 3},
    };
    for (const Case& c : cases) {
        const auto parsed = parse_note_name(c.text);
        // Must stop the test on failure, because the next line dereferences the result.
        ASSERT_TRUE(parsed.has_value()) << c.text;
        EXPECT_EQ(*parsed, c.pitch_class) << c.text;
    }
}

// Refusal has two routes: "Bbb" and "C##" are longer than the longest spelling of two characters,
// while "C7" and "Do" fit that length but match no spelling. The error keeps the text as passed
// in, so three spaces come back as three spaces although they were trimmed for parsing.
TEST(NoteName, RefusesOtherTextsWithTheUnchangedInput) {
    // "♭B": only a later character is read as a flat, so a leading sign is kept and fails.
    const char* const texts[] = {"", "   ", "H", "Bbb", "C##", "Cx", "#", "♭B", "C7", "Do"};
    for (const char* text : texts) {
        const auto parsed = parse_note_name(text);
        ASSERT_FALSE(parsed.has_value()) << text;
        EXPECT_EQ(parsed.error(), (HarmonyError{Kind::InvalidRoot, text}));
    }
}

TEST(PitchClassName, SpellsWithSharps) {
    const char* const names[] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    for (PitchClass pitch_class = 0; pitch_class < 12; ++pitch_class) {
        EXPECT_EQ(pitch_class_name(pitch_class), names[pitch_class]);
    }
    // no_bass is 12, the first value past the twelve names, so it must never be passed on as a
    // pitch to be named. Callers test for it first, as the building of the chord name does.
    EXPECT_THROW((void)pitch_class_name(no_bass), base::InvariantFailure);
}

// Intervals are semitones above the root and run past the octave, so 14 is a ninth and 21 a
// thirteenth. A bass of 12 means no slash bass. Names come back with sharps and the standard
// suffix: "Bbmin7/Ab" has root 10 and bass 8 and is named "A#m7/G#".
TEST(ChordSymbol, ParsesNamesIntervalsRootBassAndKind) {
    struct Case {
        const char* text;
        const char* name;
        std::vector<int> intervals;
        int root;
        int bass;
        QualityKind kind;
    };
    // The derived kinds depend on rule order and exclusions. C7b9sus4 has 5 and 10 without 4, so
    // it is SeventhSus4; C7susadd3 also holds 4, which that rule excludes, and falls through to
    // Dominant7. Cm9b5 contains 3, 6 and 10 and must meet the HalfDiminished rule before the
    // Minor7 one. C6/9 and C5 satisfy no rule and end as Major.
    const Case cases[] = {
        // The fast path: canonical suffixes and rows.
        {"C", "C", {0, 4, 7}, 0, 12, QualityKind::Major},
        {"CM", "C", {0, 4, 7}, 0, 12, QualityKind::Major},
        {"Cm", "Cm", {0, 3, 7}, 0, 12, QualityKind::Minor},
        {"CM7", "Cmaj7", {0, 4, 7, 11}, 0, 12, QualityKind::Major7},
        {"CΔ7", "Cmaj7", {0, 4, 7, 11}, 0, 12, QualityKind::Major7},
        {"C△7", "Cmaj7", {0, 4, 7, 11}, 0, 12, QualityKind::Major7},
        {"CM9", "Cmaj9", {0, 4, 7, 11, 14}, 0, 12, QualityKind::Major9},
        {"cm9", "Cm9", {0, 3, 7, 10, 14}, 0, 12, QualityKind::Minor9},
        {"CMAJ7", "Cmaj7", {0, 4, 7, 11}, 0, 12, QualityKind::Major7},
        {"CmΔ7", "CmMaj7", {0, 3, 7, 11}, 0, 12, QualityKind::MinorMajor7},
        {"Cm△7", "CmMaj7", {0, 3, 7, 11}, 0, 12, QualityKind::MinorMajor7},
        {"CMINMAJOR7", "CmMaj7", {0, 3, 7, 11}, 0, 12, QualityKind::MinorMajor7},
        {"Cø", "Cm7b5", {0, 3, 6, 10}, 0, 12, QualityKind::HalfDiminished},
        {"Cø7", "Cm7b5", {0, 3, 6, 10}, 0, 12, QualityKind::HalfDiminished},
        {"Chalf-dim", "Cm7b5", {0, 3, 6, 10}, 0, 12, QualityKind::HalfDiminished},
        {"C°", "Cdim", {0, 3, 6}, 0, 12, QualityKind::Diminished},
        {"C°7", "Cdim7", {0, 3, 6, 9}, 0, 12, QualityKind::Diminished7},
        {"Csus", "Csus4", {0, 5, 7}, 0, 12, QualityKind::Sus4},
        {"Csus7", "C7sus4", {0, 5, 7, 10}, 0, 12, QualityKind::SeventhSus4},
        {"C13", "C13", {0, 4, 7, 10, 14, 17, 21}, 0, 12, QualityKind::Thirteenth},
        {"Bbmin7/Ab", "A#m7/G#", {0, 3, 7, 10}, 10, 8, QualityKind::Minor7},
        {"C/E", "C/E", {0, 4, 7}, 0, 4, QualityKind::Major},
        {" C m7 / e ", "Cm7/E", {0, 3, 7, 10}, 0, 4, QualityKind::Minor7},
        {"C♯m7", "C#m7", {0, 3, 7, 10}, 1, 12, QualityKind::Minor7},
        {"D♭maj7/F", "C#maj7/F", {0, 4, 7, 11}, 1, 5, QualityKind::Major7},
        {"Cbdim", "Bdim", {0, 3, 6}, 11, 12, QualityKind::Diminished},
        {"E#", "F", {0, 4, 7}, 5, 12, QualityKind::Major},
        // The table path: its row's tones, and the kind of the matching canonical row.
        {"C-7", "Cm7", {0, 3, 7, 10}, 0, 12, QualityKind::Minor7},
        {"Bb^7", "A#maj7", {0, 4, 7, 11}, 10, 12, QualityKind::Major7},
        {"A-7b5", "Am7b5", {0, 3, 6, 10}, 9, 12, QualityKind::HalfDiminished},
        // The table path with a derived kind.
        {"C6/9", "C6/9", {0, 4, 7, 9, 14}, 0, 12, QualityKind::Major},
        {"C6/9/E", "C6/9/E", {0, 4, 7, 9, 14}, 0, 4, QualityKind::Major},
        {"C5", "C5", {0, 7}, 0, 12, QualityKind::Major},
        {"G7(b9)", "G7b9", {0, 4, 7, 10, 13}, 7, 12, QualityKind::Dominant7},
        {"G7 b9", "G7b9", {0, 4, 7, 10, 13}, 7, 12, QualityKind::Dominant7},
        {"G7(♭9,♯11)", "G7b9#11", {0, 4, 7, 10, 13, 18}, 7, 12, QualityKind::Dominant7},
        {"Db7(b9)/F", "C#7b9/F", {0, 4, 7, 10, 13}, 1, 5, QualityKind::Dominant7},
        {"C7#9", "C7#9", {0, 4, 7, 10, 15}, 0, 12, QualityKind::Dominant7},
        {"Cm9b5", "Cm9b5", {0, 3, 6, 10, 14}, 0, 12, QualityKind::HalfDiminished},
        {"CmMaj9", "CmMaj9", {0, 3, 7, 11, 14}, 0, 12, QualityKind::MinorMajor7},
        {"Cm7b9", "Cm7b9", {0, 3, 7, 10, 13}, 0, 12, QualityKind::Minor7},
        {"Cmadd9", "Cmadd9", {0, 3, 7, 14}, 0, 12, QualityKind::Minor},
        {"Cmaj7#11", "Cmaj7#11", {0, 4, 7, 11, 18}, 0, 12, QualityKind::Major7},
        {"C7b9sus4", "C7b9sus4", {0, 5, 7, 10, 13}, 0, 12, QualityKind::SeventhSus4},
        {"C7susadd3", "C7susadd3", {0, 4, 5, 7, 10}, 0, 12, QualityKind::Dominant7},
        {"C7sus2", "C7sus2", {0, 2, 7, 10}, 0, 12, QualityKind::Dominant7},
        {"Caug", "Caug", {0, 4, 8}, 0, 12, QualityKind::Augmented},
        // Brackets after the root leave the root alone; an accidental written on the letter
        // stays the root's.
        {"C(add9)", "Cadd9", {0, 4, 7, 14}, 0, 12, QualityKind::Add9},
        {"Bb(add9)", "A#add9", {0, 4, 7, 14}, 10, 12, QualityKind::Add9},
        {"F#(7)", "F#7", {0, 4, 7, 10}, 6, 12, QualityKind::Dominant7},
        // All-letter forms still fold; "M", "M6", "M7", "M9" keep their unfolded meanings.
        {"CMIN7", "Cm7", {0, 3, 7, 10}, 0, 12, QualityKind::Minor7},
        {"CM6", "C6", {0, 4, 7, 9}, 0, 12, QualityKind::Sixth},
        {"Cm7b5", "Cm7b5", {0, 3, 6, 10}, 0, 12, QualityKind::HalfDiminished},
    };
    for (const Case& c : cases) {
        const auto chord = parse_chord_symbol(c.text);
        // The streamed message is evaluated only when the assertion fails, which matters here:
        // error() may be called only on a result that holds no chord.
        ASSERT_TRUE(chord.has_value()) << c.text << ": " << to_string(chord.error());
        EXPECT_EQ(chord->name, c.name) << c.text;
        EXPECT_EQ(as_ints(chord->intervals), c.intervals) << c.text;
        EXPECT_EQ(chord->root, c.root) << c.text;
        EXPECT_EQ(chord->bass, c.bass) << c.text;
        EXPECT_EQ(chord->kind, c.kind) << c.text;
    }
}

// When both paths fail, the caller sees the table path's error, whose text is the part that could
// not be read after signs and decoration were normalised. "C(♭9)" therefore reports "b9", not the
// sign as typed.
TEST(ChordSymbol, ReportsTheTablePathError) {
    struct Case {
        const char* text;
        Kind kind;
        const char* display;
    };
    // The slash rows follow the search from the right. In "C/E/G" the last slash gives bass G and
    // leaves "/E" as the quality. In "C/H" no slash is followed by a note, so "/H" stays whole. In
    // "Cbb" the first b belongs to the root, which leaves a quality of "b".
    const Case cases[] = {
        {"", Kind::InvalidChordName, "invalid chord name: "},
        {"   ", Kind::InvalidChordName, "invalid chord name: "},
        {"\u00A0\u3000", Kind::InvalidChordName, "invalid chord name: "},
        {"H7", Kind::InvalidRoot, "invalid root: H7"},
        {"/E", Kind::InvalidRoot, "invalid root: /E"},
        {"Cxyz", Kind::UnsupportedChordQuality, "unsupported chord quality: xyz"},
        {"C/", Kind::UnsupportedChordQuality, "unsupported chord quality: /"},
        {"C/E/G", Kind::UnsupportedChordQuality, "unsupported chord quality: /E"},
        {"C/H", Kind::UnsupportedChordQuality, "unsupported chord quality: /H"},
        {"Cbb", Kind::UnsupportedChordQuality, "unsupported chord quality: b"},
        // The table path judges the symbol after dropping its parentheses and spaces.
        {"H (7)", Kind::InvalidRoot, "invalid root: H7"},
        {"C (xy z)", Kind::UnsupportedChordQuality, "unsupported chord quality: xyz"},
        {"()", Kind::InvalidChordName, "invalid chord name: "},
        // An accidental is the root's only when written right after its letter: inside brackets
        // it opens the quality, which these qualities do not begin.
        {"C(b9)", Kind::UnsupportedChordQuality, "unsupported chord quality: b9"},
        {"E(b5)", Kind::UnsupportedChordQuality, "unsupported chord quality: b5"},
        {"G(#11)", Kind::UnsupportedChordQuality, "unsupported chord quality: #11"},
        {"C(#5)", Kind::UnsupportedChordQuality, "unsupported chord quality: #5"},
        {"C(♭9)", Kind::UnsupportedChordQuality, "unsupported chord quality: b9"},
        {"C b9", Kind::UnsupportedChordQuality, "unsupported chord quality: b9"},
        // A capital M before a digit or a triangle is major and is not folded to minor.
        {"CM7b5", Kind::UnsupportedChordQuality, "unsupported chord quality: M7b5"},
        {"CM11", Kind::UnsupportedChordQuality, "unsupported chord quality: M11"},
        {"CMΔ7", Kind::UnsupportedChordQuality, "unsupported chord quality: MΔ7"},
        // Table-path aliases are case-sensitive; only the fast path folds case.
        {"CMIN9B6", Kind::UnsupportedChordQuality, "unsupported chord quality: MIN9B6"},
        // A quality that only the fast path knows is not retried after a failed slash bass.
        {"Cm7/", Kind::UnsupportedChordQuality, "unsupported chord quality: m7/"},
    };
    for (const Case& c : cases) {
        const auto chord = parse_chord_symbol(c.text);
        ASSERT_FALSE(chord.has_value()) << c.text;
        EXPECT_EQ(chord.error().kind, c.kind) << c.text;
        // The kind alone would not show which part of the symbol was blamed; the rendered text
        // pins that as well.
        EXPECT_EQ(to_string(chord.error()), c.display) << c.text;
    }
}

// Aliases map to row names, and the row's name is what appears in the result: "C-69" looks up
// "-69", finds "m6/9" and is named "Cm6/9". The major row has an empty name, so "CM" and "Cmajor"
// both become "C".
TEST(ChordQuality, ResolvesAliasesToTheirRows) {
    struct Case {
        const char* text;
        const char* name;
    };
    // clang-format off
    const Case cases[] = {
        {"C-", "Cm"},           {"CM", "C"},            {"C^", "Cmaj7"},
        {"Ch", "Cm7b5"},        {"C2", "Csus2"},        {"Co", "Cdim"},
        {"C+", "Caug"},         {"CM6", "C6"},          {"C69", "C6/9"},
        {"Ch9", "Cm9b5"},       {"Cø", "Cm7b5"},        {"C°", "Cdim"},
        {"Cmaj", "C"},          {"CΔ7", "Cmaj7"},       {"C-^7", "CmMaj7"},
        {"CM13", "Cmaj13"},     {"C-69", "Cm6/9"},      {"C-^9", "CmMaj9"},
        {"C-b6", "Cmb6"},       {"C-#5", "Cm#5"},       {"Cø7", "Cm7b5"},
        {"C°7", "Cdim7"},       {"C△7", "Cmaj7"},       {"C^7#5", "Cmaj7#5"},
        {"C-7b5", "Cm7b5"},     {"C9sus", "C9sus4"},    {"Cmajor", "C"},
        {"Cmmaj7", "CmMaj7"},   {"Cmin^7", "CmMaj7"},   {"C^9#11", "Cmaj9#11"},
        {"C13sus", "C13sus4"},  {"Cmin^13", "CmMaj13"}, {"Cmin9b6", "Cm9b6"},
        {"C7b9sus", "C7b9sus4"}, {"Cmajadd4", "Cadd11"}, {"Cminadd4", "Cmadd11"},
        {"C7b13sus", "C7b13sus4"}, {"Bb-7/Ab", "A#m7/G#"}, {"C6/9/Bb", "C6/9/A#"},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Called directly because parse_chord_symbol would answer spellings such as "ø" or "maj"
        // on the fast path and never consult their aliases.
        const auto parsed = parse_chord_quality(c.text);
        ASSERT_TRUE(parsed.has_value()) << c.text << ": " << to_string(parsed.error());
        EXPECT_EQ(parsed->name, c.name) << c.text;
    }
}

// The brackets are dropped to give "Eb7b9/G"; the flat stays with the root because it directly
// follows the letter. That leaves root 3, quality "7b9" and bass 7, and the name is respelled with
// D#.
TEST(ChordQuality, ReturnsTheRowWithRootAndBass) {
    const auto parsed = parse_chord_quality("Eb7(b9)/G");
    ASSERT_TRUE(parsed.has_value());
    const auto table = chord_quality_table();
    // Compares addresses: the result points into the table and does not copy the row, so two calls
    // of chord_quality_table must view the same storage. The index also fixes this row's position,
    // so inserting a row before it fails here.
    ASSERT_EQ(parsed->quality, &table[41]);
    EXPECT_EQ(parsed->quality->name, "7b9");
    // The voicing is separate from the tones: it leaves out the fifth, 7, which the tones of the
    // same row include.
    EXPECT_EQ(as_ints(parsed->quality->voicing), (std::vector<int>{0, 4, 10, 13}));
    EXPECT_EQ(parsed->quality->category, 4);
    EXPECT_EQ(parsed->root, 3);
    EXPECT_EQ(parsed->bass, 7);
    EXPECT_EQ(parsed->name, "D#7b9/G");
}

// Guards edits to the table. A row name that starts with "b" or "#" would be taken as the root's
// accidental after "C", and a name that is also an alias of another row would resolve to that
// other row; both would fail here.
TEST(ChordQualityTable, EveryRowParsesByItsNameToItsTones) {
    const auto table = chord_quality_table();
    ASSERT_EQ(table.size(), 81u);
    for (const ChordQuality& row : table) {
        const std::string symbol = "C" + std::string(row.name);
        const auto chord = parse_chord_symbol(symbol);
        ASSERT_TRUE(chord.has_value()) << symbol << ": " << to_string(chord.error());
        // Where the fast path answers, the name is built from the canonical suffix and not from
        // the row, so this also requires the two to be spelled alike.
        EXPECT_EQ(chord->name, symbol);
        EXPECT_EQ(as_ints(chord->intervals), as_ints(row.tones)) << symbol;
        const auto parsed = parse_chord_quality(symbol);
        ASSERT_TRUE(parsed.has_value()) << symbol;
        // The lookup returns the first row with a matching name, so a duplicate further down the
        // table could never be reached.
        EXPECT_EQ(parsed->quality, &row) << symbol << " finds an earlier row of the same name";

        // Adding a bass also tests row names that contain a slash: "C6/9/Ab" must give bass 8 and
        // leave "6/9" as the quality.
        const auto over_bass = parse_chord_symbol(symbol + "/Ab");
        ASSERT_TRUE(over_bass.has_value()) << symbol << "/Ab";
        EXPECT_EQ(over_bass->name, symbol + "/G#");
        EXPECT_EQ(over_bass->bass, 8);
        EXPECT_EQ(as_ints(over_bass->intervals), as_ints(row.tones)) << symbol << "/Ab";
    }
}

// The root F# is already in the sharp spelling used for names, so the symbol must come back
// unchanged; a flat root would be respelled. It also puts an accidental directly before the
// suffix, which must not absorb or lose a character.
TEST(QualityKinds, CanonicalSuffixParsesBackToItsKind) {
    for (std::size_t index = 0; index < quality_kind_count; ++index) {
        const auto kind = static_cast<QualityKind>(index);
        const std::string symbol = "F#" + std::string(canonical_suffix(kind));
        const auto chord = parse_chord_symbol(symbol);
        ASSERT_TRUE(chord.has_value()) << symbol;
        EXPECT_EQ(chord->kind, kind) << symbol;
        EXPECT_EQ(chord->name, symbol);
        EXPECT_EQ(as_ints(chord->intervals), as_ints(canonical_intervals(kind))) << symbol;
    }
    // The count is one past the last valid kind, so this is the smallest value that must be
    // refused.
    EXPECT_THROW((void)canonical_suffix(static_cast<QualityKind>(quality_kind_count)), base::InvariantFailure);
}

// The reading without a name is the parse's root, bass and kind, or its very error.
TEST(ChordSymbol, ReadingAgreesWithTheParse) {
    // Mixes symbols for the fast path, for the table path and for failure, with odd bytes and
    // inner white space among them. "Cminmajor7x" has a quality one byte longer than the longest
    // fast spelling, so it is turned away by length. Only agreement is checked, so a symbol can be
    // added without working out its result.
    std::vector<std::string> symbols = {
        "C",      "CM",    "Cm",        "CM7",        "CΔ7",         "CmΔ7",         "CMINMAJOR7", "Chalf-dim",
        "C°7",    "Csus7", "Bbmin7/Ab", " C m7 / e ", "C♯m7",        "D♭maj7/F",     "Cbdim",      "E#",
        "C-7",    "Bb^7",  "C6/9/E",    "G7(♭9,♯11)", "C(add9)",     "F#(7)",        "CM6",        "",
        "   ",    "H7",    "C/",        "C/H",        "Cxyz",        "c#m7/bb",      "\u00a0Am\t", "C\u3000m",
        "Bbbm",   "C##",   "/E",        "Em7b5 ",     "Cminmajor7x", "CMAJ",         "CMaj7",      "M7",
        "Cm7b5/", "C7sus", "C+",        "Caug/G#",    "C\xff",       "\xe2\x99\xad",
    };
    for (const ChordQuality& row : chord_quality_table()) symbols.push_back("F#" + std::string(row.name) + "/A");
    for (const std::string& symbol : symbols) {
        const auto parsed = parse_chord_symbol(symbol);
        const auto read = read_chord_symbol(symbol);
        // Must hold before either result is opened, since the branches below read both as values
        // or both as errors.
        ASSERT_EQ(read.has_value(), parsed.has_value()) << symbol;
        if (parsed) {
            EXPECT_EQ(*read, (ChordReading{parsed->root, parsed->bass, parsed->kind})) << symbol;
        } else {
            // Error equality covers the text as well as the kind, so both functions must blame the
            // same part of the symbol.
            EXPECT_EQ(read.error(), parsed.error()) << symbol;
        }
    }
}

// A chord's name must be a fixed point of parsing. "Db69/Bb" becomes "C#6/9/A#", and reading that
// again must give root 1, bass 10, the same intervals and the same name. With 21 roots, 81 rows
// plus 10 aliases and 4 bass forms, it parses 7644 symbols.
TEST(ChordSymbol, NameReparsesToTheSameChord) {
    // Every root spelling, every row, with and without a slash bass, through both paths.
    const char* const roots[] = {"C",  "C#", "Db", "D",  "D#", "Eb", "E",  "Fb", "E#", "F", "F#",
                                 "Gb", "G",  "G#", "Ab", "A",  "A#", "Bb", "B",  "Cb", "B#"};
    const char* const basses[] = {"", "/E", "/Bb", "/F#"};
    std::vector<std::string> qualities;
    for (const ChordQuality& row : chord_quality_table()) qualities.emplace_back(row.name);
    // These spellings are not row names, so the first parse has to rewrite them. "MAJ7" is read
    // only by the fast path, which folds case; "h9" and "7(b9)" only by the table path.
    for (const char* alias : {"M7", "-7", "ø", "°7", "Δ7", "69", "h9", "7(b9)", "MAJ7", "sus"}) {
        qualities.emplace_back(alias);
    }
    for (const char* root : roots) {
        for (const std::string& quality : qualities) {
            for (const char* bass : basses) {
                const std::string symbol = root + quality + bass;
                const auto chord = parse_chord_symbol(symbol);
                ASSERT_TRUE(chord.has_value()) << symbol;
                const auto reparsed = parse_chord_symbol(chord->name);
                ASSERT_TRUE(reparsed.has_value()) << chord->name;
                // Compares whole chords, so a name that kept its spelling but led to another kind
                // or other tones would still be caught.
                EXPECT_EQ(*reparsed, *chord) << symbol << " -> " << chord->name;
            }
        }
    }
}

}  // namespace
}  // namespace tarvel::harmony
