// The fixed harmony tables: the 81-row chord-quality table that the table path of the chord parser
// reads, and the canonical suffix and interval row of each of the 21 quality kinds.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include "base-core/invariant.hpp"
#include "harmony-core/chord_symbol.hpp"
#include "harmony-core/detail/tone_list.hpp"

namespace tarvel::harmony {
namespace {

using detail::ToneList;

// Quality categories: how the strum planner and comping group the rows.
constexpr std::uint8_t triad = 0;      // plain triads and the power chord
// Holds only the six basic sevenths. The half-diminished "m7b5" and "dim7" count here despite
// their lowered fifth, while "7b5" and "7#5" are filed under altered.
constexpr std::uint8_t seventh = 1;    // seventh chords
constexpr std::uint8_t extended = 2;   // sixths, added-note and extended chords
// Suspension wins over the other groups: "7sus4" is here and not with the sevenths, and "7b9sus4"
// and "7b13sus4" are here and not with the altered chords.
constexpr std::uint8_t suspended = 3;  // suspended chords
constexpr std::uint8_t altered = 4;    // altered chords

// Holds the tone lists themselves, where the public ChordQuality holds only spans. A row must
// therefore outlive each span taken from it, which static storage gives the rows below.
struct QualityRow {
    std::string_view name;
    // Semitones above the root, not reduced to one octave: a ninth is 14 and a thirteenth 21, so a
    // reader that wants pitch classes has to take root + tone modulo 12.
    ToneList tones;
    // A smaller or equal set drawn from `tones`. Seventh and larger chords drop a perfect fifth,
    // so "7" goes from 0 4 7 10 to 0 4 10, but an altered fifth stays because it gives the chord
    // its character: "7b5" keeps its 6. The biggest chords shed more, as "13" keeps just 0 4 10
    // 21.
    ToneList voicing;
    std::uint8_t category;
};

// In table order: the parser takes the first row whose name matches.
constexpr auto quality_rows = std::to_array<QualityRow>({
    // name      tones                         voicing                    category
    {"", {0, 4, 7}, {0, 4, 7}, triad},
    {"m", {0, 3, 7}, {0, 3, 7}, triad},
    {"5", {0, 7}, {0, 7}, triad},
    {"dim", {0, 3, 6}, {0, 3, 6}, triad},
    {"aug", {0, 4, 8}, {0, 4, 8}, triad},
    {"6", {0, 4, 7, 9}, {0, 4, 9}, extended},
    {"m6", {0, 3, 7, 9}, {0, 3, 9}, extended},
    {"6/9", {0, 4, 7, 9, 14}, {0, 4, 9, 14}, extended},
    {"m6/9", {0, 3, 7, 9, 14}, {0, 3, 9, 14}, extended},
    {"add9", {0, 4, 7, 14}, {0, 4, 7, 14}, extended},
    {"madd9", {0, 3, 7, 14}, {0, 3, 7, 14}, extended},
    {"add11", {0, 4, 7, 17}, {0, 4, 7, 17}, extended},
    {"madd11", {0, 3, 7, 17}, {0, 3, 7, 17}, extended},
    {"add#11", {0, 4, 7, 18}, {0, 4, 7, 18}, altered},
    {"addb9", {0, 4, 7, 13}, {0, 4, 7, 13}, altered},
    {"7", {0, 4, 7, 10}, {0, 4, 10}, seventh},
    {"maj7", {0, 4, 7, 11}, {0, 4, 11}, seventh},
    {"m7", {0, 3, 7, 10}, {0, 3, 10}, seventh},
    {"mMaj7", {0, 3, 7, 11}, {0, 3, 11}, seventh},
    {"m7b5", {0, 3, 6, 10}, {0, 3, 6, 10}, seventh},
    {"dim7", {0, 3, 6, 9}, {0, 3, 6, 9}, seventh},
    {"9", {0, 4, 7, 10, 14}, {0, 4, 10, 14}, extended},
    {"maj9", {0, 4, 7, 11, 14}, {0, 4, 11, 14}, extended},
    {"m9", {0, 3, 7, 10, 14}, {0, 3, 10, 14}, extended},
    {"mMaj9", {0, 3, 7, 11, 14}, {0, 3, 11, 14}, extended},
    {"11", {0, 4, 7, 10, 14, 17}, {0, 4, 10, 17}, extended},
    {"m11", {0, 3, 7, 10, 14, 17}, {0, 3, 10, 17}, extended},
    {"maj11", {0, 4, 7, 11, 14, 17}, {0, 4, 11, 17}, extended},
    {"13", {0, 4, 7, 10, 14, 17, 21}, {0, 4, 10, 21}, extended},
    {"maj13", {0, 4, 7, 11, 14, 21}, {0, 4, 11, 21}, extended},
    {"m13", {0, 3, 7, 10, 14, 17, 21}, {0, 3, 10, 21}, extended},
    {"mMaj13", {0, 3, 7, 11, 14, 21}, {0, 3, 11, 21}, extended},
    {"sus2", {0, 2, 7}, {0, 2, 7}, suspended},
    {"sus4", {0, 5, 7}, {0, 5, 7}, suspended},
    {"7sus2", {0, 2, 7, 10}, {0, 2, 10}, suspended},
    {"7sus4", {0, 5, 7, 10}, {0, 5, 10}, suspended},
    {"9sus4", {0, 5, 7, 10, 14}, {0, 5, 10, 14}, suspended},
    {"13sus4", {0, 5, 7, 10, 14, 21}, {0, 5, 10, 21}, suspended},
    {"sus2add6", {0, 2, 7, 9}, {0, 2, 7, 9}, suspended},
    {"7b5", {0, 4, 6, 10}, {0, 4, 6, 10}, altered},
    {"7#5", {0, 4, 8, 10}, {0, 4, 8, 10}, altered},
    {"7b9", {0, 4, 7, 10, 13}, {0, 4, 10, 13}, altered},
    {"7#9", {0, 4, 7, 10, 15}, {0, 4, 10, 15}, altered},
    {"7#11", {0, 4, 7, 10, 18}, {0, 4, 10, 18}, altered},
    {"7b13", {0, 4, 7, 10, 20}, {0, 4, 10, 20}, altered},
    {"7add11", {0, 4, 7, 10, 17}, {0, 4, 10, 17}, altered},
    {"7b9#11", {0, 4, 7, 10, 13, 18}, {0, 4, 10, 13, 18}, altered},
    {"7b9b13", {0, 4, 7, 10, 13, 20}, {0, 4, 10, 13, 20}, altered},
    {"7#9b13", {0, 4, 7, 10, 15, 20}, {0, 4, 10, 15, 20}, altered},
    {"7b9sus4", {0, 5, 7, 10, 13}, {0, 5, 10, 13}, suspended},
    {"9#5", {0, 4, 8, 10, 14}, {0, 4, 8, 10, 14}, altered},
    {"9b5", {0, 4, 6, 10, 14}, {0, 4, 6, 10, 14}, altered},
    {"9#11", {0, 4, 7, 10, 14, 18}, {0, 4, 10, 14, 18}, altered},
    {"13b9", {0, 4, 7, 10, 13, 21}, {0, 4, 10, 13, 21}, altered},
    {"13#9", {0, 4, 7, 10, 15, 21}, {0, 4, 10, 15, 21}, altered},
    {"13#11", {0, 4, 7, 10, 14, 18, 21}, {0, 4, 10, 18, 21}, altered},
    {"maj7#5", {0, 4, 8, 11}, {0, 4, 8, 11}, altered},
    {"maj7b5", {0, 4, 6, 11}, {0, 4, 6, 11}, altered},
    {"maj7#11", {0, 4, 7, 11, 18}, {0, 4, 11, 18}, altered},
    {"maj9#11", {0, 4, 7, 11, 14, 18}, {0, 4, 11, 14, 18}, altered},
    {"maj13#11", {0, 4, 7, 11, 14, 18, 21}, {0, 4, 11, 18, 21}, altered},
    {"m7add11", {0, 3, 7, 10, 17}, {0, 3, 10, 17}, extended},
    {"m7b9", {0, 3, 7, 10, 13}, {0, 3, 10, 13}, altered},
    {"m9b5", {0, 3, 6, 10, 14}, {0, 3, 6, 10, 14}, altered},
    {"m11b5", {0, 3, 6, 10, 14, 17}, {0, 3, 6, 10, 17}, altered},
    {"mb6", {0, 3, 7, 8}, {0, 3, 8}, altered},
    {"m#5", {0, 3, 8}, {0, 3, 8}, altered},
    {"m7b6", {0, 3, 7, 10, 20}, {0, 3, 10, 20}, altered},
    {"m9b6", {0, 3, 7, 10, 14, 20}, {0, 3, 10, 14, 20}, altered},
    {"mMaj11", {0, 3, 7, 11, 14, 17}, {0, 3, 11, 17}, extended},
    {"7#9#5", {0, 4, 8, 10, 15}, {0, 4, 8, 10, 15}, altered},
    {"7#9b5", {0, 4, 6, 10, 15}, {0, 4, 6, 10, 15}, altered},
    {"7#9#11", {0, 4, 7, 10, 15, 18}, {0, 4, 10, 15, 18}, altered},
    {"7b9b5", {0, 4, 6, 10, 13}, {0, 4, 6, 10, 13}, altered},
    {"7b9#5", {0, 4, 8, 10, 13}, {0, 4, 8, 10, 13}, altered},
    {"7b9#9", {0, 4, 7, 10, 13, 15}, {0, 4, 10, 13, 15}, altered},
    {"7alt", {0, 4, 6, 8, 10, 13, 15}, {0, 4, 10, 13, 15}, altered},
    {"7susadd3", {0, 4, 5, 7, 10}, {0, 4, 5, 10}, suspended},
    {"7b13sus4", {0, 5, 7, 10, 20}, {0, 5, 10, 20}, suspended},
    {"maj7#9", {0, 4, 7, 11, 15}, {0, 4, 11, 15}, altered},
    {"7add13", {0, 4, 7, 10, 21}, {0, 4, 10, 21}, extended},
});

// Adding or removing a row has to change this number, and with it the count that the header
// states.
static_assert(quality_rows.size() == 81);

// Searches for a neighbouring pair whose left tone is greater than or equal to the right one;
// finding none means strictly ascending. A repeat fails as well as a step down: 0 4 4 stops at the
// pair 4, 4. An empty or one-tone list passes.
constexpr bool tones_ascending(const ToneList& tones) {
    const auto span = tones.span();
    return std::ranges::adjacent_find(span, std::ranges::greater_equal{}) == span.end();
}
// A mistyped tone that breaks the order stops the build here. Only the order is tested, so whoever
// edits a row must see to it that the voicing uses tones of that chord.
static_assert(std::ranges::all_of(quality_rows, [](const QualityRow& row) {
    return tones_ascending(row.tones) && tones_ascending(row.voicing);
}));

// The public rows view the literal rows above; the spans point into `quality_rows`.
constexpr auto quality_table = [] {
    std::array<ChordQuality, quality_rows.size()> table{};
    for (std::size_t i = 0; i < quality_rows.size(); ++i) {
        // Has to be a reference: spans taken from a local copy would point at storage that ends
        // with the loop pass.
        const QualityRow& row = quality_rows[i];
        // Keeps the row's index, so first-match order carries over to the public table. Row 15,
        // for example, becomes "7" with tones 0 4 7 10, voicing 0 4 10 and category 1.
        table[i] = ChordQuality{row.name, row.tones.span(), row.voicing.span(), row.category};
    }
    return table;
}();

// One quality kind's display suffix and full interval row. There is no voicing here; that belongs
// to the quality table.
struct KindRow {
    // Read only by the order check below; lookups go by the row's position.
    QualityKind kind;
    std::string_view suffix;
    ToneList intervals;
};

// Each suffix and interval row repeats the name and tones of a row in `quality_rows`, for example
// "m7" with 0 3 7 10. No assertion compares the two tables, so an edit to one belongs in the other
// too.
constexpr auto kind_rows = std::to_array<KindRow>({
    {QualityKind::Major, "", {0, 4, 7}},
    {QualityKind::Minor, "m", {0, 3, 7}},
    {QualityKind::Dominant7, "7", {0, 4, 7, 10}},
    {QualityKind::Major7, "maj7", {0, 4, 7, 11}},
    {QualityKind::Minor7, "m7", {0, 3, 7, 10}},
    {QualityKind::MinorMajor7, "mMaj7", {0, 3, 7, 11}},
    {QualityKind::HalfDiminished, "m7b5", {0, 3, 6, 10}},
    {QualityKind::Diminished7, "dim7", {0, 3, 6, 9}},
    {QualityKind::Diminished, "dim", {0, 3, 6}},
    {QualityKind::Augmented, "aug", {0, 4, 8}},
    {QualityKind::Sus2, "sus2", {0, 2, 7}},
    {QualityKind::Sus4, "sus4", {0, 5, 7}},
    {QualityKind::SeventhSus4, "7sus4", {0, 5, 7, 10}},
    {QualityKind::Add9, "add9", {0, 4, 7, 14}},
    {QualityKind::Sixth, "6", {0, 4, 7, 9}},
    {QualityKind::Minor6, "m6", {0, 3, 7, 9}},
    {QualityKind::Ninth, "9", {0, 4, 7, 10, 14}},
    {QualityKind::Major9, "maj9", {0, 4, 7, 11, 14}},
    {QualityKind::Minor9, "m9", {0, 3, 7, 10, 14}},
    {QualityKind::Eleventh, "11", {0, 4, 7, 10, 14, 17}},
    {QualityKind::Thirteenth, "13", {0, 4, 7, 10, 14, 17, 21}},
});

// Lookups index by kind, so the rows must sit at their kind's value.
static_assert(kind_rows.size() == quality_kind_count);
// The size check alone would accept two swapped rows. With Sus2 and Sus4 exchanged, index 10 would
// hold kind 11 and the build stops here, before a lookup could return the wrong suffix.
static_assert([] {
    for (std::size_t i = 0; i < kind_rows.size(); ++i) {
        if (std::to_underlying(kind_rows[i].kind) != i) return false;
    }
    return true;
}());

// Shared by both canonical lookups. The reference is to a static row, so views taken from it stay
// valid for the whole run.
const KindRow& kind_row(QualityKind kind) {
    const std::size_t index = std::to_underlying(kind);
    // The enum is stored in a byte, so a cast can produce values up to 255. Testing before
    // indexing keeps such a value, 21 for instance, from reading past the last row.
    if (index >= kind_rows.size()) base::invariant_failure("quality kind is 0..=20");
    return kind_rows[index];
}

}  // namespace

// Hands out a view of the static table without copying, so a caller may keep a pointer to a row,
// as ParsedQuality does.
std::span<const ChordQuality> chord_quality_table() { return quality_table; }

// An empty result is the proper suffix of Major, not a sign of failure.
std::string_view canonical_suffix(QualityKind kind) { return kind_row(kind).suffix; }

// Gives the complete row with the fifth included: Dominant7 yields 0 4 7 10, where the voicing of
// "7" has 0 4 10.
std::span<const std::uint8_t> canonical_intervals(QualityKind kind) { return kind_row(kind).intervals.span(); }

}  // namespace tarvel::harmony
