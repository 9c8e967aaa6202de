/*
 * Table tests for the size conversions and the rectangle constraint, with rows chosen at the
 * rounding, clamping and saturation limits.
 */
#include "plugin-kit/editor/detail/view_sizes.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tarvel::vst {
namespace {

TEST(ViewSizes, PhysicalAndLogicalSizes) {
    struct Case {
        ViewSize logical;
        float scale;
        ViewSize physical;
    };
    const Case cases[] = {
        {{1080, 670}, 1.0f, {1080, 670}},
        {{1080, 670}, 1.5f, {1620, 1005}},
        {{1080, 670}, 2.0f, {2160, 1340}},
        {{1080, 670}, 9.0f, {4320, 2680}},  // clamped to 4
        {{1080, 670}, 0.1f, {540, 335}},    // clamped to 0.5
        {{1080, 670}, std::numeric_limits<float>::quiet_NaN(), {1080, 670}},
        {{1, 1}, 0.5f, {1, 1}},  // half a pixel rounds up, and never below one
        {{801, 501}, 2.0f, {1602, 1002}},
        {{4294967295u, 1}, 4.0f, {4294967295u, 4}},  // saturates
    };
    for (const Case& c : cases) {
        EXPECT_EQ(physical_size(c.logical, c.scale), c.physical) << c.logical.width << " at " << c.scale;
    }
    // 1601 / 2 is 800.5 and rounds up to 801, yet 801 at scale 2 is 1602 in the table above, so
    // converting there and back can shift an odd size by one pixel.
    EXPECT_EQ(logical_size({1601, 1001}, 2.0f), (ViewSize{801, 501}));
    // A quarter of a point rounds to 0 and is raised to 1.
    EXPECT_EQ(logical_size({1, 1}, 4.0f), (ViewSize{1, 1}));
}

// The minimum grows with the scale; the maximum keeps every size a host may settle on one that onSize
// accepts.
TEST(ViewSizes, SizeConstraint) {
    struct Case {
        const char* name;
        vst3::ViewRect in;
        float scale;
        vst3::ViewRect out;
    };
    // At 1.25 the minimum is 1000 by 685. At 0.5 it is 400 by 274, so an empty rectangle at 10, 20
    // ends at 410, 294. The 8192 square is cut to a height of 16777216 / 8192 = 2048.
    const Case cases[] = {
        {"raised at 1.25", {0, 0, 900, 600}, 1.25f, {0, 0, 1000, 685}},
        {"large enough", {0, 0, 1200, 900}, 1.25f, {0, 0, 1200, 900}},
        {"minimum at 0.5", {10, 20, 10, 20}, 0.5f, {10, 20, 410, 294}},
        {"too wide", {0, 0, 9000, 700}, 1.0f, {0, 0, 8192, 700}},
        {"too many pixels", {0, 0, 8192, 8192}, 1.0f, {0, 0, 8192, 2048}},
        {"right before left", {100, 0, 50, 700}, 1.0f, {100, 0, 900, 700}},
    };
    for (const Case& c : cases) {
        vst3::ViewRect rect = c.in;
        constrain_view_rect(rect, c.scale);
        // Left and top must come back unchanged, as the constraint moves the right and bottom
        // edges alone.
        EXPECT_EQ(rect.left, c.out.left) << c.name;
        EXPECT_EQ(rect.top, c.out.top) << c.name;
        EXPECT_EQ(rect.right, c.out.right) << c.name;
        EXPECT_EQ(rect.bottom, c.out.bottom) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::vst
