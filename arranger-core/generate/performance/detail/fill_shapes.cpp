/*
 * Turns a style or program number into the four strokes of a drum fill by one of three routes. The
 * catalog route maps the style to a table and draws one of its four rows, the legacy route reads a
 * fixed row or chooses between two, and the phrase route draws the drum of each slot separately.
 * The shapes are compile-time constants and no state is kept between calls. Variation comes only
 * from the seed, boundary, take offset and the tag given to the hash, so callers may ask for fills
 * in any order.
 */
#include "arranger-core/generate/performance/detail/fill_shapes.hpp"

#include <string_view>

#include "arranger-core/generate/shared/unit_hash.hpp"

namespace tarvel::arranger {
namespace {

// These three builders set the two flags so that no stroke in the tables is both accent and ghost:
// plain gives 0/0, accent 1/0 and ghost 0/1.
constexpr FillStroke plain(float factor, DrumKind kind) { return {factor, kind, 0, 0}; }
constexpr FillStroke accent(float factor, DrumKind kind) { return {factor, kind, 1, 0}; }
constexpr FillStroke ghost(float factor, DrumKind kind) { return {factor, kind, 0, 1}; }

constexpr DrumKind snare = DrumKind::Snare;
constexpr DrumKind hat = DrumKind::ClosedHiHat;
constexpr DrumKind open_hat = DrumKind::OpenHiHat;
constexpr DrumKind low_tom = DrumKind::LowTom;
constexpr DrumKind mid_tom = DrumKind::MidTom;
constexpr DrumKind high_tom = DrumKind::HighTom;

// Legacy shapes of programs 2..=8, indexed by program - 2.
constexpr std::array<FillShape, 7> legacy_program_shapes{{
    {ghost(0.24f, snare), plain(0.42f, hat), ghost(0.30f, snare), accent(0.80f, snare)},
    {ghost(0.20f, snare), plain(0.50f, snare), plain(0.48f, high_tom), accent(0.66f, snare)},
    {accent(0.80f, snare), plain(0.74f, high_tom), plain(0.78f, mid_tom), accent(0.90f, low_tom)},
    {plain(0.46f, hat), plain(0.58f, snare), plain(0.62f, mid_tom), accent(0.80f, snare)},
    {plain(0.54f, high_tom), plain(0.60f, mid_tom), plain(0.66f, low_tom), accent(0.82f, low_tom)},
    {accent(0.78f, snare), plain(0.68f, snare), plain(0.72f, low_tom), accent(0.88f, snare)},
    {ghost(0.24f, snare), plain(0.46f, snare), ghost(0.28f, snare), accent(0.74f, snare)},
}};

// Program 9: the variant follows the take (seed offset mod 3 = 1), not the boundary.
constexpr FillShape legacy_swing_take_one{plain(0.54f, snare), plain(0.56f, high_tom), accent(0.66f, snare),
                                          accent(0.66f, snare)};
// Used for remainders 0 and 2. Slots 2 and 3 are equal accents, so a fill of two strokes, which
// plays the last two slots, is two accented low toms at 0.62.
constexpr FillShape legacy_swing_other{plain(0.52f, snare), plain(0.55f, mid_tom), accent(0.62f, low_tom),
                                       accent(0.62f, low_tom)};

// Programs 0, 1 and unknown ones, by the "TEMP" draw below or from one half.
constexpr FillShape legacy_default_low{accent(0.70f, snare), plain(0.60f, high_tom), plain(0.64f, mid_tom),
                                       accent(0.84f, low_tom)};
constexpr FillShape legacy_default_high{accent(0.70f, snare), plain(0.58f, snare), plain(0.64f, mid_tom),
                                        accent(0.84f, snare)};

// Catalog tables, by CatalogFillTable, then variant.
constexpr std::array<std::array<FillShape, 4>, 7> catalog_shapes{{
    {{
        // soul
        {ghost(0.22f, snare), plain(0.40f, hat), ghost(0.28f, snare), accent(0.78f, snare)},
        {plain(0.42f, hat), ghost(0.24f, snare), plain(0.52f, snare), accent(0.62f, open_hat)},
        {ghost(0.24f, snare), ghost(0.28f, snare), plain(0.46f, hat), accent(0.80f, snare)},
        {plain(0.54f, snare), ghost(0.20f, snare), plain(0.50f, mid_tom), accent(0.76f, snare)},
    }},
    {{
        // jazz
        {ghost(0.20f, snare), plain(0.40f, snare), plain(0.44f, high_tom), accent(0.62f, snare)},
        {ghost(0.22f, snare), plain(0.38f, high_tom), plain(0.44f, mid_tom), accent(0.58f, low_tom)},
        {plain(0.38f, high_tom), ghost(0.20f, snare), plain(0.46f, snare), accent(0.60f, snare)},
        {ghost(0.20f, snare), plain(0.42f, snare), ghost(0.24f, snare), accent(0.62f, snare)},
    }},
    {{
        // folk
        {ghost(0.22f, snare), plain(0.42f, snare), ghost(0.26f, snare), accent(0.68f, snare)},
        {plain(0.42f, snare), ghost(0.20f, snare), ghost(0.24f, snare), accent(0.66f, snare)},
        {ghost(0.20f, snare), ghost(0.24f, snare), plain(0.48f, snare), accent(0.70f, snare)},
        {plain(0.44f, snare), plain(0.48f, snare), ghost(0.22f, snare), accent(0.68f, snare)},
    }},
    {{
        // latin
        {plain(0.44f, high_tom), plain(0.50f, mid_tom), plain(0.58f, low_tom), accent(0.70f, snare)},
        {ghost(0.24f, snare), plain(0.48f, high_tom), plain(0.54f, mid_tom), accent(0.68f, low_tom)},
        {plain(0.48f, snare), ghost(0.24f, snare), plain(0.56f, low_tom), accent(0.72f, snare)},
        {plain(0.46f, high_tom), plain(0.50f, high_tom), plain(0.60f, low_tom), accent(0.72f, low_tom)},
    }},
    {{
        // urban
        {ghost(0.26f, snare), plain(0.48f, snare), plain(0.60f, snare), accent(0.80f, snare)},
        {plain(0.40f, hat), plain(0.46f, hat), plain(0.58f, snare), accent(0.78f, snare)},
        {ghost(0.24f, snare), ghost(0.30f, snare), plain(0.48f, hat), accent(0.76f, snare)},
        {plain(0.48f, snare), plain(0.40f, hat), ghost(0.28f, snare), accent(0.66f, open_hat)},
    }},
    {{
        // cinematic
        {plain(0.32f, high_tom), plain(0.40f, mid_tom), plain(0.48f, low_tom), accent(0.60f, low_tom)},
        {plain(0.30f, low_tom), plain(0.36f, low_tom), plain(0.42f, mid_tom), accent(0.58f, low_tom)},
        {plain(0.32f, high_tom), plain(0.38f, high_tom), plain(0.46f, mid_tom), accent(0.62f, low_tom)},
        {plain(0.32f, mid_tom), plain(0.40f, mid_tom), plain(0.48f, low_tom), accent(0.58f, low_tom)},
    }},
    {{
        // default
        {plain(0.60f, snare), plain(0.64f, high_tom), plain(0.70f, mid_tom), accent(0.84f, low_tom)},
        {plain(0.60f, snare), plain(0.56f, snare), plain(0.66f, mid_tom), accent(0.82f, low_tom)},
        {plain(0.56f, high_tom), plain(0.62f, high_tom), plain(0.70f, mid_tom), accent(0.84f, low_tom)},
        {plain(0.58f, snare), plain(0.62f, mid_tom), plain(0.72f, low_tom), accent(0.86f, snare)},
    }},
}};

// Styles whose fills are chosen by name before the menu group is asked.
struct NamedFillTable {
    // Compared for exact equality with builtin_style_id, so it must be spelled like the registry
    // id, hyphens included.
    std::string_view style_id;
    CatalogFillTable table;
};

// Soul and Jazz can be reached only through these names, because no menu group maps to them.
// Dropping a row sends that style to its group's table instead. The array size is written out and
// has to grow with each added row.
constexpr std::array<NamedFillTable, 11> named_fill_tables{{
    {"soul", CatalogFillTable::Soul},
    {"funk", CatalogFillTable::Soul},
    {"motown", CatalogFillTable::Soul},
    {"jazz-fusion", CatalogFillTable::Soul},
    {"contemporary-rnb", CatalogFillTable::Soul},
    {"neo-soul", CatalogFillTable::Soul},
    {"jazz", CatalogFillTable::Jazz},
    {"bebop", CatalogFillTable::Jazz},
    {"cool-jazz", CatalogFillTable::Jazz},
    {"smooth-jazz", CatalogFillTable::Jazz},
    {"latin-jazz", CatalogFillTable::Latin},
}};

// The phrase-recipe slot sets, drawn by "FIL1".."FIL4".
constexpr std::array<DrumKind, 2> phrase_slot0{snare, high_tom};
// The position of a drum in these sets is what the draw selects, so reordering or resizing a set
// changes the fills that existing seeds produce.
constexpr std::array<DrumKind, 3> phrase_slot1{snare, high_tom, mid_tom};
constexpr std::array<DrumKind, 3> phrase_slot2{snare, mid_tom, low_tom};
constexpr std::array<DrumKind, 2> phrase_slot3{snare, low_tom};

// N is deduced from the set, so the range of the draw follows its size and the index stays inside
// the array. With two entries, a draw in the lower half picks entry 0 and the upper half entry 1.
template <std::size_t N>
DrumKind draw_kind(const std::array<DrumKind, N>& set, std::uint64_t seed, std::uint64_t boundary, std::uint32_t tag) {
    return set[unit_hash_index(seed, boundary, tag, N)];
}

}  // namespace

// Names are tried before groups because a named style may sit in a group with another table:
// contemporary-rnb gets Soul here, while its hip-hop group would give Urban.
CatalogFillTable catalog_fill_table(BuiltinStyle style) {
    const std::string_view id = builtin_style_id(style);
    for (const NamedFillTable& named : named_fill_tables) {
        if (named.style_id == id) return named.table;
    }
    // Groups without a table of their own end in the default branch. A newly added group does so
    // too, without a compile error, until it gets a case here.
    switch (builtin_style_genre_group(style)) {
        case GenreGroup::FolkAndCountry:
            return CatalogFillTable::Folk;
        case GenreGroup::LatinAndReggae:
            return CatalogFillTable::Latin;
        case GenreGroup::HipHopAndRnB:
        case GenreGroup::Electronic:
            return CatalogFillTable::Urban;
        case GenreGroup::CinematicAndTraditional:
            return CatalogFillTable::Cinematic;
        default:
            return CatalogFillTable::Default;
    }
}

// The enum value is used directly as the row index, so CatalogFillTable and catalog_shapes must
// keep the same order, Soul at 0 through Default at 6. The variant wraps, so 5 reads row 1. The
// reference points into static storage and stays valid after the call.
const FillShape& catalog_fill_shape(CatalogFillTable table, std::uint64_t variant) {
    return catalog_shapes[static_cast<std::size_t>(table)][variant % 4];
}

FillShape catalog_fill_strokes(BuiltinStyle style, std::uint64_t seed, std::uint64_t boundary) {
    // The style is not part of the draw. Two styles that share a table therefore play the same
    // fill at the same seed and boundary.
    const std::uint64_t variant = unit_hash_index(seed, boundary, draw_tag("GEST"), 4);
    return catalog_fill_shape(catalog_fill_table(style), variant);
}

FillShape legacy_fill_strokes(std::uint8_t program, std::uint64_t seed, std::uint64_t seed_offset,
                              std::uint64_t boundary) {
    // The range test must come before the subtraction, since programs 0 and 1 would index below
    // the array. Program 2 reads row 0 and program 8 row 6, the last of seven. Seed, offset and
    // boundary have no effect here.
    if (program >= 2 && program <= 8) return legacy_program_shapes[program - 2];
    // Offset 4 leaves remainder 1 and selects the take-one shape; offsets 0 and 5 leave 0 and 2
    // and select the other. The boundary is ignored, so one take repeats the same shape at each of
    // its fills.
    if (program == 9) return seed_offset % 3 == 1 ? legacy_swing_take_one : legacy_swing_other;
    // A draw of exactly 0.5 belongs to the high shape.
    return unit_hash(seed, boundary, draw_tag("TEMP")) < 0.5 ? legacy_default_low : legacy_default_high;
}

FillShape phrase_fill_strokes(std::uint8_t program, std::uint64_t seed, std::uint64_t boundary) {
    // Programs 8 and 9 open softer and land lighter: their grooves sit lower in the mix.
    const bool soft_edges = program == 8 || program == 9;
    // Each slot needs its own tag. Slots 0 and 3 both hold two drums, so a shared tag would tie
    // them together, snare with snare and high tom with low tom. Separate draws allow 2 * 3 * 3 *
    // 2 = 36 drum combinations. Loudness is not drawn: it rises from slot to slot, 0.48 to 0.78,
    // or 0.38 to 0.66 with soft edges, and only slot 3 is an accent.
    return {
        plain(soft_edges ? 0.38f : 0.48f, draw_kind(phrase_slot0, seed, boundary, draw_tag("FIL1"))),
        plain(0.52f, draw_kind(phrase_slot1, seed, boundary, draw_tag("FIL2"))),
        plain(0.60f, draw_kind(phrase_slot2, seed, boundary, draw_tag("FIL3"))),
        accent(soft_edges ? 0.66f : 0.78f, draw_kind(phrase_slot3, seed, boundary, draw_tag("FIL4"))),
    };
}

}  // namespace tarvel::arranger
