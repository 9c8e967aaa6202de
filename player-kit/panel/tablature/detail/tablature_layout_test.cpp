/*
 * Checks the box layout and the line metrics with plain numbers, so no painter or font is needed.
 * Layout cases are compared by left edge, which is recovered from the centre and width that the
 * layout returns. A table covers single placements and refusals, a longer alternating run covers
 * the spacing on each string, and the metrics are tried at both ends of their clamps.
 */
#include "player-kit/panel/tablature/detail/tablature_layout.hpp"

#include <gtest/gtest.h>

namespace tarvel::player_kit {
namespace {

constexpr float digit = 6.35f;  // box of one digit: 10 points, wider than the 6.25-point reach
constexpr float left = 0.0f;
constexpr float right = 400.0f;

// Builds a placed note; a case for an unplaced one has to spell out the struct.
TabNote on(std::uint8_t string, float x, std::uint8_t fret = 3) { return {x, true, string, fret}; }

TEST(TablatureLayout, BoxWidthsByTheMeasuredDigit) {
    EXPECT_FLOAT_EQ(fret_box_width(0, 7.0f), 10.65f);
    EXPECT_FLOAT_EQ(fret_box_width(9, 7.0f), 10.65f);
    // Two digits count twice but the margin once: 2 * 7 + 3.65 = 17.65.
    EXPECT_FLOAT_EQ(fret_box_width(12, 7.0f), 17.65f);
}

TEST(TablatureLayout, PlacesBoxesAfterTheirNotes) {
    struct Case {
        const char* name;
        std::vector<TabNote> notes;
        std::vector<float> left_edges;  // empty: the page falls back to notation
    };
    // In the pushing case the later box is held at 104 + 6.25 = 110.25, so the earlier must start
    // at 100.25 instead of its usual 102. The note at 389 has its box end at 399, one point inside
    // the page.
    const Case cases[] = {
        {"a lone note: 2 points after it", {on(0, 100)}, {102}},
        {"two notes a tick apart: adjacent, the later 6.25 after its note",
         {on(1, 100), on(1, 100.01f)},
         {106.26f - 10, 106.26f}},
        {"the box before pushes the next right, at most 6.25", {on(2, 100), on(2, 104)}, {100.25f, 110.25f}},
        {"notes on different strings never push", {on(0, 100), on(3, 100.01f)}, {102, 102.01f}},
        {"three notes a tick apart cannot be boxed", {on(1, 100), on(1, 100.01f), on(1, 100.02f)}, {}},
        {"a box left of the page's edge", {on(0, -10)}, {}},
        {"a box past the right edge leaves its note", {on(0, 399.5f)}, {}},
        {"at the right edge it moves left up to its note", {on(0, 389)}, {389}},
        {"one unplaced note spoils the page", {on(0, 100), {150, false, 0, 0}}, {}},
        {"a fifth string", {on(4, 100)}, {}},
    };
    for (const Case& c : cases) {
        const auto boxes = layout_fret_boxes(c.notes, left, right, digit);
        if (c.left_edges.empty()) {
            EXPECT_FALSE(boxes) << c.name;
            // There are no boxes to read after a refusal, so the rest of the loop must be skipped.
            continue;
        }
        ASSERT_TRUE(boxes) << c.name;
        // A fatal check, since the loop below indexes both lists by the same i.
        ASSERT_EQ(boxes->size(), c.left_edges.size()) << c.name;
        for (std::size_t i = 0; i < boxes->size(); ++i) {
            EXPECT_NEAR((*boxes)[i].x - (*boxes)[i].width / 2, c.left_edges[i], 1e-3f) << c.name << " box " << i;
        }
    }
}

TEST(TablatureLayout, BoxesOfOneStringNeverOverlap) {
    std::vector<TabNote> notes;
    // Notes of one string lie 24 points apart, with boxes 10 wide for fret 4 and 16.35 for fret
    // 12.
    for (int i = 0; i < 30; ++i)
        notes.push_back(on(static_cast<std::uint8_t>(i % 2), 10.0f + 12.0f * i, i % 2 ? 12 : 4));
    const auto boxes = layout_fret_boxes(notes, left, right, digit);
    ASSERT_TRUE(boxes);
    for (std::size_t i = 2; i < boxes->size(); ++i) {
        // Strings alternate, so the box before on the same string is two places back.
        const FretBox& a = (*boxes)[i - 2];
        const FretBox& b = (*boxes)[i];
        EXPECT_LE(a.x + a.width / 2, b.x - b.width / 2 + 1e-4f) << i;
        EXPECT_GE(b.x - b.width / 2, notes[i].x - 1e-4f) << "never before its note";
    }
}

TEST(TablatureMetrics, NotationHeightDecidesSpacingAndTextSize) {
    // A height of 31 would give a spacing of 6.33 and text of 9.45; both are raised to their
    // minimum.
    const TablatureMetrics low = tablature_metrics(100, 131);
    EXPECT_FLOAT_EQ(low.string_spacing, 6.8f);
    EXPECT_FLOAT_EQ(low.text_size, 10.5f);
    EXPECT_FLOAT_EQ(low.string_y(0), 115.5f + 1.5f * 6.8f) << "string 0 lies lowest";
    // A height of 100 would give 29.33 and 15.65; both are cut to their maximum.
    const TablatureMetrics tall = tablature_metrics(0, 100);
    EXPECT_FLOAT_EQ(tall.string_spacing, 13.0f);
    EXPECT_FLOAT_EQ(tall.text_size, 13.5f);
    EXPECT_LT(tall.string_y(3), tall.string_y(0));
}

}  // namespace
}  // namespace tarvel::player_kit
