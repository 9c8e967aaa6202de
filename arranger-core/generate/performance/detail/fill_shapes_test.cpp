/*
 * Checks the drum program lookups and the three ways of building a fill. Fixed shapes are compared
 * with strokes written out by hand, in the order factor, drum, accent, ghost. Where a shape
 * depends on a draw, the test repeats the hash call with the same seed, boundary and tag and
 * expects the matching shape. Those tests also collect the outcomes they met, so that a run which
 * reached only some of the variants fails.
 */
#include "arranger-core/generate/performance/detail/fill_shapes.hpp"

#include <gtest/gtest.h>

#include <set>

#include "arranger-core/generate/performance/detail/drum_program.hpp"
#include "arranger-core/generate/shared/unit_hash.hpp"

namespace tarvel::arranger {
namespace {

using K = DrumKind;

// Programs 0 to 9 must each have a row carrying their own number, and 10 is the first value
// without one.
TEST(DrumProgram, RowsAndShapingDefaults) {
    for (std::uint8_t program = 0; program < 10; ++program) {
        // Asserted rather than expected, because the next line dereferences the optional and must
        // not run when it is empty.
        ASSERT_TRUE(find_drum_program(program).has_value());
        EXPECT_EQ(find_drum_program(program)->program, program);
    }
    EXPECT_EQ(find_drum_program(3)->id, "jazz_ride_swing");
    EXPECT_EQ(find_drum_program(5)->display_name, "Pop Four-on-the-Floor");
    EXPECT_FALSE(find_drum_program(10).has_value());
    struct Case {
        std::uint8_t program;
        float depth;
        float contrast;
        float share;
    };
    // Program 0 has a row but no shaping entry, so it checks the default branch below the range.
    // Program 9 reads the last shaping at index 8, while 10 and 255 check the fallbacks for both
    // the shaping and the fill share.
    const Case cases[] = {
        {0, 0.16f, 0.20f, 0.76f}, {2, 0.18f, 0.32f, 0.88f},  {4, 0.16f, 0.22f, 1.05f},
        {9, 0.10f, 0.20f, 0.84f}, {10, 0.16f, 0.20f, 0.76f}, {255, 0.16f, 0.20f, 0.76f},
    };
    for (const Case& c : cases) {
        // The parentheses keep the comma inside the braces from splitting the macro's arguments.
        // The int conversion prints the program as a number instead of a character.
        EXPECT_EQ(drum_program_shaping(c.program), (DrumProgramShaping{c.depth, c.contrast})) << int{c.program};
        EXPECT_EQ(drum_program_fill_share(c.program), c.share) << int{c.program};
    }
}

// The seed offset matters only for program 9, where 4 and 5 leave remainders 1 and 2 and so reach
// both variants. Country is given offset 5 to show that a fixed program ignores it.
TEST(LegacyFillShapes, FixedProgramsAndTakeVariants) {
    struct Case {
        const char* name;
        std::uint8_t program;
        std::uint64_t seed_offset;
        FillShape shape;
    };
    // clang-format off
    const Case cases[] = {
        {"funk ghosts around a hat", 2, 0,
         {{{0.24f, K::Snare, 0, 1}, {0.42f, K::ClosedHiHat, 0, 0}, {0.30f, K::Snare, 0, 1}, {0.80f, K::Snare, 1, 0}}}},
        {"jazz ride: ghost, snare, tom, accent", 3, 0,
         {{{0.20f, K::Snare, 0, 1}, {0.50f, K::Snare, 0, 0}, {0.48f, K::HighTom, 0, 0}, {0.66f, K::Snare, 1, 0}}}},
        {"pop opens on the hat", 5, 0,
         {{{0.46f, K::ClosedHiHat, 0, 0}, {0.58f, K::Snare, 0, 0}, {0.62f, K::MidTom, 0, 0}, {0.80f, K::Snare, 1, 0}}}},
        {"punk accents both ends on the snare", 7, 0,
         {{{0.78f, K::Snare, 1, 0}, {0.68f, K::Snare, 0, 0}, {0.72f, K::LowTom, 0, 0}, {0.88f, K::Snare, 1, 0}}}},
        {"metal accents both ends", 4, 0,
         {{{0.80f, K::Snare, 1, 0}, {0.74f, K::HighTom, 0, 0}, {0.78f, K::MidTom, 0, 0}, {0.90f, K::LowTom, 1, 0}}}},
        {"post-rock rolls down the toms", 6, 0,
         {{{0.54f, K::HighTom, 0, 0}, {0.60f, K::MidTom, 0, 0}, {0.66f, K::LowTom, 0, 0}, {0.82f, K::LowTom, 1, 0}}}},
        {"country ghosts", 8, 5,
         {{{0.24f, K::Snare, 0, 1}, {0.46f, K::Snare, 0, 0}, {0.28f, K::Snare, 0, 1}, {0.74f, K::Snare, 1, 0}}}},
        {"jazz combo, take offset 1 mod 3", 9, 4,
         {{{0.54f, K::Snare, 0, 0}, {0.56f, K::HighTom, 0, 0}, {0.66f, K::Snare, 1, 0}, {0.66f, K::Snare, 1, 0}}}},
        {"jazz combo, any other take", 9, 5,
         {{{0.52f, K::Snare, 0, 0}, {0.55f, K::MidTom, 0, 0}, {0.62f, K::LowTom, 1, 0}, {0.62f, K::LowTom, 1, 0}}}},
    };
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Two boundaries with one expected shape show that these programs do not depend on where
        // the fill falls.
        for (const std::uint64_t boundary : {3840u, 7680u}) {
            EXPECT_EQ(legacy_fill_strokes(c.program, 77, c.seed_offset, boundary), c.shape);
        }
    }
}

// Covers the programs without a fixed shape. 42 stands for the unknown ones, which must behave
// exactly like 0 and 1.
TEST(LegacyFillShapes, DefaultProgramsFollowTheBoundaryDraw) {
    const FillShape low{
        {{0.70f, K::Snare, 1, 0}, {0.60f, K::HighTom, 0, 0}, {0.64f, K::MidTom, 0, 0}, {0.84f, K::LowTom, 1, 0}}};
    const FillShape high{
        {{0.70f, K::Snare, 1, 0}, {0.58f, K::Snare, 0, 0}, {0.64f, K::MidTom, 0, 0}, {0.84f, K::Snare, 1, 0}}};
    std::set<bool> halves;
    for (const std::uint8_t program : {0, 1, 42}) {
        // Forty boundaries for each of three programs give 120 comparisons.
        for (std::uint64_t boundary = 0; boundary < 40 * 960; boundary += 960) {
            // Must use the same tag and the same strict comparison as legacy_fill_strokes, or the
            // expected half would drift from the one it picks.
            const bool lower = unit_hash(123, boundary, draw_tag("TEMP")) < 0.5;
            halves.insert(lower);
            EXPECT_EQ(legacy_fill_strokes(program, 123, 0, boundary), lower ? low : high);
        }
    }
    // Without this check the loop could pass with only one of the two shapes compared.
    EXPECT_EQ(halves.size(), 2u);
}

// Loudness and flags are fixed per slot and compared exactly, while the drums are checked as sets
// over many boundaries.
TEST(PhraseFillShapes, SlotsDrawFromTheirSets) {
    const std::array<std::set<K>, 4> sets{{
        {K::Snare, K::HighTom},
        {K::Snare, K::HighTom, K::MidTom},
        {K::Snare, K::MidTom, K::LowTom},
        {K::Snare, K::LowTom},
    }};
    struct Case {
        std::uint8_t program;
        std::array<float, 4> factors;
    };
    // 0 and 7 take the ordinary edges, 8 and 9 the soft ones. Only the first and last factors
    // differ between the two groups.
    const Case cases[] = {
        {0, {0.48f, 0.52f, 0.60f, 0.78f}},
        {7, {0.48f, 0.52f, 0.60f, 0.78f}},
        {8, {0.38f, 0.52f, 0.60f, 0.66f}},
        {9, {0.38f, 0.52f, 0.60f, 0.66f}},
    };
    for (const Case& c : cases) {
        std::array<std::set<K>, 4> reached;
        for (std::uint64_t boundary = 0; boundary < 200; ++boundary) {
            const FillShape shape = phrase_fill_strokes(c.program, 99, boundary * 480);
            for (std::size_t slot = 0; slot < 4; ++slot) {
                EXPECT_EQ(shape[slot].velocity_factor, c.factors[slot]);
                EXPECT_EQ(shape[slot].accent, slot == 3 ? 1 : 0);
                EXPECT_EQ(shape[slot].ghost, 0);
                reached[slot].insert(shape[slot].kind);
            }
        }
        // Equality works in both directions: a drum outside its slot's set fails, and so does a
        // drum that 200 boundaries never produced.
        EXPECT_EQ(reached, sets) << int{c.program};
    }
    // Each slot has its own tag: slot 0 follows the "FIL1" draw.
    for (std::uint64_t boundary = 0; boundary < 50; ++boundary) {
        // Slot 0 chooses between two drums, so index 0, the snare, corresponds to a draw below one
        // half.
        const bool snare = unit_hash(99, boundary, draw_tag("FIL1")) < 0.5;
        EXPECT_EQ(phrase_fill_strokes(1, 99, boundary)[0].kind, snare ? K::Snare : K::HighTom);
    }
}

TEST(CatalogFillShapes, TableByStyleNameThenGroup) {
    struct Case {
        BuiltinStyle style;
        CatalogFillTable table;
    };
    // The Soul and Jazz results prove the name list, as no group leads to those tables. Folk,
    // Urban, Cinematic and Default prove the group switch, with Trap and Techno arriving at Urban
    // from different groups.
    const Case cases[] = {
        {BuiltinStyle::Soul, CatalogFillTable::Soul},
        {BuiltinStyle::Funk, CatalogFillTable::Soul},
        {BuiltinStyle::JazzFusion, CatalogFillTable::Soul},       // a jazz-group style by name
        {BuiltinStyle::ContemporaryRnB, CatalogFillTable::Soul},  // before its hip-hop group
        {BuiltinStyle::NeoSoul, CatalogFillTable::Soul},
        {BuiltinStyle::Swing, CatalogFillTable::Jazz},  // registry id "jazz"
        {BuiltinStyle::SmoothJazz, CatalogFillTable::Jazz},
        {BuiltinStyle::LatinJazz, CatalogFillTable::Latin},
        {BuiltinStyle::BossaNova, CatalogFillTable::Latin},
        {BuiltinStyle::Country, CatalogFillTable::Folk},
        {BuiltinStyle::Trap, CatalogFillTable::Urban},
        {BuiltinStyle::Techno, CatalogFillTable::Urban},
        {BuiltinStyle::Cinematic, CatalogFillTable::Cinematic},
        {BuiltinStyle::TraditionalBlues, CatalogFillTable::Default},
        {BuiltinStyle::ClassicRock, CatalogFillTable::Default},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(catalog_fill_table(c.style), c.table) << builtin_style_id(c.style);
    }
}

TEST(CatalogFillShapes, VariantByGestureDraw) {
    // Written in variant order, because the drawn variant indexes this array directly.
    const std::array<FillShape, 4> soul{{
        {{{0.22f, K::Snare, 0, 1}, {0.40f, K::ClosedHiHat, 0, 0}, {0.28f, K::Snare, 0, 1}, {0.78f, K::Snare, 1, 0}}},
        {{{0.42f, K::ClosedHiHat, 0, 0},
          {0.24f, K::Snare, 0, 1},
          {0.52f, K::Snare, 0, 0},
          {0.62f, K::OpenHiHat, 1, 0}}},
        {{{0.24f, K::Snare, 0, 1}, {0.28f, K::Snare, 0, 1}, {0.46f, K::ClosedHiHat, 0, 0}, {0.80f, K::Snare, 1, 0}}},
        {{{0.54f, K::Snare, 0, 0}, {0.20f, K::Snare, 0, 1}, {0.50f, K::MidTom, 0, 0}, {0.76f, K::Snare, 1, 0}}},
    }};
    std::set<std::uint64_t> variants;
    for (std::uint64_t boundary = 0; boundary < 64; ++boundary) {
        const std::uint64_t variant = unit_hash_index(5, boundary * 960, draw_tag("GEST"), 4);
        variants.insert(variant);
        // Motown is on the name list under Soul, so this runs the whole catalog path: the table by
        // name, the row by draw.
        EXPECT_EQ(catalog_fill_strokes(BuiltinStyle::Motown, 5, boundary * 960), soul[variant]);
    }
    // All four rows must have been drawn, otherwise some of the shapes above were not compared.
    EXPECT_EQ(variants.size(), 4u);
    // Spot rows of the other tables: the last slot always lands with an accent.
    EXPECT_EQ(catalog_fill_shape(CatalogFillTable::Cinematic, 1)[0], (FillStroke{0.30f, K::LowTom, 0, 0}));
    EXPECT_EQ(catalog_fill_shape(CatalogFillTable::Urban, 3)[3], (FillStroke{0.66f, K::OpenHiHat, 1, 0}));
    EXPECT_EQ(catalog_fill_shape(CatalogFillTable::Default, 3)[2], (FillStroke{0.72f, K::LowTom, 0, 0}));
    EXPECT_EQ(catalog_fill_shape(CatalogFillTable::Folk, 1)[1], (FillStroke{0.20f, K::Snare, 0, 1}));
    // Visits all 7 * 4 = 28 shapes. The bound 7 is written by hand and must grow with
    // CatalogFillTable, or a new table stays unchecked. The accent in slot 3 matters because even
    // a one-stroke fill plays that slot.
    for (std::size_t table = 0; table < 7; ++table) {
        for (std::uint64_t variant = 0; variant < 4; ++variant) {
            EXPECT_EQ(catalog_fill_shape(static_cast<CatalogFillTable>(table), variant)[3].accent, 1);
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
