/*
 * Pins the style catalogue value by value and exercises the edges of the off-grid neighbour test.
 * The expected rows are written out again here instead of being read from the production tables,
 * so a changed cell or scalar fails until both places agree. A separate test shows that profile
 * equality looks at list contents and at scalars, not at where the lists are stored. Both
 * table-driven tests name the running case in a trace, so a failure points to its row.
 */
#include "arranger-core/strum/catalog/style_profiles.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tarvel::arranger {
namespace {

using Cells = std::vector<PatternCell>;

// Copies the view into a vector, since std::span has no equality operator for the assertions to
// use.
Cells cells(std::span<const PatternCell> list) { return Cells(list.begin(), list.end()); }

struct ProfileCase {
    std::string_view name;
    // A plain function pointer, so that each row builds its profile inside the loop, under its own
    // trace.
    CatalogStyleProfile (*make)();
    Cells bass;
    Cells kick;
    Cells snare;
    Cells cymbal;
    std::vector<ExtraHit> extra;
    // From here the order follows the assertions below. The bar count and downbeat flag have no
    // column because all ten styles share the value 1.
    std::uint64_t length_percent;
    std::uint8_t cymbal_kind;
    std::uint8_t bass_articulation;
    std::uint8_t snare_variant;
    std::uint8_t bass_motion;
    std::uint8_t percussion_only;
};

const Cells even_sixteenths = {0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30};
const Cells off_eighths_and_beats = {0, 4, 8, 12, 16, 20, 24, 28};

TEST(CatalogProfiles, RowsMatchTheCatalogueTable) {
    // clang-format off
    const ProfileCase cases[] = {
        {"pop", catalog_profile_pop, {0, 6, 12, 16, 24, 28}, {0, 12, 16, 22}, {8, 24},
         off_eighths_and_beats, {}, 80, 2, 0, 0, 0, 0},
        {"pop-rock", catalog_profile_pop_rock, off_eighths_and_beats, {0, 14, 16, 20}, {8, 24},
         off_eighths_and_beats, {}, 75, 2, 1, 0, 1, 0},
        {"synth-pop", catalog_profile_synth_pop, {0, 4, 12, 16, 20, 28}, {0, 8, 16, 24}, {8, 24},
         {4, 12, 20, 28}, {}, 80, 3, 0, 0, 2, 0},
        {"indie-pop", catalog_profile_indie_pop, {0, 8, 14, 16, 24}, {0, 16, 28}, {8, 24},
         {0, 8, 16, 24}, {{DrumKind::OpenHiHat, 28, 0}}, 80, 2, 0, 0, 4, 0},
        {"pop-ballad", catalog_profile_pop_ballad, {0, 16}, {0, 16}, {8, 24}, {0, 8, 16, 24}, {},
         96, 2, 6, 4, 1, 0},
        {"contemporary-rnb", catalog_profile_contemporary_rnb, {0, 6, 14, 16, 26}, {0, 14, 22},
         {8, 24}, even_sixteenths, {}, 88, 2, 6, 4, 4, 0},
        {"neo-soul", catalog_profile_neo_soul, {0, 10, 14, 20, 28}, {0, 10, 22, 28}, {8, 26},
         {0, 6, 8, 14, 16, 22, 24, 30}, {}, 92, 2, 0, 4, 4, 0},
        {"latin-pop", catalog_profile_latin_pop, {0, 6, 12, 16, 22, 28}, {0, 12, 16, 28},
         {8, 20, 24}, off_eighths_and_beats, {}, 78, 2, 0, 4, 2, 0},
        {"cinematic", catalog_profile_cinematic, {0, 6, 12, 16, 22, 28}, {0, 16}, {}, {},
         {{DrumKind::LowTom, 6, 0}, {DrumKind::MidTom, 12, 0}, {DrumKind::LowTom, 22, 0},
          {DrumKind::HighTom, 28, 0}}, 60, 2, 2, 0, 0, 1},
        {"ambient", catalog_profile_ambient, {0}, {}, {}, {}, {{DrumKind::Crash, 0, 1}},
         100, 2, 7, 0, 0, 1},
    };
    // clang-format on
    for (const ProfileCase& c : cases) {
        SCOPED_TRACE(c.name);
        const CatalogStyleProfile profile = c.make();
        EXPECT_EQ(cells(profile.bass_cells), c.bass);
        EXPECT_EQ(cells(profile.kick_cells), c.kick);
        EXPECT_EQ(cells(profile.snare_cells), c.snare);
        EXPECT_EQ(cells(profile.cymbal_cells), c.cymbal);
        // Extra hits are compared in order and with all that ExtraHit equality covers, so
        // reordering the toms of the cinematic row would fail.
        EXPECT_EQ(std::vector<ExtraHit>(profile.extra_hits.begin(), profile.extra_hits.end()), c.extra);
        EXPECT_EQ(profile.bass_length_percent, c.length_percent);
        // A style with a longer pattern would need its own column here in place of the shared
        // constant.
        EXPECT_EQ(profile.pattern_bars, 1u);
        EXPECT_EQ(profile.cymbal_kind, c.cymbal_kind);
        EXPECT_EQ(profile.bass_articulation, c.bass_articulation);
        EXPECT_EQ(profile.snare_variant, c.snare_variant);
        EXPECT_EQ(profile.bass_motion, c.bass_motion);
        EXPECT_EQ(profile.percussion_only, c.percussion_only);
        EXPECT_EQ(profile.downbeat_bass, 1);
    }
}

TEST(CatalogProfiles, EqualityComparesValuesNotTables) {
    EXPECT_EQ(catalog_profile_pop(), catalog_profile_pop());
    // latin-pop and pop share the bass cells but not the kick cells.
    EXPECT_NE(catalog_profile_pop(), catalog_profile_latin_pop());
    CatalogStyleProfile copy = catalog_profile_pop();
    // The vector holds the same cells at another address. It must live as long as copy is
    // compared, because the profile only views it.
    const Cells bass_copy = cells(copy.bass_cells);
    copy.bass_cells = bass_copy;
    // Passes only if equality walks the elements; comparing data pointers would report a
    // difference.
    EXPECT_EQ(copy, catalog_profile_pop());
    // Changing one scalar from 1 to 0 must be enough to make the profiles unequal, even with equal
    // lists.
    copy.downbeat_bass = 0;
    EXPECT_NE(copy, catalog_profile_pop());
}

struct NeighbourCase {
    std::string_view name;
    // Written as period, then optional offset.
    NeighbourGrid grid;
    std::uint64_t reference_tick;
    // Written as tick, then kind.
    NeighbourEvent event;
    bool used;
    bool expected;
};

// Each rejected row breaks just one condition, so a failure shows which check has gone wrong. For
// instance, tick 109 is off the grid with phase 13 and fails only because 9 exceeds 32 / 4, while
// tick 96 beside reference 97 is close enough and fails only for lying on a line.
TEST(NearOffgridNeighbour, FiltersKindUseGridAndDistance) {
    // Any value would do as long as it differs from the 2 used in the other-kind row.
    constexpr std::uint8_t snare = 1;
    const NeighbourCase cases[] = {
        {"off grid, 8 of 32 ticks away", {32, std::nullopt}, 100, {108, snare}, false, true},
        {"off grid, 9 of 32 ticks away", {32, std::nullopt}, 100, {109, snare}, false, false},
        {"before the reference", {32, std::nullopt}, 100, {92, snare}, false, true},
        {"on a grid line next to the reference", {32, std::nullopt}, 97, {96, snare}, false, false},
        {"on the grid line at the reference", {32, std::nullopt}, 96, {96, snare}, false, false},
        {"other kind", {32, std::nullopt}, 100, {101, 2}, false, false},
        {"already used", {32, std::nullopt}, 100, {101, snare}, true, false},
        {"offset moves the grid lines", {32, 4}, 100, {100, snare}, false, false},
        {"offset makes tick 96 off grid", {32, 4}, 96, {96, snare}, false, true},
        {"period 0: only the reference tick", {0, std::nullopt}, 50, {50, snare}, false, true},
        {"period 0: one tick away", {0, std::nullopt}, 50, {51, snare}, false, false},
        {"period 0: tick at the offset is on grid", {0, 50}, 50, {50, snare}, false, false},
        // The lines extend below the offset: 10 = 40 - 30 lies on a line of period 30.
        {"before the offset, on a line", {30, 40}, 12, {10, snare}, false, false},
        {"before the offset, off the lines", {30, 40}, 12, {11, snare}, false, true},
    };
    for (const NeighbourCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The wanted kind stays fixed; the rows vary the event's kind instead.
        EXPECT_EQ(is_near_offgrid_neighbour(snare, c.grid, c.reference_tick, c.event, c.used), c.expected);
    }
}

}  // namespace
}  // namespace tarvel::arranger
