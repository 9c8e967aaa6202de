/*
 * Checks the hit codes around a fixed window rectangle, the one-time hand-over of a drag request
 * and the layout read from a fresh context. The hit cases need no toolkit context, as the layout
 * is passed in as plain values; the other two tests use a context that has run no pass.
 */
#include "tarvel/window/client/hit_layout.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tarvel::window {
namespace {

// The standalone at 1080 × 694 with its window buttons at the right end of the title bar.
HitLayout window_layout(bool maximized) {
    return {.content = {{0, 0}, {1080, 694}}, .controls = ui::Rect{{1000, 9}, {1068, 35}}, .maximized = maximized};
}

TEST(HitCodeAt, EdgesAndCornersResizeExceptWhileMaximizedAndOnTheButtons) {
    struct Case {
        const char* name;
        ui::Vec2 point;
        bool maximized;
        HitCode expected;
    };
    // Distances are from the nearest edges. The bottom-left point is 694 - 686 = 8 points above
    // the bottom, outside the 7-point edge zone but inside the 12-point corner, so the corner must
    // win. The point at x = 8 is past the left edge zone and far from any corner, so it is normal.
    const Case cases[] = {
        {"top-left corner", {3, 3}, false, HitCode::resize_top_left},
        {"corner zone is 12 points", {11, 11}, false, HitCode::resize_top_left},
        {"top edge over the title bar", {540, 2}, false, HitCode::resize_top},
        {"top-right corner", {1078, 5}, false, HitCode::resize_top_right},
        {"right edge", {1076, 300}, false, HitCode::resize_right},
        {"bottom-right corner", {1075, 690}, false, HitCode::resize_bottom_right},
        {"bottom edge", {500, 690}, false, HitCode::resize_bottom},
        {"bottom-left corner", {4, 686}, false, HitCode::resize_bottom_left},
        {"left edge", {2, 300}, false, HitCode::resize_left},
        {"edge zone is 7 points", {8, 300}, false, HitCode::normal},
        {"title bar background: the toolkit's", {100, 22}, false, HitCode::normal},
        {"a window button", {1030, 20}, false, HitCode::normal},
        {"central area", {540, 400}, false, HitCode::normal},
        {"maximized: no top edge", {540, 2}, true, HitCode::normal},
        {"maximized: no corner", {3, 3}, true, HitCode::normal},
        {"maximized: no bottom edge", {500, 690}, true, HitCode::normal},
        {"not a number", {std::numeric_limits<float>::quiet_NaN(), 2}, false, HitCode::normal},
    };
    for (const Case& c : cases) EXPECT_EQ(hit_code_at(window_layout(c.maximized), c.point), c.expected) << c.name;
    // No button rectangle is set here, so the corner is decided by the resize zones alone.
    HitLayout minimum;
    minimum.content = {{0, 0}, {800, 574}};
    EXPECT_EQ(hit_code_at(minimum, {799, 573}), HitCode::resize_bottom_right) << "at the minimum size";
}

TEST(WindowDrag, ARequestCountsOnlyForThePassThatMadeIt) {
    ui::Context context;
    EXPECT_EQ(take_window_drag_request(context), std::nullopt);
    begin_window_drag(context, {700, 22});
    // No pass runs between the request and this call, so the frame numbers match and the grab
    // point comes back unchanged.
    EXPECT_EQ(take_window_drag_request(context), (ui::Vec2{700, 22}));
    EXPECT_EQ(take_window_drag_request(context), std::nullopt) << "taken once";
}

TEST(PublishedHitLayout, TheWindowStateBeforeTheWindowLayerSaidAnything) {
    ui::Context context;
    const HitLayout layout = published_hit_layout(context);
    EXPECT_FALSE(layout.maximized);
    EXPECT_FALSE(layout.controls.has_value());
}

}  // namespace
}  // namespace tarvel::window
