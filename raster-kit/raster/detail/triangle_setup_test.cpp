/*
 * Checks triangle setup, row spans and attribute gradients, partly against hand-worked cases and
 * partly against brute force. A helper walks a setup's rows as a renderer would and collects the
 * covered pixels, so most coverage checks compare plain sets. The random test rebuilds the same
 * coverage from the quantised vertices alone, without the clipped box or the divisions, which
 * makes it the main guard when the setup arithmetic changes.
 */
#include "raster-kit/raster/detail/triangle_setup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <set>

namespace tarvel::raster {
namespace {

constexpr PixelBox wide_clip{0, 0, 64, 64};

// The pixels a setup covers, by its own row walk.
std::set<std::pair<std::int64_t, std::int64_t>> covered(const TriangleSetup& setup) {
    std::set<std::pair<std::int64_t, std::int64_t>> pixels;
    const auto divisors = row_divisors(setup);
    const EdgeTriple steps{setup.edges[0].a, setup.edges[1].a, setup.edges[2].a};
    for (std::int64_t y = 0; y < setup.y1 - setup.y0; ++y) {
        EdgeTriple biased{};
        for (int k = 0; k < 3; ++k) biased[k] = setup.edges[k].c + setup.edges[k].b * y + setup.bias[k];
        if (const auto span = row_span(steps, biased, divisors, setup.x1 - setup.x0)) {
            for (std::int64_t x = span->start; x < span->end; ++x) pixels.insert({setup.x0 + x, setup.y0 + y});
        }
    }
    return pixels;
}

// A rejected triangle counts as an empty set, so the tests can treat "draws nothing" like any
// other coverage.
std::set<std::pair<std::int64_t, std::int64_t>> covered(const TrianglePositions& positions) {
    const auto setup = setup_triangle(wide_clip, positions);
    return setup ? covered(*setup) : std::set<std::pair<std::int64_t, std::int64_t>>{};
}

// The diagonal passes through the centres of pixels (0, 0) and (1, 1). The first triangle runs
// along it upwards, as a left edge, and leaves both out; the second runs along it downwards and
// takes both.
TEST(TriangleSetup, SharedDiagonalBelongsToExactlyOneTriangle) {
    const auto first = covered({{{0, 0}, {2, 0}, {2, 2}}});
    const auto second = covered({{{0, 0}, {2, 2}, {0, 2}}});
    const std::set<std::pair<std::int64_t, std::int64_t>> first_expected{{1, 0}};
    const std::set<std::pair<std::int64_t, std::int64_t>> second_expected{{0, 0}, {1, 1}, {0, 1}};
    EXPECT_EQ(first, first_expected);
    EXPECT_EQ(second, second_expected);
}

// Vertices on pixel centres put other centres exactly on the edges. Pixel (3, 1) has its centre at
// (3.5, 1.5), whose sum of 5 places it on the long edge.
TEST(TriangleSetup, CentresOnRightAndBottomEdgesAreDrawnOnLeftAndTopNot) {
    const auto pixels = covered({{{0.5f, 0.5f}, {4.5f, 0.5f}, {0.5f, 4.5f}}});
    struct Case {
        const char* name;
        std::int64_t x;
        std::int64_t y;
        bool drawn;
    };
    const Case cases[] = {
        {"centre on two edges", 0, 0, false},     {"centre on the top edge", 1, 0, false},
        {"centre on the left edge", 0, 1, false}, {"inside", 1, 1, true},
        {"centre on the long edge", 3, 1, true},
    };
    for (const auto& c : cases) EXPECT_EQ(pixels.contains({c.x, c.y}), c.drawn) << c.name;
}

TEST(TriangleSetup, RejectsWhatCannotBeDrawn) {
    // At 8 fractional bits 2^45 becomes 2^53, past the 2^52 limit; at 2 bits it is only 2^47. The
    // same vertex is therefore rejected by the normal setup and accepted by the large one.
    const float big = std::ldexp(1.0f, 45);
    struct Case {
        const char* name;
        PixelBox clip;
        TrianglePositions positions;
        bool large;
    };
    // The cases stop at different steps: winding and collinearity at the area test, non-finite and
    // huge coordinates at quantisation, the last two at the clipped box. For the box outside the
    // clip, both x ends clamp to 4 and leave no width.
    const Case cases[] = {
        {"counter-clockwise", wide_clip, {{{0.5f, 0.5f}, {0.5f, 4.5f}, {4.5f, 0.5f}}}, false},
        {"collinear", wide_clip, {{{0, 0}, {1, 1}, {2, 2}}}, false},
        {"NaN", wide_clip, {{{NAN, 0}, {4, 0}, {0, 4}}}, false},
        {"infinite", wide_clip, {{{0, 0}, {INFINITY, 0}, {0, 4}}}, false},
        {"beyond 2^44", wide_clip, {{{0, 0}, {big, 0}, {0, 4}}}, false},
        {"beyond 2^50 large", wide_clip, {{{0, 0}, {std::ldexp(1.0f, 51), 0}, {0, 4}}}, true},
        {"outside the clip", {0, 0, 4, 4}, {{{10, 10}, {20, 10}, {10, 20}}}, false},
        {"zero-width clip", {2, 0, 2, 8}, {{{0, 0}, {8, 0}, {0, 8}}}, false},
    };
    for (const auto& c : cases) {
        const auto setup = c.large ? setup_large_triangle(c.clip, c.positions) : setup_triangle(c.clip, c.positions);
        EXPECT_FALSE(setup.has_value()) << c.name;
    }
    // Acceptance also needs the edge range check to pass: the box is clipped to 64 columns, so the
    // edge values stay far inside 64 bits.
    EXPECT_TRUE(setup_large_triangle(wide_clip, {{{0, 0}, {big, 0}, {0, 4}}}).has_value());
}

// The scaled values are -0.256, 2636.8 and 41.2, so rounding to nearest would fail the second
// check and rounding down the first. The last input lands exactly on 2^52, which is still
// accepted.
TEST(TriangleSetup, QuantisesByTruncationTowardZero) {
    EXPECT_EQ(fixed_point(-0.001f, 8), 0);
    EXPECT_EQ(fixed_point(10.3f, 8), 2636);
    EXPECT_EQ(fixed_point(10.3f, 2), 41);
    EXPECT_EQ(fixed_point(std::ldexp(1.0f, 44), 8), std::int64_t{1} << 52);
}

TEST(RowSpan, EmptyRowAboveAHorizontalEdgeNeedsNoDivision) {
    // The first edge has step 0 and value -1, so the row is given up before the other two edges
    // are looked at.
    EXPECT_EQ(row_span({0, 5, -5}, {-1, 10, 10}, {1, 5, 5}, 8), std::nullopt);
    // The first edge starts the span at ceil(3 / 2) = 2, the second ends it at floor(7 / 3) + 1 =
    // 3, and the third, at zero with no step, changes nothing.
    EXPECT_EQ(row_span({2, -3, 0}, {-3, 7, 0}, {2, 3, 1}, 8), (ColumnSpan{2, 3}));
}

// The row walk with its divisions must equal a plain test of every pixel centre against the three
// edge functions of the quantised vertices.
TEST(TriangleSetup, RowSpansEqualExactEdgeTestsOnRandomTriangles) {
    std::mt19937 random(25);
    // The range reaches past all four sides of the clip below, so triangles get cut by it as well
    // as lying inside it.
    std::uniform_real_distribution<float> coordinate(-3.0f, 19.0f);
    for (const int shift : {8, 2}) {
        const std::int64_t scale = std::int64_t{1} << shift;
        for (int trial = 0; trial < 3000; ++trial) {
            TrianglePositions p{};
            for (auto& point : p) point = {coordinate(random), coordinate(random)};
            if (trial % 7 == 0) p[1].y = p[0].y;  // horizontal edges exercise the biases
            // A shared x makes edge 2->0 vertical, so its step per row is zero.
            if (trial % 11 == 0) p[2].x = p[0].x;
            const PixelBox clip{1, 0, 15, 14};
            const auto setup = shift == 8 ? setup_triangle(clip, p) : setup_large_triangle(clip, p);
            std::int64_t fx[3];
            std::int64_t fy[3];
            for (int k = 0; k < 3; ++k) {
                // Coordinates from -3 to 19 are finite and far below the magnitude limit, so there
                // is always a value to read.
                fx[k] = *fixed_point(p[k].x, shift);
                fy[k] = *fixed_point(p[k].y, shift);
            }
            std::set<std::pair<std::int64_t, std::int64_t>> expected;
            // The whole clip is scanned, not the setup's own box, so a box that came out too small
            // shows up as missing pixels.
            for (std::int64_t y = clip.y0; y < clip.y1; ++y) {
                for (std::int64_t x = clip.x0; x < clip.x1; ++x) {
                    const std::int64_t px = scale * x + scale / 2;
                    const std::int64_t py = scale * y + scale / 2;
                    bool inside = true;
                    for (const auto& [i, j] : {std::pair{1, 2}, std::pair{2, 0}, std::pair{0, 1}}) {
                        // The edge value at this centre straight from the vertices; it equals c +
                        // a * x + b * y of the setup when x and y count from its box corner.
                        const std::int64_t value = (px - fx[i]) * (fy[i] - fy[j]) + (py - fy[i]) * (fx[j] - fx[i]);
                        const bool left_or_top = fy[i] > fy[j] || (fy[i] == fy[j] && fx[j] >= fx[i]);
                        inside = inside && value + (left_or_top ? -1 : 0) >= 0;
                    }
                    const std::int64_t area = (fx[1] - fx[0]) * (fy[2] - fy[0]) - (fy[1] - fy[0]) * (fx[2] - fx[0]);
                    // The area test mirrors the setup's rejection of the opposite winding and of
                    // collinear vertices.
                    if (inside && area > 0) expected.insert({x, y});
                }
            }
            const auto actual = setup ? covered(*setup) : std::set<std::pair<std::int64_t, std::int64_t>>{};
            ASSERT_EQ(actual, expected) << "trial " << trial << " shift " << shift;
        }
    }
}

TEST(AttributeGradients, InterpolateAffinelyFromTheFirstPixelCentre) {
    const auto setup = setup_triangle(wide_clip, {{{0, 0}, {8, 0}, {0, 8}}});
    ASSERT_TRUE(setup);
    // Lane 0 is 1 only at vertex 1 and lane 1 only at vertex 2, so over a side of 8 pixels lane 0
    // grows by 1/8 per column and lane 1 by 1/8 per row. The first centre is half a pixel in,
    // hence 0.5 / 8.
    const auto g = attribute_gradients(*setup, Lanes2{{0, 0}}, Lanes2{{1, 0}}, Lanes2{{0, 1}});
    EXPECT_FLOAT_EQ(g.start.lane[0], 0.5f / 8);
    EXPECT_FLOAT_EQ(g.step_x.lane[0], 1.0f / 8);
    EXPECT_FLOAT_EQ(g.step_y.lane[1], 1.0f / 8);
    // This step is a difference of rounded f32 values, so it is compared with a tolerance, not
    // with an exact zero.
    EXPECT_NEAR(g.step_x.lane[1], 0.0f, 1e-6f);
}

}  // namespace
}  // namespace tarvel::raster
