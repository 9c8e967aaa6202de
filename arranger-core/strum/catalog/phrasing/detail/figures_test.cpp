/*
 * Pins figure groups, items and string matches to literal values, and checks how bars and fills
 * combine them. Each source comes from source_for, called with a style, a texture code and a
 * playing mode: modes 4 and 5 run without a boundary figure here, while 6 and 7 can have one. The
 * draw test builds its expected bars from figure_variant_draw, figure_items and role_pattern, so
 * it proves how those are combined and not what they contain; the literal items in the other tests
 * cover the content.
 */
#include "arranger-core/strum/catalog/phrasing/detail/figures.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "arranger-core/strum/catalog/roles/authored/detail/role_patterns.hpp"

#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

using enum BuiltinStyle;

using planner_test::source_for;

TEST(PhrasingFigures, GroupsComeFromNamedStylesThenTextureCodes) {
    EXPECT_EQ(figure_group(source_for(Ballad, 0, 4)), 12);
    EXPECT_EQ(figure_group(source_for(Soul, 8, 4)), 15);
    EXPECT_EQ(figure_group(source_for(DrumAndBass, 12, 4)), 8);
    EXPECT_EQ(figure_group(source_for(Funk, 3, 4)), 3);
    // With no style, the texture code alone has to decide the group, so these two cases pin that
    // fallback.
    EXPECT_EQ(figure_group(source_for(std::nullopt, 26, 4)), 6);
    EXPECT_EQ(figure_group(source_for(std::nullopt, 16, 4)), 10);
}

TEST(PhrasingFigures, CompactItemsExpandToRoleItems) {
    // Single-string group 0 primary: "0.0 2.2 4.4 6.3 8.6 ..."; 8.6 is the bass-string role.
    const RoleItems single = figure_items(source_for(ModernPop, 0, 5), 1, false);
    // The compact pairs read position.argument. So 2.2 becomes an unaccented upstroke on position
    // 2 with role 3 and argument 2, while 8.6 turns into role 4 on position 8 and keeps its 6 as
    // the argument.
    EXPECT_EQ(single.items[0], (RoleItem{0, 1, 1, 3, 0, 0}));
    EXPECT_EQ(single.items[1], (RoleItem{1, 0, 0, 3, 2, 2}));
    EXPECT_EQ(single.items[4], (RoleItem{0, 1, 1, 4, 6, 8}));
    // Picked group 3 accents positions 2 mod 4 (2 and 6); role 1 items are upstrokes.
    const RoleItems funk = figure_items(source_for(Funk, 3, 4), 1, false);
    EXPECT_EQ(funk.items[0], (RoleItem{0, 1, 1, 2, 0, 2}));
    EXPECT_EQ(funk.items[1], (RoleItem{1, 1, 1, 1, 0, 6}));
    // Fill figures of other groups also accent position 4.
    const RoleItems fill = figure_items(source_for(ModernPop, 0, 4), 1, true);
    EXPECT_EQ(fill.items[2], (RoleItem{0, 1, 1, 2, 0, 4}));
}

TEST(PhrasingFigures, RockAlternatesItsTwoBoundaryFiguresBarByBar) {
    const GuitarSourceRecord rock = source_for(ClassicRock, 1, 6);
    // The bar hash acts as the bar number: hashes 0 and 2 must agree, as must 1 and 3, so the
    // parity of the hash picks the figure.
    const RoleItems even = bar_figure(rock, 0);
    const RoleItems odd = bar_figure(rock, 1);
    EXPECT_EQ(even, bar_figure(rock, 2));
    EXPECT_EQ(odd, bar_figure(rock, 3));
    EXPECT_NE(even, odd);
    EXPECT_EQ(even.items[2], (RoleItem{0, 0, 0, 2, 0, 6}));
    EXPECT_EQ(odd.items[2], (RoleItem{1, 0, 0, 1, 0, 7}));
    // Pop has none on odd bars; without fixed figures there is no boundary figure at all.
    EXPECT_FALSE(boundary_figure(source_for(ModernPop, 0, 6), 1).has_value());
    EXPECT_FALSE(boundary_figure(source_for(ClassicRock, 1, 4), 0).has_value());
    // Single-string fixed figures play the role pattern on even bars, except the quiet styles.
    EXPECT_EQ(boundary_figure(source_for(ClassicRock, 1, 7), 0), role_pattern(source_for(ClassicRock, 1, 7)));
    EXPECT_FALSE(boundary_figure(source_for(Folk, 5, 7), 0).has_value());
}

TEST(PhrasingFigures, BarFiguresFollowTheSeededVariantDraw) {
    for (std::uint64_t seed : {1ull, 99ull, 123456789ull}) {
        GuitarSourceRecord pop = source_for(ModernPop, 0, 4);
        pop.setup.seed = seed;
        for (std::uint64_t h = 0; h < 16; ++h) {
            const std::uint8_t k = figure_variant_draw(pop, h);
            ASSERT_LT(k, 3);
            const RoleItems expected = k == 0 ? role_pattern(pop) : figure_items(pop, k, false);
            EXPECT_EQ(bar_figure(pop, h), expected);
            // A fill has no role-pattern outcome. Draw 0, which leaves an ordinary bar on its role
            // pattern, still gives the fill figure 1, and only draw 2 selects figure 2.
            EXPECT_EQ(fill_figure(pop, h), figure_items(pop, k == 2 ? 2 : 1, true));
        }
    }
}

// All six strings sound, on pitches 40, 47, 52, 55, 59 and 64. String 1 lies 7 semitones above the
// lowest string, a fifth, which makes it the bass-string role in the match cases below.
HarmonicSpan six_string_span() {
    HarmonicSpan span;
    const std::uint8_t pitches[] = {40, 47, 52, 55, 59, 64};
    for (std::uint8_t s = 0; s < 6; ++s) {
        span.voicing.strings[s] = {fret::StringKind::Open, 0};
        span.pitches[s] = {1, pitches[s]};
    }
    return span;
}

TEST(PhrasingFigures, GestureMatchesTheFigureRoleOfItsChord) {
    struct Case {
        std::string_view name;
        GuitarSourceRecord source;
        std::vector<std::uint8_t> strings;
        bool matches;
    };
    const Case cases[] = {
        {"strings 1 and 3 are not contiguous", source_for(ModernPop, 0, 4), {1, 3}, false},
        {"strings 2, 3 and 4 are contiguous", source_for(ModernPop, 0, 4), {2, 3, 4}, true},
        {"sweep order does not matter", source_for(ModernPop, 0, 4), {4, 3, 2}, true},
        {"not a figure playing mode", source_for(ModernPop, 0, 8), {2, 3, 4}, false},
        {"single-string mode takes one string", source_for(ModernPop, 0, 5), {3}, true},
        {"single-string mode refuses two", source_for(ModernPop, 0, 5), {3, 4}, false},
        {"group 0 refuses a lone lowest string", source_for(ModernPop, 0, 4), {0}, false},
        {"group 1 takes a lone lowest string", source_for(Americana, 5, 4), {0}, true},
        {"group 1 takes the bass-string role", source_for(Americana, 5, 4), {1}, true},
        {"group 1 refuses another lone string", source_for(Americana, 5, 4), {3}, false},
        {"no strings", source_for(ModernPop, 0, 4), {}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(figure_matches(c.source, six_string_span(), c.strings), c.matches) << c.name;
    }
    // Only the voicing entry is reset and pitches[5] still holds 64, so the refusal of strings 4
    // and 5 has to come from the voicing state.
    HarmonicSpan muted = six_string_span();
    muted.voicing.strings[5] = {};
    EXPECT_FALSE(figure_matches(source_for(ModernPop, 0, 4), muted, std::vector<std::uint8_t>{4, 5}));
}

}  // namespace
}  // namespace tarvel::arranger
