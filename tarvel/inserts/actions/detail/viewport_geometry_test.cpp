/*
 * Checks the fitted and the minimum size of the companion window for requests outside the bounds,
 * small and unknown monitors, and the lower limit of the fit.
 */
#include "tarvel/inserts/actions/viewport_geometry.hpp"

#include <gtest/gtest.h>

namespace tarvel::shell {
namespace {

TEST(CompanionViewportGeometry, SizeFitAndMinimum) {
    const MonitorSize large{3840, 2160};
    const MonitorSize small{1280, 720};
    struct Case {
        const char* name;
        vst3host::ViewSize requested;
        std::optional<MonitorSize> monitor;
        float inner_width, inner_height, min_width, min_height;
    };
    // Height decides on the small monitor: 720 - 95 leaves 625 for 1060, about 0.59, while 1280 -
    // 72 leaves 1208 for 1600, about 0.76.
    const float small_fit = 625.0f / 1060.0f;
    // In the last row both ratios are about 0.19, so the fit stops at 0.5 and gives 850 x 530; 0.6
    // of 1700 would be 1020, so the minimum width drops to the shown 850.
    const Case cases[] = {
        {"small request on a large monitor", {360, 260}, large, 600, 340, 360, 204},
        {"large request within bounds", {1600, 1080}, large, 1600, 1060, 960, 636},
        {"1280 x 720 monitor", {1600, 1060}, small, 1600 * small_fit, 625, 1600 * small_fit, 625},
        {"unknown monitor", {1600, 1060}, std::nullopt, 1600 * (805.0f / 1060.0f), 805, 960, 636},
        {"never below half", {1700, 1060}, MonitorSize{400, 300}, 850, 530, 850, 530},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ViewportGeometry g = companion_viewport_geometry(c.requested, c.monitor);
        EXPECT_FLOAT_EQ(g.inner_width, c.inner_width);
        EXPECT_FLOAT_EQ(g.inner_height, c.inner_height);
        EXPECT_FLOAT_EQ(g.min_width, c.min_width);
        EXPECT_FLOAT_EQ(g.min_height, c.min_height);
        EXPECT_LE(g.min_width, g.inner_width);
        EXPECT_LE(g.min_height, g.inner_height);
    }
    EXPECT_NEAR(companion_viewport_geometry({1600, 1060}, small).fit, 0.5896f, 1e-4f);
}

}  // namespace
}  // namespace tarvel::shell
