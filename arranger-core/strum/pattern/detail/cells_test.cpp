/*
 * Finds a seed that draws a wanted selector row and compares single cells, then checks the general
 * rules over ranges of seeds and bars. The helpers recompute the row themselves, because
 * strum_pattern_cells returns the cells without it.
 */
#include "arranger-core/strum/pattern/detail/cells.hpp"

#include <gtest/gtest.h>

#include "arranger-core/strum/catalog/roles/style_picking.hpp"
#include "arranger-core/strum/common/detail/planner_draw.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {
namespace {

// Mirrors the draw in strum_pattern_cells; if one changed alone, seed_with_row would return seeds
// for the wrong row.
std::size_t row_of(std::uint64_t seed, std::uint64_t bar) {
    const double u = planner_draw(seed ^ 0x242920A9A2A3AAA8ull ^ ((bar / 4) * planner_golden_gamma));
    return std::min<std::size_t>(static_cast<std::size_t>(8.0 * u), 7);
}

// The search has no upper limit, so row must be 0..=7: row_of never gives more, and a larger value
// would loop forever.
std::uint64_t seed_with_row(std::size_t row) {
    for (std::uint64_t seed = 0;; ++seed) {
        if (row_of(seed, 0) == row) return seed;
    }
}

TEST(StrumPatternCells, FamilyEightRowZeroOpensWithItsOneAnchor) {
    // Row 0 plays pattern 0 in both halves, here a lone downstroke, so the strokes land on 0 and
    // 4.
    const auto cells = strum_pattern_cells(8, seed_with_row(0), 0);
    ASSERT_EQ(cells.size(), 2u);
    EXPECT_EQ(cells[0], (PatternCell{0, 0, 1, 1, 0}));
    EXPECT_EQ(cells[1], (PatternCell{0, 0, 0, 0, 4}));
}

TEST(StrumPatternCells, FamilyThreePatternTwoInTheFirstHalf) {
    // Row 5 plays pattern 2 in the first half of bar 0.
    const auto cells = strum_pattern_cells(3, seed_with_row(5), 0);
    // The first half gives three strokes; the second plays pattern 0 and adds two that are not
    // compared.
    ASSERT_GE(cells.size(), 3u);
    EXPECT_EQ(cells[0], (PatternCell{1, 0, 1, 1, 1}));
    EXPECT_EQ(cells[1], (PatternCell{0, 1, 0, 0, 2}));
    EXPECT_EQ(cells[2], (PatternCell{1, 1, 0, 0, 3}));
}

TEST(StrumPatternCells, ReggaeNeverStrikesOnTheBeat) {
    for (std::uint64_t seed = 0; seed < 64; ++seed) {
        // Eight bars span two groups, so each seed is tried with two row draws.
        for (std::uint64_t bar = 0; bar < 8; ++bar) {
            for (const PatternCell& cell : strum_pattern_cells(6, seed, bar)) {
                EXPECT_EQ(cell.position % 2, 1);
                // Checks both directions: strokes on 1 and 5 are required, and those on 3 and 7
                // are not.
                EXPECT_EQ(cell.required, cell.position == 1 || cell.position == 5);
                if (cell.required) {
                    EXPECT_EQ(cell.accent, 1);
                }
            }
        }
    }
}

TEST(StrumPatternCells, FourBarGroupsShareOneRowAndRepeat) {
    for (std::uint64_t seed = 0; seed < 32; ++seed) {
        EXPECT_EQ(row_of(seed, 0), row_of(seed, 3));
        EXPECT_EQ(strum_pattern_cells(0, seed, 5), strum_pattern_cells(0, seed, 5));
    }
    // Some seed draws a fresh row for bars 4 to 7.
    bool fresh = false;
    for (std::uint64_t seed = 0; seed < 32 && !fresh; ++seed) fresh = row_of(seed, 0) != row_of(seed, 4);
    EXPECT_TRUE(fresh);
}

TEST(StrumPatternCells, LegacyFamiliesNeverReachTheCatalogueVocabulary) {
    // The planning entry stores the family of the style admission, always 0..=8.
    for (const StyleManifest& manifest : builtin_style_manifests()) {
        const auto admitted = admit_planner_style(manifest);
        // Styles without an admission have no family to test.
        if (!admitted) continue;
        EXPECT_LE(admitted->family, 8);
        EXPECT_NO_THROW((void)strum_pattern_cells(admitted->family, 1, 0));
    }
    // 9 is the first value past the tables, so this pins the exact limit.
    EXPECT_THROW((void)strum_pattern_cells(9, 1, 0), base::InvariantFailure);
}

}  // namespace
}  // namespace tarvel::arranger
