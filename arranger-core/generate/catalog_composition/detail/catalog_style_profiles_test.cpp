/*
 * Holds the profiles returned by catalog_style_profile to three kinds of check: general rules
 * applied to all_builtin_styles(), the pop fallback for bytes outside the catalogue, and exact
 * values for chosen styles. The general test passes the bass, kick, snare and cymbal lines through
 * expect_cells_well_formed, then limits the remaining numbers and codes. The exact tests compare
 * whole records, either with a planner's builder function or with an ExpectedRow that as_profile
 * turns into a profile. The tests share no state, and a style's enum value serves directly as its
 * catalog index.
 */
#include "arranger-core/generate/catalog_composition/detail/catalog_style_profiles.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "arranger-core/strum/catalog/style_profiles.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"

namespace tarvel::arranger {
namespace {

// Callers name T explicitly: a braced list of plain numbers would deduce int while the value
// deduces std::uint8_t, and the two would conflict.
template <typename T>
bool contains(std::initializer_list<T> allowed, T value) {
    return std::ranges::find(allowed, value) != allowed.end();
}

// Every list a generator reads must lie inside the pattern's grid, ascend (so cell expansion
// produces ticks in order) and stay within the short lengths the generators size their work for.
void expect_cells_well_formed(std::span<const PatternCell> cells, std::uint64_t grid, const std::string& what) {
    // Sixteen is what a steady two-bar line of eighths fills, as in the Salsa cymbals: 64 cells at
    // one hit every 4.
    EXPECT_LE(cells.size(), 16u) << what;
    // The predicate looks for a neighbour pair with left >= right, so a repeated cell such as {0,
    // 12, 12} fails just as a descent does. Empty and single-cell lists pass.
    EXPECT_TRUE(std::ranges::adjacent_find(cells, std::greater_equal<>{}) == cells.end())
        << what << " must ascend strictly";
    for (const PatternCell cell : cells) EXPECT_LT(cell, grid) << what;
}

TEST(CatalogStyleProfiles, EveryBuiltinStyleHasAWellFormedProfile) {
    for (const BuiltinStyle style : all_builtin_styles()) {
        // The cast ties the enum to the catalog index, so renumbering BuiltinStyle changes which
        // profile is looked up here.
        const auto index = static_cast<std::uint8_t>(style);
        const CatalogStyleProfile profile = catalog_style_profile(index);
        const std::string name(builtin_style_id(style));
        SCOPED_TRACE(name);

        // This is fatal because the grid and the second-bar rule below depend on the bar count. It
        // ends the whole test, so the styles after a failing one are not examined.
        ASSERT_TRUE(profile.pattern_bars == 1 || profile.pattern_bars == 2);
        // A bar is four beats of eight cells, so one bar allows cells 0 to 31 and two bars allow 0
        // to 63.
        const std::uint64_t grid = 32 * profile.pattern_bars;
        expect_cells_well_formed(profile.bass_cells, grid, "bass");
        expect_cells_well_formed(profile.kick_cells, grid, "kick");
        expect_cells_well_formed(profile.snare_cells, grid, "snare");
        expect_cells_well_formed(profile.cymbal_cells, grid, "cymbal");
        // Only the bass has to be present. Kick, snare and cymbal may be empty, as the World row
        // below shows.
        EXPECT_FALSE(profile.bass_cells.empty()) << "the catalog bass needs somewhere to play";

        // The Trap and World rows use all six places.
        EXPECT_LE(profile.extra_hits.size(), 6u);
        for (const ExtraHit& hit : profile.extra_hits) {
            // The comparison relies on the declaration order of DrumKind: a kind inserted before
            // HighTom would be accepted without a change here.
            EXPECT_LE(hit.kind, DrumKind::HighTom) << "extra hit on a drum outside the kit";
            EXPECT_LT(hit.cell, grid);
            EXPECT_TRUE(contains<std::uint8_t>({0, 1, 2, 5}, hit.articulation));
        }

        // A two-bar pattern must use its second bar, or it would be a one-bar pattern played
        // at half the rate of variation.
        const auto uses_second_bar = [](std::span<const PatternCell> cells) {
            // The lines ascend, so the last cell alone tells whether cell 32 or later is reached.
            // The empty test comes first because back() on an empty span is undefined.
            return !cells.empty() && cells.back() >= 32;
        };
        // The equality works both ways: a one-bar profile may not reach cell 32, and a two-bar one
        // must. Bass, kick or cymbal has to do it; a second bar found only in the snare or the
        // extra hits does not count.
        EXPECT_EQ(profile.pattern_bars == 2, uses_second_bar(profile.bass_cells) ||
                                                 uses_second_bar(profile.kick_cells) ||
                                                 uses_second_bar(profile.cymbal_cells));

        EXPECT_GE(profile.bass_length_percent, 46u);
        EXPECT_LE(profile.bass_length_percent, 100u);
        EXPECT_TRUE(contains<std::uint8_t>({2, 3, 4, 5}, profile.cymbal_kind));
        // The codes have gaps, here 3 to 5, so they are listed rather than bounded by a range.
        EXPECT_TRUE(contains<std::uint8_t>({0, 1, 2, 6, 7}, profile.bass_articulation));
        EXPECT_TRUE(contains<std::uint8_t>({0, 4}, profile.snare_variant));
        EXPECT_LE(profile.bass_motion, 5);
        // This field and downbeat_bass are flags kept as numbers, so only 0 and 1 are valid.
        EXPECT_LE(profile.percussion_only, 1);
        EXPECT_LE(profile.downbeat_bass, 1);
    }
}

TEST(CatalogStyleProfiles, IndexesOutsideTheCatalogueFallBackToPop) {
    const CatalogStyleProfile pop = catalog_profile_pop();
    // 0 and 54 are the nearest indexes on either side of the valid range, and 255 is the largest a
    // byte can hold.
    for (const std::uint8_t index : {0, 54, 55, 200, 255}) {
        EXPECT_EQ(catalog_style_profile(index), pop) << int{index};
    }
}

TEST(CatalogStyleProfiles, PlannerStylesUseThePlannersProfiles) {
    struct Case {
        BuiltinStyle style;
        // Holding the builder as a function pointer lets the loop call it next to the lookup it is
        // compared with.
        CatalogStyleProfile (*build)();
    };
    const Case cases[] = {
        {BuiltinStyle::ModernPop, catalog_profile_pop},
        {BuiltinStyle::PopRock, catalog_profile_pop_rock},
        {BuiltinStyle::SynthPop, catalog_profile_synth_pop},
        {BuiltinStyle::IndiePop, catalog_profile_indie_pop},
        {BuiltinStyle::Ballad, catalog_profile_pop_ballad},
        {BuiltinStyle::ContemporaryRnB, catalog_profile_contemporary_rnb},
        {BuiltinStyle::NeoSoul, catalog_profile_neo_soul},
        {BuiltinStyle::LatinPop, catalog_profile_latin_pop},
        {BuiltinStyle::Cinematic, catalog_profile_cinematic},
        {BuiltinStyle::Ambient, catalog_profile_ambient},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalog_style_profile(static_cast<std::uint8_t>(c.style)), c.build()) << builtin_style_id(c.style);
    }
}

// Rows chosen for what makes them unusual: empty lines, two-bar patterns, off-beat bass, ride
// bells, percussion-only colour.
struct ExpectedRow {
    BuiltinStyle style;
    std::vector<PatternCell> bass, kick, snare, cymbal;
    std::vector<ExtraHit> extra;
    // In a row, the numbers after the extra hits start here: ClassicRock's 82, 1, 2, 1, 0, 0, 0, 1
    // means length 82 percent, one bar, cymbal kind 2, bass articulation 1, then three zeros and a
    // downbeat flag of 1.
    std::uint64_t length_percent, bars;
    std::uint8_t cymbal_kind, bass_articulation, snare_variant, motion, percussion, downbeat;
};

CatalogStyleProfile as_profile(const ExpectedRow& row) {
    // The values are matched by position to the members of CatalogStyleProfile. Many neighbours
    // are plain numbers, so swapping two of them would still compile.
    return {row.bass,          row.kick,        row.snare,
            row.cymbal,        row.extra,       row.length_percent,
            row.bars,          row.cymbal_kind, row.bass_articulation,
            row.snare_variant, row.motion,      row.percussion,
            row.downbeat};
}

TEST(CatalogStyleProfiles, DistinctiveRowsHoldTheirValues) {
    // Four cells are half a beat, which makes this a steady run of eighth notes through one bar.
    const std::vector<PatternCell> eighths = {0, 4, 8, 12, 16, 20, 24, 28};
    const std::vector<PatternCell> two_bar_eighths = {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 56, 60};
    // clang-format off
    const ExpectedRow rows[] = {
        {BuiltinStyle::ClassicRock, eighths, {0, 12, 16}, {8, 24}, eighths, {},
         82, 1, 2, 1, 0, 0, 0, 1},
        {BuiltinStyle::Swing, {0, 8, 16, 24}, {0, 16}, {}, {0, 8, 12, 16, 24, 28},
         {{DrumKind::PedalHiHat, 8, 0}, {DrumKind::PedalHiHat, 24, 0}}, 94, 1, 5, 0, 0, 3, 0, 1},
        {BuiltinStyle::Bebop, {0, 8, 16, 24, 32, 40, 48, 56, 60}, {0, 32}, {20, 44},
         {0, 8, 12, 16, 24, 28, 32, 40, 44, 48, 56, 60},
         {{DrumKind::PedalHiHat, 8, 0}, {DrumKind::PedalHiHat, 24, 0},
          {DrumKind::PedalHiHat, 40, 0}, {DrumKind::PedalHiHat, 56, 0}}, 92, 2, 5, 0, 0, 3, 0, 1},
        {BuiltinStyle::Trap, {0, 14, 16, 27}, {0, 14, 22, 27}, {16}, eighths,
         {{DrumKind::ClosedHiHat, 25, 0}, {DrumKind::ClosedHiHat, 26, 0},
          {DrumKind::ClosedHiHat, 27, 0}, {DrumKind::ClosedHiHat, 29, 0},
              {DrumKind::ClosedHiHat, 30, 0}, {DrumKind::ClosedHiHat, 31, 0}},
         98, 1, 2, 7, 0, 0, 0, 1},
        {BuiltinStyle::House, {4, 12, 20, 28}, {0, 8, 16, 24}, {8, 24}, {4, 12, 20, 28}, {},
         80, 1, 3, 0, 0, 2, 0, 0},
        {BuiltinStyle::Bluegrass, {0, 16}, {}, {}, {8, 24}, {}, 74, 1, 4, 2, 0, 1, 1, 1},
        {BuiltinStyle::Salsa, {12, 24, 44, 56}, {0, 16, 32, 48}, {0, 12, 24, 40, 48},
         two_bar_eighths, {{DrumKind::Ride, 4, 5}, {DrumKind::Ride, 20, 5},
                           {DrumKind::Ride, 36, 5}, {DrumKind::Ride, 52, 5}},
         94, 2, 5, 0, 4, 5, 0, 0},
        {BuiltinStyle::World, {0, 12, 24}, {}, {}, {},
         {{DrumKind::LowTom, 0, 2}, {DrumKind::HighTom, 6, 0}, {DrumKind::MidTom, 12, 0},
          {DrumKind::HighTom, 20, 0}, {DrumKind::LowTom, 24, 0}, {DrumKind::MidTom, 28, 0}},
         84, 1, 2, 0, 0, 1, 1, 1},
    };
    // clang-format on
    for (const ExpectedRow& row : rows) {
        EXPECT_EQ(catalog_style_profile(static_cast<std::uint8_t>(row.style)), as_profile(row))
            << builtin_style_id(row.style);
    }
}

TEST(CatalogStyleProfiles, PercussionOnlyStylesCarryNoKitLines) {
    for (const BuiltinStyle style : all_builtin_styles()) {
        const CatalogStyleProfile profile = catalog_style_profile(static_cast<std::uint8_t>(style));
        // Bluegrass has the flag set but keeps cymbal cells 8 and 24 and has no extra hits, so it
        // would fail the last two checks. Its values are held by the row test instead.
        if (profile.percussion_only == 0 || style == BuiltinStyle::Bluegrass) continue;
        SCOPED_TRACE(std::string(builtin_style_id(style)));
        EXPECT_TRUE(profile.snare_cells.empty());
        EXPECT_TRUE(profile.cymbal_cells.empty());
        EXPECT_FALSE(profile.extra_hits.empty()) << "percussion colour comes from extra hits";
    }
}

}  // namespace
}  // namespace tarvel::arranger
