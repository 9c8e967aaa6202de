/*
 * Chooses the rhythmic figure a guitar bar or fill plays, and tests whether a set of plucked
 * strings could belong to such a figure. Compact text tables are parsed at compile time into four
 * figures for each of sixteen groups, once for single-string playing and once for picked playing.
 * At run time the style, or else the texture, selects the group, and a draw from the seed and bar
 * hash selects the variant. In fixed-figure modes a boundary figure can take precedence over that
 * draw for a whole bar.
 */
#include "arranger-core/strum/catalog/phrasing/detail/figures.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <vector>

#include "arranger-core/strum/catalog/roles/authored/detail/role_patterns.hpp"
#include "arranger-core/strum/common/detail/planner_draw.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {

namespace {

using enum BuiltinStyle;

// Mixed into the variant draw below; changing it changes which figures existing seeds produce.
constexpr std::uint64_t variant_salt = 0x23ab19a8000000ull;

// One group's four figures in table order, as written in the compact tables.
struct FigureRow {
    // Main figures use positions 0 to 15, fills only 0 to 7. The member order matches the columns
    // that figure_items computes.
    std::string_view primary;
    std::string_view alternate;
    std::string_view primary_fill;
    std::string_view alternate_fill;
};

// Single-string figures, position.argument.
constexpr FigureRow single_string_rows[] = {
    {"0.0 2.2 4.4 6.3 8.6 10.3 12.5 14.4", "0.0 3.3 6.5 8.6 10.4 12.2 14.3", "0.6 2.5 4.3 6.2", "0.6 2.2 4.4 6.5"},
    {"0.0 2.3 4.6 6.5 8.0 10.2 12.6 14.4", "0.0 2.2 4.6 6.4 8.0 10.5 12.6 14.3", "0.6 2.5 4.3 6.2", "0.6 2.2 4.4 6.5"},
    {"0.0 2.4 4.6 6.3 8.0 10.5 12.6 14.2", "0.0 2.2 4.6 8.0 10.4 12.6 14.5", "0.6 2.4 4.3 6.2", "0.0 2.2 4.4 6.3"},
    {"2.2 6.4 10.3 14.5", "2.5 5.3 10.4 14.2", "2.4 6.2", "2.2 6.5"},
    {"2.2 6.4 10.3 13.5", "0.0 5.3 10.5 14.2", "0.3 3.5 6.2", "2.5 4.3 6.2"},
    {"2.2 6.5 10.3 14.4", "2.5 6.3 10.4 14.2", "2.4 6.2", "2.2 6.5"},
    {"0.0 3.3 6.5 8.6 11.2 14.4", "0.0 2.4 6.2 8.6 10.3 14.5", "0.6 3.5 6.3", "0.6 2.3 6.5"},
    {"0.2 4.5 6.3 10.4 12.2", "0.3 2.5 6.2 8.4 12.3 14.5", "0.3 2.5 6.2", "0.2 4.5 6.3"},
    {"0.0 2.3 4.5 6.3 8.6 10.2 12.4 14.2", "0.0 3.5 4.2 7.4 8.6 11.3 12.5 15.3", "0.0 2.4 4.3 6.5", "0.0 3.5 4.2 7.3"},
    {"0.0 2.0 4.3 6.0 8.6 10.0 12.4 14.0", "0.0 3.2 4.0 6.4 8.6 10.0 12.3 14.5", "0.0 2.3 4.0 6.5", "0.0 3.4 4.0 6.2"},
    {"0.0 2.0 3.3 4.0 6.0 7.4 8.6 10.0 11.3 12.0 14.0 15.5", "0.0 2.0 3.2 4.0 6.3 8.6 10.0 11.5 12.0 14.2",
     "0.0 2.3 4.0 6.5", "0.0 3.4 4.0 6.2"},
    {"0.0 3.3 6.0 8.6 11.5 14.2", "0.0 2.4 5.2 8.6 10.3 13.5", "0.0 3.4 6.2", "0.0 2.3 5.5"},
    {"0.0 2.2 4.3 6.5 8.6 10.5 12.3 14.2", "0.0 2.5 4.3 6.4 8.6 10.2 12.4 14.3", "0.6 2.5 4.4 6.2", "0.6 2.2 4.3 6.5"},
    {"0.0 2.2 4.5 6.0 8.3 10.5 12.6 14.4", "0.0 2.4 4.5 6.0 8.2 10.5 12.6 14.3", "0.6 2.4 4.5 6.3", "0.6 2.5 4.3 6.2"},
    {"0.0 6.4 12.2", "0.0 4.5 10.3", "0.3 6.5", "0.5 4.2"},
    {"0.0 3.4 6.2 10.5 14.3", "0.0 6.5 8.6 11.3 14.4", "0.3 3.5 6.2", "0.5 2.3 6.4"},
};

// Picked figures, position.role.argument.
// clang-format off
constexpr FigureRow picked_rows[] = {
    {"0.0.0 4.0.0 6.1.0 10.1.0 12.0.0 14.1.0", "0.0.0 2.1.0 6.1.0 8.0.0 12.0.0 14.1.0", "0.0.0 2.1.0 4.2.0 6.1.0", "0.0.0 3.1.0 6.2.0"},
    {"0.3.0 4.1.0 6.1.0 8.4.0 12.0.0 14.1.0", "0.3.0 3.1.0 4.2.0 8.4.0 10.1.0 12.0.0", "0.4.0 2.1.0 4.2.0 6.1.0", "0.4.0 4.1.0 6.2.0"},
    {"0.3.0 2.1.0 4.2.0 8.4.0 10.1.0 12.2.0", "0.3.0 4.2.0 6.1.0 8.4.0 12.2.0 14.1.0", "0.4.0 2.1.0 4.2.0 6.1.0", "0.4.0 4.1.0 6.2.0"},
    {"2.2.0 6.1.0 10.2.0 14.1.0", "2.1.0 5.2.0 10.1.0 14.2.0", "2.1.0 4.2.0 6.1.0", "0.2.0 2.1.0 6.2.0"},
    {"2.2.0 6.1.0 10.2.0 13.1.0", "0.2.0 5.1.0 10.2.0 14.1.0", "0.2.0 3.1.0 6.2.0", "2.1.0 4.2.0 6.1.0"},
    {"2.2.0 6.1.0 10.2.0 14.1.0", "2.1.0 6.2.0 10.1.0 14.2.0", "2.1.0 6.2.0", "2.2.0 6.1.0"},
    {"0.3.0 3.2.0 6.1.0 8.4.0 11.1.0 14.2.0", "0.3.0 2.1.0 6.2.0 8.4.0 10.2.0 14.1.0", "0.4.0 3.2.0 6.1.0", "0.4.0 2.1.0 6.2.0"},
    {"0.2.0 4.1.0 6.2.0 10.1.0 12.2.0", "0.1.0 2.2.0 6.1.0 8.2.0 12.1.0 14.2.0", "0.2.0 2.1.0 6.2.0", "0.1.0 4.2.0 6.1.0"},
    {"0.2.0 2.1.0 4.2.0 6.1.0 8.2.0 10.1.0 12.2.0 14.1.0", "0.3.0 3.1.0 4.2.0 7.1.0 8.3.0 11.1.0 12.2.0 15.1.0", "0.3.0 2.1.0 4.2.0 6.1.0", "0.2.0 3.1.0 4.3.0 7.1.0"},
    {"0.0.0 2.3.0 4.0.0 6.1.0 8.0.0 10.3.0 12.0.0 14.1.0", "0.0.0 3.3.0 4.2.0 6.1.0 8.0.0 10.3.0 12.2.0 14.1.0", "0.3.0 2.2.0 4.0.0 6.1.0", "0.0.0 3.1.0 4.3.0 6.2.0"},
    {"0.3.0 2.3.0 3.3.0 4.0.0 6.3.0 7.3.0 8.0.0 10.3.0 11.3.0 12.2.0 14.3.0 15.3.0", "0.0.0 2.3.0 3.3.0 4.2.0 6.3.0 8.0.0 10.3.0 11.3.0 12.2.0 14.3.0", "0.3.0 2.2.0 4.0.0 6.1.0", "0.0.0 3.1.0 4.3.0 6.2.0"},
    {"0.3.0 3.2.0 6.0.0 8.3.0 11.1.0 14.2.0", "0.0.0 2.3.0 5.2.0 8.0.0 10.3.0 13.1.0", "0.3.0 3.2.0 6.1.0", "0.0.0 2.2.0 5.1.0"},
    {"0.3.0 4.2.0 6.1.0 8.4.0 12.2.0 14.1.0", "0.3.0 2.1.0 6.2.0 8.4.0 10.2.0 14.1.0", "0.4.0 2.1.0 4.2.0 6.1.0", "0.4.0 2.2.0 4.1.0 6.2.0"},
    {"0.3.0 2.1.0 4.2.0 6.3.0 8.1.0 10.2.0 12.4.0 14.1.0", "0.3.0 2.2.0 4.1.0 6.3.0 8.2.0 10.1.0 12.4.0 14.2.0", "0.4.0 2.1.0 4.2.0 6.1.0", "0.4.0 2.2.0 4.1.0 6.2.0"},
    {"0.2.0 6.1.0 12.3.0", "0.0.0 4.1.0 10.2.0", "0.2.0 6.1.0", "0.1.0 4.2.0"},
    {"0.2.0 3.1.0 6.2.0 10.1.0 14.2.0", "0.1.0 6.2.0 8.3.0 11.1.0 14.2.0", "0.2.0 3.1.0 6.2.0", "0.1.0 2.2.0 6.1.0"},
};
// clang-format on
constexpr std::size_t figure_group_count = 16;
// The builders and the run-time lookup index both tables with the same group number, so a row
// added to just one of them must stop the build.
static_assert(std::size(single_string_rows) == figure_group_count);
static_assert(std::size(picked_rows) == figure_group_count);

struct FigureTable {
    std::array<RoleItems, 4> figures;  // primary, alternate, primary fill, alternate fill
};

// Expands the two written numbers into a full item. The first field follows the position, giving
// 0, 1, 0, 1 at 0, 2, 4, 6, and positions 0 and 8 are accented. So 8.6 becomes 0, 1, 1, 4, 6, 8,
// and 10.3 becomes 1, 0, 0, 3, 3, 10.
consteval RoleItems single_string_items(std::string_view text) {
    return detail::parse_items<2>(text, [](std::array<std::uint8_t, 2> f) {
        const std::uint8_t position = f[0];
        const std::uint8_t accent = position % 8 == 0 ? 1 : 0;
        // Argument 6 is paired with role 4 and any other argument with role 3; the argument itself
        // is kept.
        return RoleItem{static_cast<std::uint8_t>((position >> 1) & 1), accent, accent,
                        static_cast<std::uint8_t>(f[1] == 6 ? 4 : 3),   f[1],   position};
    });
}

// Here the text names the role itself, and role 1 alone sets the first field. An entry 6.1.0 in
// group 0 becomes 1, 0, 0, 1, 0, 6. The group and the fill flag are needed only to place accents.
consteval RoleItems picked_items(std::string_view text, std::size_t group, bool fill) {
    return detail::parse_items<3>(text, [group, fill](std::array<std::uint8_t, 3> f) {
        const std::uint8_t position = f[0];
        // Groups 3 and 5 accent 2, 6, 10 and 14. The others accent 0 and 8, and in fills also 4,
        // the middle of their eight positions. The fill flag therefore changes nothing for groups
        // 3 and 5.
        const bool accented =
            (group == 3 || group == 5) ? position % 4 == 2 : position % 8 == 0 || (fill && position == 4);
        const std::uint8_t accent = accented ? 1 : 0;
        return RoleItem{static_cast<std::uint8_t>(f[1] == 1 ? 1 : 0), accent, accent, f[1], f[2], position};
    });
}

// Runs entirely during compilation, so planning a bar costs only a table lookup.
consteval std::array<FigureTable, figure_group_count> build_single_string_tables() {
    std::array<FigureTable, figure_group_count> tables{};
    for (std::size_t g = 0; g < figure_group_count; ++g) {
        const FigureRow& row = single_string_rows[g];
        tables[g].figures = {single_string_items(row.primary), single_string_items(row.alternate),
                             single_string_items(row.primary_fill), single_string_items(row.alternate_fill)};
    }
    return tables;
}

consteval std::array<FigureTable, figure_group_count> build_picked_tables() {
    std::array<FigureTable, figure_group_count> tables{};
    for (std::size_t g = 0; g < figure_group_count; ++g) {
        const FigureRow& row = picked_rows[g];
        // The fill flag must be true for exactly the last two columns, or their accents would
        // follow the main-figure rule.
        tables[g].figures = {picked_items(row.primary, g, false), picked_items(row.alternate, g, false),
                             picked_items(row.primary_fill, g, true), picked_items(row.alternate_fill, g, true)};
    }
    return tables;
}

constexpr auto single_string_tables = build_single_string_tables();
constexpr auto picked_tables = build_picked_tables();

// Figure group by texture code 0..=26.
constexpr std::uint8_t texture_figure_groups[] = {0, 0, 2,  3,  4,  1, 5,  6,  14, 8, 5,  8,  11, 14,
                                                  9, 9, 10, 11, 11, 4, 14, 13, 6,  7, 12, 14, 6};

// Styles listed here ignore their texture when the group is chosen. Group 15 can be reached only
// this way, since no texture maps to it.
struct StyleFigureGroup {
    BuiltinStyle style;
    std::uint8_t group;
};
constexpr StyleFigureGroup style_figure_groups[] = {
    {Ballad, 12},          {GarageRock, 9}, {BluesRock, 2}, {Soul, 15},    {Motown, 15},
    {ContemporaryRnB, 15}, {NeoSoul, 15},   {Americana, 1}, {FolkRock, 1}, {DrumAndBass, 8},
};

// Boundary figures of fixed-figure picked playing modes, by style; "pattern" = the role pattern.
enum class Boundary : std::uint8_t { None, Pattern, Figure };
// One picked style's choice for even and odd bars. The item lists are read only when the matching
// kind is Figure, so the other kinds carry an empty list. These figures spell out all six item
// fields because their accents do not follow the position rule above; PopRock, for example, also
// accents position 4.
struct BoundaryRow {
    BuiltinStyle style;
    Boundary even_kind;
    RoleItems even;
    Boundary odd_kind;
    RoleItems odd;
};
constexpr RoleItems none{};
// clang-format off
constexpr BoundaryRow boundary_rows[] = {
    {ModernPop, Boundary::Figure, role_items("0.1.1.0.0.0 1.0.0.1.0.3 0.1.1.2.0.6 1.0.0.1.0.10 0.1.1.0.0.12"), Boundary::None, none},
    {PopRock, Boundary::Figure, role_items("0.1.1.0.0.0 0.0.0.2.0.2 0.1.1.0.0.4 1.0.0.1.0.6 0.1.1.0.0.8 0.1.1.0.0.12 1.0.0.1.0.14"), Boundary::None, none},
    {ClassicRock, Boundary::Figure, role_items("0.1.1.0.0.0 0.1.1.0.0.4 0.0.0.2.0.6 0.1.1.0.0.8 0.0.0.0.0.14"), Boundary::Figure, role_items("0.1.1.0.0.0 0.1.1.0.0.4 1.0.0.1.0.7 0.1.1.0.0.8 0.0.0.2.0.12")},
    {Funk, Boundary::Figure, role_items("1.1.1.1.0.2 0.0.0.2.0.3 1.0.0.1.0.5 0.1.1.2.0.7 1.1.1.1.0.10 0.0.0.2.0.13 1.0.0.1.0.15"), Boundary::None, none},
    {Swing, Boundary::Figure, role_items("0.0.0.2.0.0 0.1.1.2.0.4 0.0.0.2.0.8 0.1.1.2.0.12"), Boundary::None, none},
    {CoolJazz, Boundary::Figure, role_items("0.1.1.2.0.2 0.0.0.2.0.8 1.0.0.1.0.14"), Boundary::None, none},
    {House, Boundary::Figure, role_items("0.1.1.2.0.2 1.0.0.1.0.6 0.1.1.2.0.10 1.0.0.1.0.11 0.1.1.2.0.14"), Boundary::None, none},
    {Country, Boundary::Figure, role_items("0.1.1.3.0.0 0.1.1.2.0.4 1.0.0.1.0.6 0.1.1.4.0.8 0.1.1.0.0.12 1.0.0.1.0.14"), Boundary::None, none},
    {Reggae, Boundary::Figure, role_items("1.1.1.1.0.2 0.1.1.2.0.6 1.1.1.1.0.10 0.1.1.2.0.14"), Boundary::Figure, role_items("1.1.1.1.0.2 0.1.1.2.0.6 1.1.1.1.0.10 0.1.1.2.0.14")},
    {Ska, Boundary::Figure, role_items("1.1.1.1.0.2 0.1.1.0.0.6 1.1.1.1.0.10 0.1.1.0.0.14"), Boundary::Figure, role_items("1.1.1.1.0.2 0.1.1.0.0.6 1.1.1.1.0.10 0.1.1.0.0.14")},
    {Salsa, Boundary::Pattern, none, Boundary::Figure, role_items("0.1.1.2.0.2 1.0.0.1.0.4 0.1.1.2.0.8 1.0.0.1.0.10 0.1.1.2.0.14")},
};
// clang-format on

// Styles whose single-string fixed figures have no boundary figure on even bars either.
constexpr BuiltinStyle single_string_unbounded[] = {Ballad, Folk, Classical, Orchestral, Ambient};

// Needs bits 1 and 2 together, as in modes 6 and 7. Bit 0 plays no part here; it separates
// single-string from picked playing.
bool fixed_figure_mode(std::uint8_t mode) { return (mode & 6) == 6; }

const FigureTable& figure_table(const GuitarSourceRecord& source) {
    const std::uint8_t group = figure_group(source);
    // Guards the array index below against a group number without a row.
    if (group >= figure_group_count) base::invariant_failure(base::invariant_text::input_is_validated);
    return (source.setup.playing_mode & 1) != 0 ? single_string_tables[group] : picked_tables[group];
}

// Turns a table kind into a result. An empty optional means that the bar has no boundary figure
// and falls back to the variant draw, which is different from returning an empty figure.
std::optional<RoleItems> boundary_entry(const GuitarSourceRecord& source, Boundary kind, const RoleItems& items) {
    switch (kind) {
        case Boundary::None:
            return std::nullopt;
        case Boundary::Pattern:
            return role_pattern(source);
        case Boundary::Figure:
            return items;
    }
    return std::nullopt;
}

}  // namespace

// The style takes precedence over the texture. The texture is range-checked only when no style row
// matched, because only then is it used as an index.
std::uint8_t figure_group(const GuitarSourceRecord& source) {
    if (const auto recipe = source.manifest.engine.catalogRecipe) {
        for (const StyleFigureGroup& row : style_figure_groups) {
            if (row.style == *recipe) return row.group;
        }
    }
    if (source.texture >= std::size(texture_figure_groups)) {
        base::invariant_failure(base::invariant_text::input_is_validated);
    }
    return texture_figure_groups[source.texture];
}

// Variant 1 takes the primary figure and any other value the alternate, so callers must deal with
// 0 themselves. Variant 2 with fill gives 1 + 2 = 3, the alternate fill.
RoleItems figure_items(const GuitarSourceRecord& source, FigureVariant variant, bool fill) {
    const std::size_t column = (variant == 1 ? 0 : 1) + (fill ? 2 : 0);
    return figure_table(source).figures[column];
}

std::uint8_t figure_variant_draw(const GuitarSourceRecord& source, std::uint64_t bar_hash) {
    // Dividing by 4 gives four consecutive hashes the same draw, so the choice holds for a group
    // of bars. The seed keeps sources with different seeds apart.
    const double u = planner_draw(((bar_hash / 4) * planner_golden_gamma) ^ source.setup.seed ^ variant_salt);
    // The low bit then alternates two neighbouring variants inside that group. With u = 0.5 hashes
    // 8 to 11 give 1, 2, 1, 2; with u = 0.8 they give 2, 0, 2, 0. The final modulo keeps the
    // result within 0 to 2.
    return static_cast<std::uint8_t>(((bar_hash & 1) + static_cast<std::uint64_t>(3.0 * u)) % 3);
}

std::optional<RoleItems> boundary_figure(const GuitarSourceRecord& source, std::uint64_t bar_hash) {
    const auto recipe = source.manifest.engine.catalogRecipe;
    // Without a catalogue recipe there is no style to look up, so such sources always use the
    // draw.
    if (!fixed_figure_mode(source.setup.playing_mode) || !recipe) return std::nullopt;
    const bool even = bar_hash % 2 == 0;
    if ((source.setup.playing_mode & 1) != 0) {
        // Single-string playing has boundaries only on even bars, and the listed styles have none
        // at all.
        if (!even || std::ranges::find(single_string_unbounded, *recipe) != std::end(single_string_unbounded)) {
            return std::nullopt;
        }
        return role_pattern(source);
    }
    for (const BoundaryRow& row : boundary_rows) {
        if (row.style != *recipe) continue;
        // The first row for the style decides, including when it answers with nothing; the default
        // below is not tried afterwards.
        return even ? boundary_entry(source, row.even_kind, row.even) : boundary_entry(source, row.odd_kind, row.odd);
    }
    // Every other style: the role pattern on even bars, nothing on odd ones.
    return even ? std::optional<RoleItems>(role_pattern(source)) : std::nullopt;
}

// Gives the figure for a whole bar. The boundary is asked first because it must win over the draw;
// variant 0 then means the style's own role pattern, and 1 and 2 the primary and alternate
// figures.
RoleItems bar_figure(const GuitarSourceRecord& source, std::uint64_t bar_hash) {
    if (auto boundary = boundary_figure(source, bar_hash)) return *boundary;
    const std::uint8_t k = figure_variant_draw(source, bar_hash);
    if (k == 0) return role_pattern(source);
    return figure_items(source, k, false);
}

// Uses the same draw as the bar, so a bar drawn as alternate also gets the alternate fill. Variant
// 0 has no fill of its own and shares the primary one. Boundary figures are not consulted.
RoleItems fill_figure(const GuitarSourceRecord& source, std::uint64_t bar_hash) {
    const std::uint8_t k = figure_variant_draw(source, bar_hash);
    return figure_items(source, k == 2 ? 2 : 1, true);
}

// Decides whether the plucked strings are possible for this source and voicing. Every string must
// sound in the voicing; after that, single-string playing allows exactly one, and picked playing
// allows a lone bass-side string in some groups or an unbroken run of sounding strings.
bool figure_matches(const GuitarSourceRecord& source, const HarmonicSpan& span,
                    std::span<const std::uint8_t> gesture_strings) {
    const std::uint8_t mode = source.setup.playing_mode;
    // Accepts modes with bit 2 set and bit 3 clear, which is 4 to 7. This is a different set from
    // fixed_figure_mode, which ignores bit 3 and rejects 4 and 5.
    if ((mode & 12) != 4 || gesture_strings.empty()) return false;
    const std::vector<StringFret> sounding = sounding_strings(span.voicing);
    std::vector<std::uint8_t> sounding_ids;
    for (const StringFret& s : sounding) sounding_ids.push_back(s.string);
    std::vector<std::uint8_t> played(gesture_strings.begin(), gesture_strings.end());
    // The run search at the end compares in order, so the order in which the strings were plucked
    // must not matter.
    std::ranges::sort(played);
    for (std::uint8_t s : played) {
        if (std::ranges::find(sounding_ids, s) == sounding_ids.end()) return false;
    }
    // Counts entries rather than distinct strings, so the same string given twice does not pass.
    if ((mode & 1) != 0) return played.size() == 1;
    if (played.size() == 1) {
        // In the remaining groups one picked string alone is never accepted.
        constexpr std::uint8_t single_entry_groups[] = {1, 2, 6, 9, 10, 11, 12, 13};
        if (std::ranges::find(single_entry_groups, figure_group(source)) == std::end(single_entry_groups)) {
            return false;
        }
        const auto bass = role_strings(span, RoleRequest{4, 0, 0});
        // The sounding list cannot be empty here, since the loop above found the played string in
        // it. The string found for role 4 is accepted too, as it need not be the first sounding
        // one.
        return played.front() == sounding_ids.front() || (!bass.empty() && played.front() == bass.front().string);
    }
    // Looks for the played strings as neighbours in the sounding list, so muted strings between
    // them do not count as gaps. With 1, 2, 3 and 5 sounding, 3 and 5 match, but 1 and 3 do not
    // because 2 is skipped.
    return !std::ranges::search(sounding_ids, played).empty();
}

}  // namespace tarvel::arranger
