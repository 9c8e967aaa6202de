/*
 * Turns a built-in style index into its catalog profile: the pattern cells of bass, kick, snare
 * and cymbal, extra hits and a few playing parameters. An index is first brought into range, then
 * looked up among the styles whose profiles a strum function builds, and otherwise found in a
 * constant table whose row is converted to the public record. The lists of a converted row are
 * views into that table, so they need its static lifetime. A compile-time count over both tables
 * ensures that the lookup ends in exactly one source.
 */
#include "arranger-core/generate/catalog_composition/detail/catalog_style_profiles.hpp"

#include <algorithm>
#include <array>
#include <cstddef>
#include <initializer_list>

#include "arranger-core/strum/catalog/style_profiles.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"

namespace tarvel::arranger {

namespace {

using Style = BuiltinStyle;

// A short constant list written inline in a table row; the profile borrows its storage.
template <typename T, std::size_t Capacity>
struct InlineList {
    // Slots from `size` on are value-initialised filler and not part of the list, so read the
    // entries through view().
    std::array<T, Capacity> items{};
    std::size_t size = 0;

    // Chosen by empty braces in a table row, giving a list of size zero; Swing's snare column is
    // one.
    constexpr InlineList() = default;
    constexpr InlineList(std::initializer_list<T> values) : size(values.size()) {
        // Checked before the copy, which would otherwise run past `items`. A throw cannot be part
        // of a constant expression, so in these constexpr tables a list that is too long stops the
        // build.
        if (values.size() > Capacity) throw "profile list too long";  // rejected at compile time
        std::ranges::copy(values, items.begin());
    }
    // Spans `size` entries, not the full capacity, and points into this object; the list must
    // outlive every view taken from it.
    [[nodiscard]] constexpr std::span<const T> view() const { return {items.data(), size}; }
};

using Cells = InlineList<PatternCell, 16>;
using Extras = InlineList<ExtraHit, 6>;

// One row of the profile table, columns in the order of the record.
struct ProfileRow {
    // The lookup key. Row order does not matter, since rows are found by this value and not by
    // position.
    Style style;
    // Cells count eighths of a beat from the pattern start, so 8 is beat 2 and 12 is the half of
    // beat 2. The lists are written in ascending order.
    Cells bass;
    Cells kick;
    Cells snare;
    Cells cymbal;
    // Hits outside the three drum lists, each with its own kind, cell and articulation. Funk, for
    // example, adds snare hits at cells 12 and 28 with articulation 1, beside its main snare at 8
    // and 24.
    Extras extra;
    std::uint64_t length_percent;
    // Sets the range of the row's cells at 32 per bar: below 32 for one bar, below 64 for two.
    // Bebop uses cells up to 60 and therefore needs 2 here; a cell list and this number have to
    // change together.
    std::uint64_t bars;
    std::uint8_t cymbal_kind;
    std::uint8_t bass_articulation;
    std::uint8_t snare_variant;
    std::uint8_t motion;
    // The four rows that set this (Bluegrass, Classical, Orchestral and World) leave both kick and
    // snare empty.
    std::uint8_t percussion;
    // Agrees with the bass column throughout the table: it is 0 for House, Trance, Reggae and
    // Salsa, whose bass lists start after cell 0, and 1 where the list starts at cell 0. Keep the
    // two in step when editing a row.
    std::uint8_t downbeat;
};

// The styles whose profiles the strum planner builds; their rows live with it.
struct PlannerProfile {
    Style style;
    // Called anew at each lookup; this table holds the function and not a finished profile.
    CatalogStyleProfile (*build)();
};

// Holds ModernPop, the fallback for indices out of range, so such an index is also answered by a
// builder. A style moved from here to the row table has to leave this one, and both array sizes
// change with it.
constexpr std::array<PlannerProfile, 10> planner_profiles = {{
    {Style::ModernPop, catalog_profile_pop},
    {Style::PopRock, catalog_profile_pop_rock},
    {Style::SynthPop, catalog_profile_synth_pop},
    {Style::IndiePop, catalog_profile_indie_pop},
    {Style::Ballad, catalog_profile_pop_ballad},
    {Style::ContemporaryRnB, catalog_profile_contemporary_rnb},
    {Style::NeoSoul, catalog_profile_neo_soul},
    {Style::LatinPop, catalog_profile_latin_pop},
    {Style::Cinematic, catalog_profile_cinematic},
    {Style::Ambient, catalog_profile_ambient},
}};

// A step of four cells is half a beat: eight positions across the 32 cells of a four-beat bar.
constexpr Cells straight_eighths = {0, 4, 8, 12, 16, 20, 24, 28};
// A step of two cells is a quarter of a beat. The sixteen entries fill the capacity of Cells
// exactly, so a denser or longer pattern needs a larger capacity first.
constexpr Cells straight_sixteenths = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};
// The half-beat step over 64 cells, meant for rows with two pattern bars; in a one-bar row its
// second half would lie outside the pattern.
constexpr Cells two_bar_eighths = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60};

// The other built-in styles. Columns: bass, kick, snare, cymbal cells, extra hits (kind, cell,
// articulation), bass length %, pattern bars, cymbal kind, bass articulation, snare variant, bass
// motion, percussion only, downbeat bass.
// clang-format off
constexpr std::array<ProfileRow, 44> profile_rows = {{
    {Style::ClassicRock, straight_eighths, {0, 12, 16}, {8, 24}, straight_eighths, {},
     82, 1, 2, 1, 0, 0, 0, 1},
    {Style::Alternative, {0, 4, 10, 16, 24, 28}, {0, 10, 16, 28}, {8, 24}, straight_eighths, {},
     92, 1, 2, 7, 0, 4, 0, 1},
    {Style::IndieRock, {0, 8, 12, 16, 28}, {0, 16, 22}, {8, 24}, {0, 8, 16, 24}, {},
     90, 1, 5, 1, 0, 1, 0, 1},
    {Style::HardRock, {0, 4, 8, 12, 16, 18, 20, 24, 28}, {0, 4, 16, 20}, {8, 24}, straight_eighths,
     {}, 62, 1, 3, 2, 0, 1, 0, 1},
    {Style::Punk, straight_eighths, {0, 12, 20, 28}, {8, 24}, straight_eighths, {},
     64, 1, 3, 1, 0, 1, 0, 1},
    {Style::GarageRock, {0, 8, 16, 24}, {0, 8, 16, 24}, {8, 24},
     straight_eighths, {{DrumKind::Crash, 0, 0}},
     74, 1, 2, 1, 0, 0, 0, 1},
    {Style::HeavyMetal, straight_eighths, {0, 4, 12, 16, 20, 28}, {8, 24}, straight_eighths, {},
     70, 1, 5, 1, 0, 1, 0, 1},
    {Style::ThrashMetal, straight_sixteenths, straight_sixteenths, {8, 24}, straight_eighths, {},
     48, 1, 2, 2, 0, 0, 0, 1},
    {Style::GrooveMetal, {0, 3, 6, 8, 16, 19, 22, 24, 28}, {0, 3, 6, 16, 19, 22}, {16},
     straight_eighths, {}, 60, 1, 2, 2, 0, 1, 0, 1},
    {Style::AlternativeMetal, {0, 4, 8, 16, 22, 24}, {0, 6, 12, 22, 28}, {16}, {0, 8, 16, 24}, {},
     72, 1, 3, 1, 0, 2, 0, 1},
    {Style::ProgressiveMetal, {0, 6, 12, 16, 22, 28, 32, 36, 42, 48, 52, 58, 60},
     {0, 6, 12, 22, 28, 32, 42, 48, 58}, {8, 24, 40, 56}, two_bar_eighths, {},
     58, 2, 5, 2, 0, 4, 0, 1},
    {Style::TraditionalBlues, straight_eighths, {0, 16}, {8, 24}, straight_eighths, {},
     85, 1, 2, 0, 0, 1, 0, 1},
    {Style::BluesRock, {0, 4, 8, 12, 16, 20, 24, 26, 28}, {0, 12, 16, 28}, {8, 24},
     straight_eighths, {}, 76, 1, 5, 1, 0, 4, 0, 1},
    {Style::Soul, {0, 8, 14, 16, 22, 28}, {0, 14, 16}, {8, 24}, straight_eighths, {},
     88, 1, 2, 6, 4, 1, 0, 1},
    {Style::Funk, {0, 6, 10, 14, 16, 22, 26, 30}, {0, 6, 14, 20}, {8, 24}, straight_sixteenths,
     {{DrumKind::Snare, 12, 1}, {DrumKind::Snare, 28, 1}}, 52, 1, 2, 0, 0, 2, 0, 1},
    {Style::Motown, {0, 6, 8, 12, 16, 22, 24, 28}, {0, 8, 16, 24}, {8, 24}, straight_eighths,
     {{DrumKind::Snare, 30, 1}}, 72, 1, 2, 2, 0, 4, 0, 1},
    {Style::Swing, {0, 8, 16, 24}, {0, 16}, {}, {0, 8, 12, 16, 24, 28},
     {{DrumKind::PedalHiHat, 8, 0}, {DrumKind::PedalHiHat, 24, 0}},
     94, 1, 5, 0, 0, 3, 0, 1},
    {Style::Bebop, {0, 8, 16, 24, 32, 40, 48, 56, 60}, {0, 32}, {20, 44},
     {0, 8, 12, 16, 24, 28, 32, 40, 44, 48, 56, 60},
     {{DrumKind::PedalHiHat, 8, 0}, {DrumKind::PedalHiHat, 24, 0}, {DrumKind::PedalHiHat, 40, 0},
      {DrumKind::PedalHiHat, 56, 0}}, 92, 2, 5, 0, 0, 3, 0, 1},
    {Style::CoolJazz, {0, 16}, {0}, {28}, {0, 8, 16, 24}, {{DrumKind::PedalHiHat, 8, 0},
                                                           {DrumKind::PedalHiHat, 24, 0}},
     97, 1, 5, 6, 4, 1, 0, 1},
    {Style::JazzFusion, {0, 6, 12, 16, 22, 28}, {0, 6, 16, 22}, {8, 24}, straight_sixteenths, {},
     66, 1, 5, 0, 0, 4, 0, 1},
    {Style::SmoothJazz, {0, 10, 16, 24, 28}, {0, 16, 22}, {8, 24}, straight_eighths, {},
     92, 1, 2, 6, 4, 4, 0, 1},
    {Style::LatinJazz, {0, 12, 24, 28, 32, 44, 56, 60}, {0, 12, 16, 28, 32, 44, 48, 60},
     {0, 12, 24, 40, 48}, two_bar_eighths, {{DrumKind::PedalHiHat, 8, 0},
                                            {DrumKind::PedalHiHat, 24, 0},
                                                {DrumKind::PedalHiHat, 40, 0},
                                                    {DrumKind::PedalHiHat, 56, 0}},
     80, 2, 5, 0, 4, 5, 0, 1},
    {Style::BoomBap, {0, 10, 16, 28}, {0, 6, 18, 28}, {8, 24}, straight_eighths, {},
     76, 1, 2, 2, 0, 1, 0, 1},
    {Style::Trap, {0, 14, 16, 27}, {0, 14, 22, 27}, {16}, straight_eighths,
     {{DrumKind::ClosedHiHat, 25, 0}, {DrumKind::ClosedHiHat, 26, 0},
      {DrumKind::ClosedHiHat, 27, 0}, {DrumKind::ClosedHiHat, 29, 0},
          {DrumKind::ClosedHiHat, 30, 0}, {DrumKind::ClosedHiHat, 31, 0}},
     98, 1, 2, 7, 0, 0, 0, 1},
    {Style::ModernHipHop, {0, 12, 20, 28}, {0, 12, 20, 28}, {16}, {0, 4, 8, 12, 16, 20, 24, 28, 30},
     {}, 95, 1, 2, 7, 0, 2, 0, 1},
    {Style::House, {4, 12, 20, 28}, {0, 8, 16, 24}, {8, 24}, {4, 12, 20, 28}, {},
     80, 1, 3, 0, 0, 2, 0, 0},
    {Style::Techno, {0, 6, 12, 16, 22, 28}, {0, 8, 16, 24}, {24}, straight_sixteenths,
     {{DrumKind::OpenHiHat, 4, 0}, {DrumKind::OpenHiHat, 20, 0}}, 46, 1, 2, 2, 0, 0, 0, 1},
    {Style::Trance, {2, 4, 6, 10, 12, 14, 18, 20, 22, 26, 28, 30}, {0, 8, 16, 24}, {8, 24},
     straight_eighths, {{DrumKind::OpenHiHat, 4, 0}, {DrumKind::OpenHiHat, 12, 0},
                        {DrumKind::OpenHiHat, 20, 0}, {DrumKind::OpenHiHat, 28, 0}},
                            48, 1, 2, 2, 0, 2, 0, 0},
    {Style::DrumAndBass, {0, 6, 14, 18, 24, 30}, {0, 11, 16, 22, 28}, {8, 24}, straight_sixteenths,
     {{DrumKind::Snare, 6, 1}, {DrumKind::Snare, 18, 1}, {DrumKind::Snare, 26, 1}},
         90, 1, 2, 7, 0, 0, 0, 1},
    {Style::Downtempo, {0, 16, 28}, {0, 22}, {16}, straight_eighths, {},
     96, 1, 2, 6, 4, 1, 0, 1},
    {Style::Synthwave, straight_eighths, {0, 16}, {8, 24}, straight_sixteenths, {},
     70, 1, 2, 2, 0, 2, 0, 1},
    {Style::Folk, {0, 16}, {0, 16}, {8}, {0, 8, 16, 24}, {},
     90, 1, 2, 0, 4, 1, 0, 1},
    {Style::Country, {0, 16, 28}, {0, 16}, {8, 24}, straight_eighths,
     {{DrumKind::Snare, 4, 1}, {DrumKind::Snare, 12, 1}, {DrumKind::Snare, 20, 1},
      {DrumKind::Snare, 28, 1}}, 80, 1, 2, 1, 0, 1, 0, 1},
    {Style::Bluegrass, {0, 16}, {}, {}, {8, 24}, {},
     74, 1, 4, 2, 0, 1, 1, 1},
    {Style::Americana, {0, 8, 16, 24}, {0, 16}, {24}, {4, 12, 20, 28}, {},
     92, 1, 2, 6, 4, 4, 0, 1},
    {Style::FolkRock, {0, 8, 12, 16, 24, 28}, {0, 12, 16}, {8, 24},
     straight_eighths, {{DrumKind::OpenHiHat, 28, 0}},
     82, 1, 2, 1, 0, 1, 0, 1},
    {Style::Reggae, {4, 12, 16, 20, 28}, {16}, {16}, {4, 12, 20, 28}, {},
     72, 1, 2, 2, 4, 1, 0, 0},
    {Style::Ska, {0, 8, 16, 24}, {0, 8, 16, 24}, {8, 24}, {4, 12, 20, 28}, {},
     76, 1, 3, 1, 0, 1, 0, 1},
    {Style::BossaNova, {0, 12, 16, 28, 32, 44, 48, 60}, {0, 12, 16, 28, 32, 44, 48, 60},
     {0, 12, 24, 40, 56}, two_bar_eighths, {}, 83, 2, 2, 0, 4, 1, 0, 1},
    {Style::Samba, {0, 6, 8, 14, 16, 22, 24, 30}, {0, 6, 8, 14, 16, 22, 24, 30}, {0, 6, 12, 20, 26},
     straight_sixteenths, {{DrumKind::LowTom, 8, 0}, {DrumKind::LowTom, 24, 0}},
         70, 1, 2, 0, 4, 1, 0, 1},
    {Style::Salsa, {12, 24, 44, 56}, {0, 16, 32, 48}, {0, 12, 24, 40, 48}, two_bar_eighths,
     {{DrumKind::Ride, 4, 5}, {DrumKind::Ride, 20, 5}, {DrumKind::Ride, 36, 5},
      {DrumKind::Ride, 52, 5}}, 94, 2, 5, 0, 4, 5, 0, 0},
    {Style::Classical, {0, 8, 16, 24}, {}, {}, {}, {{DrumKind::LowTom, 24, 0}},
     98, 1, 2, 6, 0, 4, 1, 1},
    {Style::Orchestral, {0, 16}, {}, {}, {}, {{DrumKind::LowTom, 0, 2}, {DrumKind::Crash, 16, 0}},
     98, 1, 2, 7, 0, 0, 1, 1},
    {Style::World, {0, 12, 24}, {}, {}, {},
     {{DrumKind::LowTom, 0, 2}, {DrumKind::HighTom, 6, 0}, {DrumKind::MidTom, 12, 0},
      {DrumKind::HighTom, 20, 0}, {DrumKind::LowTom, 24, 0}, {DrumKind::MidTom, 28, 0}},
     84, 1, 2, 0, 0, 1, 1, 1},
}};
// clang-format on

// Each built-in style has exactly one source of its profile: the planner's or a row here.
constexpr bool every_style_has_one_profile() {
    // One counter per enum value. A style value outside the range would index past the array,
    // which constant evaluation rejects.
    std::array<int, builtin_style_count> sources{};
    for (const auto& entry : planner_profiles) ++sources[static_cast<std::size_t>(entry.style)];
    // An array size larger than the number of written rows also shows up here: the spare rows are
    // value-initialised, carry style value 0 and count as further sources of that style.
    for (const auto& row : profile_rows) ++sources[static_cast<std::size_t>(row.style)];
    // A count of 0 means a style without a profile, and 2 or more a style listed twice, whether
    // within one table or across both.
    return std::ranges::all_of(sources, [](int count) { return count == 1; });
}
// With 10 planner entries and 44 rows this holds only while builtin_style_count is 54. A new style
// stops the build until it gets an entry in one of the tables.
static_assert(every_style_has_one_profile());

// The row must have static storage, as the elements of profile_rows do: the views taken below
// refer to its arrays, and a row copied to a local variable would leave them dangling after the
// return.
CatalogStyleProfile profile_of_row(const ProfileRow& row) {
    // Fields are matched by name because several neighbouring columns share the type std::uint8_t,
    // where a swap would compile unnoticed. The table rows themselves are positional and lack that
    // protection.
    return CatalogStyleProfile{
        .bass_cells = row.bass.view(),
        .kick_cells = row.kick.view(),
        .snare_cells = row.snare.view(),
        .cymbal_cells = row.cymbal.view(),
        .extra_hits = row.extra.view(),
        .bass_length_percent = row.length_percent,
        .pattern_bars = row.bars,
        .cymbal_kind = row.cymbal_kind,
        .bass_articulation = row.bass_articulation,
        .snare_variant = row.snare_variant,
        .bass_motion = row.motion,
        .percussion_only = row.percussion,
        .downbeat_bass = row.downbeat,
    };
}

}  // namespace

CatalogStyleProfile catalog_style_profile(std::uint8_t style) {
    // The range check comes before the cast, so the searches below see just listed styles; index
    // 255, for example, becomes ModernPop.
    const auto builtin = style < builtin_style_count ? static_cast<Style>(style) : Style::ModernPop;
    // The search compares the `style` member through a projection and reaches the end for any
    // style that has its row in the other table.
    if (const auto planner = std::ranges::find(planner_profiles, builtin, &PlannerProfile::style);
        planner != planner_profiles.end()) {
        return planner->build();
    }
    // Reached only when no planner entry matched, which by the compile-time count means that the
    // style has a row here; hence no test against the end.
    const auto row = std::ranges::find(profile_rows, builtin, &ProfileRow::style);
    return profile_of_row(*row);  // every style has a profile (checked at compile time)
}

}  // namespace tarvel::arranger
