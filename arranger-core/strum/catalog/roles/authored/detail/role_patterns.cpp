/*
 * Supplies the bar pattern of a guitar source as a list of role items, chosen by its style or
 * texture and reshaped by its playing mode. Callers enter through role_pattern, which starts from
 * source_style_pattern in most modes: a named catalog style wins, and the texture code counts only
 * when there is none. Some modes then put one item on the bass string, or turn every item into a
 * single string taken from an arpeggio table; mode 1 swaps in a separate picked pattern instead.
 * The tables are compile-time constants indexed directly by style or texture number, so their row
 * order is part of the contract.
 */
#include "arranger-core/strum/catalog/roles/authored/detail/role_patterns.hpp"

#include <array>
#include <string_view>

#include "base-core/invariant.hpp"

namespace tarvel::arranger {

namespace {

using enum BuiltinStyle;

// The style field is not searched at run time, since lookups use the row index. It is there so
// that rows_in_index_order can compare each row's name with its place in the table.
struct StylePatternRow {
    BuiltinStyle style;
    RoleItems items;
};

// Written upstroke.accent.anchor.role.argument.position.
constexpr StylePatternRow style_patterns[] = {
    {ModernPop, role_items("0.1.1.0.0.0 1.0.0.1.0.3 0.0.0.0.0.4 0.1.1.0.0.8 1.0.0.1.0.10 1.0.0.1.0.14")},
    {PopRock, role_items("0.1.1.0.0.0 0.0.0.0.0.4 1.0.0.1.0.6 0.1.1.0.0.8 0.0.0.0.0.12 1.0.0.1.0.14")},
    {SynthPop,
     role_items(
         "0.1.1.3.0.0 0.0.0.3.5.1 0.0.0.3.3.3 0.0.0.3.5.4 0.0.0.3.0.6 0.0.0.3.3.7 0.1.1.3.5.8 0.0.0.3.3.10 0.0.0.3.0.11 0.0.0.3.3.12 0.0.0.3.5.14")},
    {IndiePop, role_items("1.1.1.1.0.2 0.0.0.3.0.4 0.1.1.0.0.8 1.0.0.1.0.11 0.0.0.3.5.14")},
    {Ballad, role_items("0.1.1.3.0.0 0.0.0.3.3.4 0.1.1.3.5.8 1.0.0.1.0.12")},
    {ClassicRock, role_items("0.1.1.0.0.0 0.0.0.0.0.4 0.1.1.0.0.8 1.0.0.1.0.12")},
    {Alternative, role_items("0.1.1.0.0.0 1.0.0.1.0.4 0.1.1.0.0.8 1.0.0.1.0.14")},
    {IndieRock, role_items("0.1.1.0.0.0 1.0.0.1.0.3 0.1.1.0.0.8 1.0.0.1.0.11")},
    {HardRock, role_items("0.1.1.0.0.0 0.0.0.3.0.2 0.0.0.0.0.4 0.1.1.0.0.8 0.0.0.3.0.10 1.0.0.1.0.12")},
    {Punk,
     role_items("0.1.1.0.0.0 0.0.0.0.0.2 0.0.0.0.0.4 1.0.0.1.0.6 0.1.1.0.0.8 0.0.0.0.0.10 0.0.0.0.0.12 1.0.0.1.0.14")},
    {GarageRock, role_items("0.1.1.0.0.0 0.0.0.3.0.2 0.0.0.0.0.4 0.1.1.0.0.8 0.0.0.0.0.12 1.0.0.1.0.14")},
    {HeavyMetal,
     role_items(
         "0.1.1.3.0.0 0.0.0.3.0.2 0.0.0.3.0.3 0.0.0.3.0.4 0.0.0.3.0.6 0.0.0.3.0.7 0.1.1.0.0.8 0.0.0.3.0.10 0.0.0.3.0.11 0.0.0.3.0.12 0.0.0.3.0.14 0.0.0.3.0.15")},
    {ThrashMetal,
     role_items(
         "0.1.1.3.0.0 0.0.0.3.0.1 0.0.0.3.0.2 1.1.1.1.0.4 0.0.0.3.0.5 0.0.0.3.0.6 0.1.1.0.0.8 0.0.0.3.0.9 0.0.0.3.0.10 1.1.1.1.0.12 0.0.0.3.0.13 0.0.0.3.0.14")},
    {GrooveMetal, role_items("0.1.1.3.0.0 1.0.0.1.0.3 0.1.1.0.0.6 0.0.0.3.0.8 1.0.0.1.0.10 0.1.1.0.0.12")},
    {AlternativeMetal, role_items("0.1.1.3.0.0 1.0.0.1.0.2 0.1.1.0.0.6 0.0.0.3.0.8 1.0.0.1.0.11 0.1.1.0.0.14")},
    {ProgressiveMetal, role_items("0.1.1.0.0.0 0.0.0.3.0.3 1.1.1.1.0.6 0.0.0.3.0.8 0.1.1.0.0.10 1.0.0.1.0.13")},
    {TraditionalBlues, role_items("0.1.1.3.0.0 1.0.0.1.0.2 0.0.0.0.0.4 0.1.1.3.0.8 1.0.0.1.0.10 0.0.0.0.0.12")},
    {BluesRock, role_items("0.1.1.3.0.0 0.0.0.0.0.2 1.0.0.1.0.4 0.1.1.0.0.8 1.0.0.1.0.10 0.0.0.3.0.12")},
    {Soul, role_items("0.1.1.0.0.2 1.1.1.1.0.8")},
    {Funk, role_items("1.1.1.1.0.2 1.0.0.1.0.6 1.1.1.1.0.10 1.0.0.1.0.14")},
    {Motown, role_items("0.1.1.0.0.0 1.0.0.1.0.4 0.1.1.3.0.8 1.0.0.1.0.12")},
    {Swing, role_items("0.1.1.0.0.2 1.0.0.1.0.7 0.1.1.0.0.10 1.0.0.1.0.14")},
    {Bebop, role_items("0.1.1.0.0.2 1.0.0.1.0.5 0.1.1.0.0.10 1.0.0.1.0.13 1.0.0.1.0.15")},
    {CoolJazz, role_items("0.1.1.0.0.0 1.0.0.1.0.7 0.1.1.0.0.10")},
    {JazzFusion, role_items("0.1.1.3.0.0 1.0.0.1.0.3 0.0.0.3.5.6 0.1.1.0.0.10 0.0.0.3.5.14")},
    {SmoothJazz, role_items("0.1.1.0.0.0 1.0.0.1.0.6 0.1.1.0.0.10 1.0.0.1.0.14")},
    {LatinJazz, role_items("0.1.1.3.0.0 1.0.0.1.0.3 0.0.0.0.0.6 0.1.1.3.0.8 1.0.0.1.0.11 1.0.0.1.0.14")},
    {BoomBap, role_items("0.1.1.3.0.0 1.0.0.1.0.6 0.1.1.0.0.10")},
    {Trap, role_items("0.1.1.3.5.0 0.0.0.3.3.6 0.0.0.3.0.11 0.0.0.3.5.14")},
    {ModernHipHop, role_items("0.1.1.3.0.0 0.0.0.3.5.7 1.1.1.1.0.12")},
    {ContemporaryRnB, role_items("0.1.1.0.0.0 1.0.0.1.0.6 1.1.1.1.0.10 0.0.0.3.5.14")},
    {NeoSoul, role_items("1.1.1.1.0.0 0.0.0.3.3.3 0.0.0.3.5.6 0.1.1.0.0.10")},
    {House, role_items("1.1.1.1.0.2 1.1.1.1.0.6 1.1.1.1.0.10 1.1.1.1.0.14")},
    {Techno, role_items("0.1.1.3.0.0 0.0.0.3.0.4 0.1.1.3.0.8 0.0.0.3.0.12")},
    {Trance,
     role_items("0.1.1.3.0.0 0.0.0.3.5.2 0.0.0.3.3.4 0.0.0.3.5.6 0.1.1.3.0.8 0.0.0.3.3.10 0.0.0.3.5.12 0.0.0.3.3.14")},
    {DrumAndBass, role_items("0.1.1.3.0.0 1.0.0.1.0.3 0.1.1.3.5.6 1.0.0.1.0.8 0.0.0.3.0.11 1.1.1.1.0.14")},
    {Downtempo, role_items("0.1.1.3.0.0 0.0.0.3.3.5 0.0.0.3.5.10")},
    {Synthwave,
     role_items("0.1.1.3.0.0 0.0.0.3.5.3 0.0.0.3.3.4 0.0.0.3.5.7 0.1.1.3.0.8 0.0.0.3.3.11 0.0.0.3.5.12 0.0.0.3.5.15")},
    {Folk, role_items("0.1.1.3.0.0 1.0.0.1.0.4 0.1.1.0.0.8 1.0.0.1.0.12 0.0.0.3.5.14")},
    {Country, role_items("0.1.1.3.0.0 1.0.0.1.0.4 0.1.1.3.0.8 0.0.0.0.0.12")},
    {Bluegrass,
     role_items("0.1.1.3.0.0 0.0.0.3.3.2 0.0.0.3.5.4 0.0.0.3.0.6 0.1.1.3.3.8 0.0.0.3.5.10 0.0.0.3.0.12 0.0.0.3.3.14")},
    {Americana, role_items("0.1.1.3.0.0 0.0.0.3.5.3 1.1.1.1.0.8 0.0.0.0.0.12")},
    {FolkRock, role_items("0.1.1.3.0.0 1.0.0.1.0.4 0.1.1.0.0.8 1.0.0.1.0.12")},
    {Reggae, role_items("1.1.1.1.0.2 1.1.1.1.0.6 1.1.1.1.0.10 1.1.1.1.0.14")},
    {Ska, role_items("1.1.1.1.0.2 0.1.1.0.0.6 1.1.1.1.0.10 0.1.1.0.0.14")},
    {BossaNova, role_items("0.1.1.3.0.0 1.0.0.1.0.3 1.0.0.1.0.6 0.1.1.3.0.8 1.0.0.1.0.11 1.0.0.1.0.14")},
    {Samba, role_items("0.1.1.3.0.0 1.0.0.1.0.2 1.0.0.1.0.6 0.1.1.3.0.8 1.0.0.1.0.12 1.0.0.1.0.14")},
    {Salsa, role_items("1.1.1.1.0.0 1.0.0.1.0.4 1.0.0.1.0.6 1.1.1.1.0.10 1.0.0.1.0.12")},
    {LatinPop, role_items("0.1.1.3.0.0 1.0.0.1.0.3 0.0.0.0.0.6 0.1.1.3.0.8 1.0.0.1.0.11 0.0.0.0.0.14")},
    {Classical,
     role_items("0.1.1.3.0.0 0.0.0.3.5.2 0.0.0.3.3.4 0.0.0.3.5.6 0.1.1.3.0.8 0.0.0.3.3.10 0.0.0.3.5.12 0.0.0.3.3.14")},
    {Orchestral, role_items("0.1.1.0.0.0 1.0.0.1.0.8")},
    {Cinematic, role_items("0.1.1.0.0.0 1.0.0.1.0.12")},
    {Ambient, role_items("0.1.1.3.0.0 0.0.0.3.3.6 0.0.0.3.5.10")},
    {World, role_items("0.1.1.3.0.0 1.0.0.1.0.3 0.1.1.3.3.6 0.0.0.3.0.8 1.0.0.1.0.11 0.1.1.3.5.12")},
};
// A style added to the enum without a row here stops the build, instead of letting
// style_role_pattern index past the end.
static_assert(std::size(style_patterns) == builtin_style_count);

// Catches rows that are swapped or inserted in the wrong place, which the size check alone would
// let through. For example, Ballad has to sit at index 4, because style_role_pattern reads that
// slot without looking at the name.
consteval bool rows_in_index_order() {
    for (std::size_t i = 0; i < std::size(style_patterns); ++i) {
        if (static_cast<std::size_t>(style_patterns[i].style) != i) return false;
    }
    return true;
}
static_assert(rows_in_index_order());

// Texture code -> the style row whose items it plays (house plays reggae's items).
// clang-format off
constexpr BuiltinStyle texture_pattern_rows[] = {
    ModernPop, ClassicRock, TraditionalBlues, Funk, Swing, Country, Reggae, BossaNova, Cinematic,
    SynthPop, Reggae, Techno, DrumAndBass, Downtempo, HardRock, Punk, HeavyMetal, GrooveMetal,
    ProgressiveMetal, Bebop, Trap, Bluegrass, Samba, Salsa, Classical, Orchestral, World,
};
// clang-format on
constexpr std::size_t texture_code_count = std::size(texture_pattern_rows);

// A list of string positions (0 lowest ... 5 highest) that an arpeggio steps through.
struct PositionTable {
    // The array is as long as the largest role pattern, and only the first count entries are
    // meaningful. The rest stay zero, which would read as the lowest string, so loops have to stop
    // at or wrap on count.
    std::array<std::uint8_t, RoleItems::capacity> positions{};
    std::uint8_t count = 0;
};

// Spaces are skipped and each digit is one entry, so "0 3 2" gives three positions. Because the
// function is consteval, reaching the throw is a compile error: a digit above 5 or too many
// entries cannot get into a built table. Empty text would be accepted with a count of 0, so each
// table needs at least one digit for the modulo in role_pattern.
consteval PositionTable positions(std::string_view text) {
    PositionTable table;
    for (char c : text) {
        if (c == ' ') continue;
        if (c < '0' || c > '5' || table.count == RoleItems::capacity) throw "bad position table";
        table.positions[table.count++] = static_cast<std::uint8_t>(c - '0');
    }
    return table;
}

// clang-format off
constexpr PositionTable style_positions[] = {
    positions("0 3 2 1 5 3"), positions("0 2 4 1 3 5"), positions("0 5 3 5 0 3 5 3 0 3 5"),
    positions("0 2 4 3 5"), positions("0 2 4 5"), positions("0 2 4 3"), positions("0 4 2 5"),
    positions("0 3 5 2"), positions("0 0 3 1 0 4"), positions("0 2 4 5 1 2 4 5"),
    positions("0 1 3 0 4 5"), positions("0 0 3 0 0 4 1 1 3 1 1 5"),
    positions("0 2 4 1 3 5 0 2 4 1 3 5"), positions("0 0 3 1 4 2"), positions("0 3 2 0 5 4"),
    positions("0 2 5 1 3 4"), positions("0 3 5 1 2 4"), positions("0 2 5 1 3 0"),
    positions("0 4"), positions("0 4 2 5"), positions("0 3 1 5"), positions("0 3 2 5"),
    positions("0 3 1 5 2"), positions("0 2 5"), positions("0 2 5 3 4"), positions("0 3 4 5"),
    positions("0 2 4 1 3 5"), positions("0 4 2"), positions("0 3 1 5"), positions("0 5 3"),
    positions("0 2 4 5"), positions("0 3 5 2"), positions("0 2 4 5"), positions("0 2 4 2"),
    positions("0 2 3 5 1 3 4 5"), positions("0 3 5 2 1 4"), positions("0 3 5"),
    positions("0 5 3 5 1 3 4 5"), positions("0 2 4 3 5"), positions("0 3 1 5"),
    positions("0 3 5 0 3 5 1 4"), positions("0 5 2 4"), positions("0 2 4 5"),
    positions("0 5 3 4"), positions("0 4 2 5"), positions("0 2 5 1 3 4"),
    positions("0 3 5 1 4 2"), positions("0 3 5 2 4"), positions("0 3 4 1 2 5"),
    positions("0 2 3 5 1 2 3 5"), positions("0 4"), positions("0 5"), positions("0 3 5"),
    positions("0 2 4 1 3 5"),
};
// clang-format on
static_assert(std::size(style_positions) == builtin_style_count);

// clang-format off
constexpr PositionTable texture_positions[] = {
    positions("0 2 4 3 1 5"), positions("0 2 4 3 1 5"), positions("0 3 5 1 2 4"),
    positions("0 3 2 5"), positions("0 3 2 5"), positions("0 3 1 5"), positions("0 5 3 4"),
    positions("0 2 5 1 3 4"), positions("0 3 5"), positions("0 5 3 5 1 3 4 5"),
    positions("0 5 3 4"), positions("0 2 4 2"), positions("0 3 5 2 1 4"), positions("0 3 5"),
    positions("0 2 4 5 1 2 4 5"), positions("0 2 4 5 1 2 4 5"),
    positions("0 0 3 0 0 4 1 1 3 1 1 5"), positions("0 2 5 1 3 4"), positions("0 2 5 1 3 4"),
    positions("0 3 2 5"), positions("0 3 1 5"), positions("0 3 5 0 3 5 1 4"),
    positions("0 2 5 1 3 4"), positions("0 2 5 1 3 4"), positions("0 2 3 5 1 2 3 5"),
    positions("0 3 5"), positions("0 2 5 1 3 4"),
};
// clang-format on
static_assert(std::size(texture_positions) == texture_code_count);

// The picked patterns of playing mode 1 (all single-string items).
constexpr RoleItems picked_p1 =
    role_items("0.1.1.3.0.2 0.0.0.3.2.4 0.0.0.3.5.6 0.1.1.3.3.10 0.0.0.3.4.12 0.0.0.3.1.14");
// Eight evenly spaced notes, one on every second position from 0 to 14, stepping through string
// arguments 0, 3, 5, 1, 4, 2, 5, 3. Positions 0 and 8 carry the accents.
constexpr RoleItems picked_p2 =
    role_items("0.1.1.3.0.0 0.0.0.3.3.2 0.0.0.3.5.4 0.0.0.3.1.6 0.1.1.3.4.8 0.0.0.3.2.10 0.0.0.3.5.12 0.0.0.3.3.14");
// Each half of the bar is grouped 3 + 3 + 2: notes fall on 0, 3, 6 and again on 8, 11, 14, with an
// accent at the start of each half.
constexpr RoleItems picked_p3 = role_items("0.1.1.3.0.0 0.0.0.3.2.3 0.0.0.3.5.6 0.1.1.3.3.8 0.0.0.3.4.11 0.0.0.3.1.14");
// Climbs through string arguments 0 to 5 once per bar, three notes in each half. Positions 6 and
// 14 carry no new note, which leaves a gap before each accent.
constexpr RoleItems picked_p4 = role_items("0.1.1.3.0.0 0.0.0.3.1.2 0.0.0.3.2.4 0.1.1.3.3.8 0.0.0.3.4.10 0.0.0.3.5.12");
// Rises through arguments 0, 2, 3, 5 and comes back down through 4, 3, 2, 1. This is also the
// fallback for textures that have no row in picked_rows.
constexpr RoleItems picked_p5 =
    role_items("0.1.1.3.0.0 0.0.0.3.2.2 0.0.0.3.3.4 0.0.0.3.5.6 0.1.1.3.4.8 0.0.0.3.3.10 0.0.0.3.2.12 0.0.0.3.1.14");

// Points at one of the shared patterns above, so several textures can use the same pattern without
// copying it.
struct PickedRow {
    std::uint8_t texture;
    const RoleItems* pattern;
};
// Row order has no meaning here, unlike in the tables indexed by style or texture. A texture
// should appear once, because the search stops at its first row.
constexpr PickedRow picked_rows[] = {
    {3, &picked_p1},  {4, &picked_p1},  {6, &picked_p1},  {10, &picked_p1}, {19, &picked_p1},
    {5, &picked_p2},  {21, &picked_p2}, {7, &picked_p3},  {22, &picked_p3}, {23, &picked_p3},
    {26, &picked_p3}, {8, &picked_p4},  {13, &picked_p4}, {25, &picked_p4},
};

// Accepts any texture number: one without a row, such as 0 or 9, gets picked_p5. There is no range
// check as in texture_pattern.
const RoleItems& picked_pattern(std::uint8_t texture) {
    for (const PickedRow& row : picked_rows) {
        if (row.texture == texture) return *row.pattern;
    }
    return picked_p5;
}

std::optional<BuiltinStyle> catalog_recipe(const GuitarSourceRecord& source) {
    return source.manifest.engine.catalogRecipe;
}

// Uses the same precedence as source_style_pattern, so the rhythm and the string order come from
// the same key. The position tables carry no style or texture names, and their static_asserts
// compare only lengths, so each row has to be kept by hand at the index of its style or texture.
// The range check applies only without a style, since the texture is otherwise not read.
const PositionTable& arpeggio_positions(const GuitarSourceRecord& source) {
    if (const auto recipe = catalog_recipe(source)) {
        return style_positions[static_cast<std::size_t>(*recipe)];
    }
    if (source.texture >= texture_code_count) {
        base::invariant_failure(base::invariant_text::input_is_validated);
    }
    return texture_positions[source.texture];
}

// Position 8 of the sixteen in a bar is the third beat. An empty recipe compares unequal to each
// of these styles, so a source known only by its texture returns false.
bool plays_third_beat_on_bass(const GuitarSourceRecord& source) {
    const auto recipe = catalog_recipe(source);
    return recipe == Folk || recipe == Americana || recipe == FolkRock;
}

}  // namespace

// The returned reference points into the constant table, so it stays valid for the whole program.
// The index is not checked here; the two static_asserts on the table are what tie each enum value
// to its own row.
const RoleItems& style_role_pattern(BuiltinStyle style) {
    return style_patterns[static_cast<std::size_t>(style)].items;
}

// Goes through a style instead of storing patterns of its own, so editing a style row also changes
// every texture mapped to it. Texture 9, for instance, plays the SynthPop row. Codes from 27 up
// have no entry and are reported as an invariant failure before the table is read.
const RoleItems& texture_pattern(std::uint8_t texture) {
    if (texture >= texture_code_count) {
        base::invariant_failure(base::invariant_text::input_is_validated);
    }
    return style_role_pattern(texture_pattern_rows[texture]);
}

const RoleItems& source_style_pattern(const GuitarSourceRecord& source) {
    if (const auto recipe = catalog_recipe(source)) return style_role_pattern(*recipe);
    return texture_pattern(source.texture);
}

// Returns a copy, so the edits below never reach the shared tables. The unchanged mode is handled
// before texture_class is consulted and gets the source pattern as written.
RoleItems role_pattern(const GuitarSourceRecord& source) {
    const std::uint8_t mode = source.setup.playing_mode;
    if (mode == unchanged_texture_mode) return source_style_pattern(source);
    const std::uint8_t c = texture_class(mode);
    if (c == 2 || c == 4) {
        RoleItems items = source_style_pattern(source);
        if (plays_third_beat_on_bass(source)) {
            // The span stops at items.count, which keeps the unused tail of the array out of the
            // search. In the Folk row the full strum on position 8 becomes role 3 with argument 0,
            // the lowest sounding string. Stroke direction, accent and anchor are kept, so the
            // Americana item on that position remains an accented upstroke.
            for (RoleItem& item : std::span(items.items.data(), items.count)) {
                if (item.position == 8) {
                    item.role = 3;
                    item.role_arg = 0;
                }
            }
        }
        return items;
    }
    // Keeps the rhythm, accents and stroke directions of the source pattern and replaces only
    // which string each item plays.
    if (c == 3 || c == 5) {
        RoleItems items = source_style_pattern(source);
        const PositionTable& table = arpeggio_positions(source);
        for (std::size_t i = 0; i < items.count; ++i) {
            items.items[i].role = 3;
            // The table repeats when the pattern is longer. Texture 9 without a style has eleven
            // items but eight positions, so items 8, 9 and 10 start over with 0, 5 and 3. A longer
            // table is simply cut off: texture 1 has four items and uses only 0, 2, 4, 3 of its
            // six.
            items.items[i].role_arg = table.positions[i % table.count];
        }
        return items;
    }
    // The picked pattern is selected by texture even when the source names a style, so in this
    // mode the style affects neither rhythm nor strings. Modes that match none of the branches
    // keep the source pattern unchanged.
    if (mode == 1) return picked_pattern(source.texture);
    return source_style_pattern(source);
}

}  // namespace tarvel::arranger
