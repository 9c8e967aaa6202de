/*
 * Checks the hit test on hand-built layouts, the double-click tracker on a timed series of
 * presses, and the publish and read-back path through a real context. The first two share one
 * fixed title bar layout, so their expected codes follow from its rectangles.
 */
#include "tarvel/window/client/hit_layout.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvel::window {
namespace {

// The standalone's title bar at 1080 × 694: a 44-point bar, the menu titles, the window buttons.
HitLayout title_bar_layout(bool maximized) {
    // Max edges are exclusive: y 43 is still on the bar, y 44 is below it. The gap from x 60 to
    // 150 between the two widgets is bare background, which is why x 100 drags.
    return {.content = {{0, 0}, {1080, 694}},
            .title_bar = ui::Rect{{0, 0}, {1080, 44}},
            .title_widgets = {{{14, 9}, {60, 35}}, {{150, 9}, {520, 35}}},
            .controls = ui::Rect{{1000, 9}, {1068, 35}},
            .maximized = maximized};
}

TEST(HitCodeAt, EdgesTitleBackgroundWidgetsAndPopupsAtFullAndMaximizedSize) {
    struct Case {
        const char* name;
        ui::Vec2 point;
        bool maximized;
        bool popup_open;
        HitCode expected;
    };
    // Points repeat on purpose with one condition changed: {3, 3} resizes in a normal window but
    // drags when maximized, and {100, 22} drags until a popup is open.
    const Case cases[] = {
        {"top-left corner", {3, 3}, false, false, HitCode::resize_top_left},
        {"top edge over the title bar", {540, 2}, false, false, HitCode::resize_top},
        {"top-right corner", {1078, 5}, false, false, HitCode::resize_top_right},
        {"right edge", {1076, 300}, false, false, HitCode::resize_right},
        {"bottom-right corner", {1075, 690}, false, false, HitCode::resize_bottom_right},
        {"bottom edge", {500, 690}, false, false, HitCode::resize_bottom},
        {"bottom-left corner", {4, 686}, false, false, HitCode::resize_bottom_left},
        {"left edge", {2, 300}, false, false, HitCode::resize_left},
        {"bare title background", {100, 22}, false, false, HitCode::draggable},
        {"background right of the bar", {800, 30}, false, false, HitCode::draggable},
        {"a menu title", {200, 20}, false, false, HitCode::normal},
        {"the product mark", {20, 20}, false, false, HitCode::normal},
        {"a window button", {1030, 20}, false, false, HitCode::normal},
        {"background while a menu is open", {100, 22}, false, true, HitCode::normal},
        {"below the title bar", {540, 44}, false, false, HitCode::normal},
        {"central area", {540, 400}, false, false, HitCode::normal},
        {"maximized: no top edge", {540, 2}, true, false, HitCode::draggable},
        {"maximized: no corner", {3, 3}, true, false, HitCode::draggable},
        {"maximized: no bottom edge", {500, 690}, true, false, HitCode::normal},
        {"maximized: button stays a button", {1030, 20}, true, false, HitCode::normal},
        {"not a number", {std::numeric_limits<float>::quiet_NaN(), 20}, false, false, HitCode::normal},
    };
    for (const Case& c : cases) {
        HitLayout layout = title_bar_layout(c.maximized);
        layout.popup_open = c.popup_open;
        EXPECT_EQ(hit_code_at(layout, c.point), c.expected) << c.name;
    }
}

TEST(HitCodeAt, WithoutAPublishedTitleBarOnlyEdgesAnswer) {
    // With no title bar set, {400, 20} falls through to normal, while {799, 573}, one point inside
    // the far corner, still resizes.
    const HitLayout layout{.content = {{0, 0}, {800, 574}}};
    EXPECT_EQ(hit_code_at(layout, {400, 20}), HitCode::normal);
    EXPECT_EQ(hit_code_at(layout, {799, 573}), HitCode::resize_bottom_right);
}

TEST(DoubleClickTracker, SecondPressOnTheBackgroundTogglesInsteadOfMoving) {
    struct Press {
        ui::Vec2 point;
        double time;
        HitCode expected;
        bool toggles;
    };
    // Order matters, as each press is judged against what the tracker kept from the one before.
    // The press at 0.80 comes 0.45 after the last and starts a new pair; the one at 0.90 is 18
    // points away and does the same. The last press is only 0.20 after that one at the same point,
    // so it would toggle had the widget press between them not cleared the memory.
    const Press presses[] = {
        {{100, 22}, 0.00, HitCode::draggable, false},
        {{102, 23}, 0.20, HitCode::normal, true},       // within time and distance: toggles
        {{102, 23}, 0.35, HitCode::draggable, false},   // a third press starts over
        {{102, 23}, 0.80, HitCode::draggable, false},   // too late for a double click
        {{120, 23}, 0.90, HitCode::draggable, false},   // too far
        {{200, 20}, 1.00, HitCode::normal, false},      // on a widget: forgets the background press
        {{120, 23}, 1.10, HitCode::draggable, false},
    };
    DoubleClickTracker tracker;
    const HitLayout layout = title_bar_layout(false);
    for (const Press& p : presses) {
        // Starts true so that a press which fails to write false is caught.
        bool toggles = true;
        EXPECT_EQ(tracker.press(layout, p.point, p.time, toggles), p.expected) << p.time;
        EXPECT_EQ(toggles, p.toggles) << p.time;
    }
}

TEST(PublishedHitLayout, OnlyThePassThatDrewTheTitleBarCounts) {
    ui::Context context;
    // The bar goes first, since a widget is kept only when a bar with the same frame number is
    // already stored.
    publish_title_bar(context, {{0, 0}, {1080, 44}});
    publish_title_widget(context, {{150, 9}, {520, 35}});
    HitLayout layout = published_hit_layout(context);
    // An assert, so the test stops here if the bar was not read back.
    ASSERT_TRUE(layout.title_bar.has_value());
    EXPECT_EQ(layout.title_widgets.size(), 1u);
    EXPECT_FALSE(layout.maximized);
    EXPECT_FALSE(layout.popup_open);
}

}  // namespace
}  // namespace tarvel::window
