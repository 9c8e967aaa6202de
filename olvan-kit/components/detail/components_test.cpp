/*
 * Checks the status line's layout, the split pane's size bounds and its divider drag by running
 * real toolkit frames without a window. Layout and bounds are compared with tables of cases, while
 * the drag test feeds scripted pointer events through the Split fixture, whose size, pane
 * rectangle and clock carry over from frame to frame. The last test feeds degenerate rectangles
 * and has no expectations: it passes when drawing them simply returns.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "olvan-kit/components/split_pane/widget.hpp"
#include "olvan-kit/components/status_bar/status_bar.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::olvan {
namespace {

using ui::InputEvent;

// Runs `body` inside a frame whose fonts are already baked.
void in_frame(const std::function<void(ui::Region&)>& body) {
    ui::Context context;
    ui::FrameDriver driver(context);
    driver.run({}, [](ui::Region&) {});
    driver.run({}, body);
}

TEST(StatusLine, ElisionTooltipSummaryAndPill) {
    const std::string long_message(60, 'W');
    struct Case {
        const char* name;
        StatusLine status;
        float width;
        bool elided;
        std::optional<std::string> tooltip;
        bool pill;
    };
    // In the last case the text would start at 26 in a bar only 20 wide, so the room is 0. The
    // pill is capped at 20, which is not above the 20-point threshold, and is dropped.
    const Case cases[] = {
        {"fits", {.message = "Ready"}, 600, false, {}, false},
        {"elided with a tooltip", {.message = long_message}, 300, true, long_message, false},
        {"hint makes two lines",
         {.message = "Saved", .kind = StatusKind::success, .hint = "to disk"},
         600,
         false,
         "Saved\nto disk",
         true},
        {"narrow kind 1 has no pill", {.message = "Info", .kind = StatusKind::info}, 20, true, "Info", false},
    };
    in_frame([&](ui::Region& root) {
        ui::Painter p = root.painter();
        for (const Case& c : cases) {
            StatusLayout l = layout_status_line(p, {{0, 0}, {c.width, 29}}, c.status, dark_theme_tokens());
            EXPECT_EQ(l.elided, c.elided) << c.name;
            EXPECT_EQ(l.tooltip, c.tooltip) << c.name;
            EXPECT_EQ(l.pill_width > 0.0f, c.pill) << c.name;
            // With no room the shown text is empty although the message counts as elided, so there
            // is no ellipsis to look for.
            if (c.elided && !l.shown.empty()) {
                EXPECT_TRUE(l.shown.ends_with("…")) << c.name;
                // The font must equal the one the layout measures messages with, or the width
                // comparison means nothing.
                EXPECT_LE(p.measure_text({11.5f, ui::FontFamily::proportional()}, l.shown).x, l.room) << c.name;
            }
        }
        StatusLine wide{.message = "Working", .kind = StatusKind::warning, .summary = std::string(200, 'M')};
        // The bar is 400 wide and starts at x = 10, so results that forget the left offset would
        // show up.
        StatusLayout l = layout_status_line(p, {{10, 0}, {410, 29}}, wide, dark_theme_tokens());
        EXPECT_FLOAT_EQ(l.summary_rect.width(), 200.0f) << "the summary takes at most half the bar";
        // 410 less the summary's 200, the gap of 8 and the pill's inner padding of 8 puts the
        // message's right limit at 194.
        EXPECT_FLOAT_EQ(l.text_start + l.room, 410.0f - 200.0f - 8.0f - 8.0f) << "message keeps the rest minus the gap";
        // The empty part must vanish together with its separator.
        StatusLine parts{.message = "m", .summary_parts = {"120 BPM", "", "4/4"}};
        EXPECT_EQ(layout_status_line(p, {{0, 0}, {600, 29}}, parts, dark_theme_tokens()).summary, "120 BPM · 4/4");
    });
}

TEST(SplitBounds, ClampAndProportionalShrink) {
    SplitPane pane{.min_primary = 96, .min_secondary = 287};
    struct Case {
        float m, min, max;
    };
    // The divider takes 8 first: 391 leaves exactly 96 + 287 = 383, and 200 leaves 192, of which
    // the primary pane gets 96/383, about 48.1. At 4 the divider uses up the whole axis.
    const Case cases[] = {
        {1000, 96, 1000 - 8 - 287},
        {391, 96, 96},                                // exactly both minimums
        {200, 96 * 192 / 383.0f, 96 * 192 / 383.0f},  // too small: shared, not resizable
        {4, 0, 0},
        {NAN, 0, 0},
    };
    for (const Case& c : cases) {
        SplitBounds b = split_bounds(pane, c.m);
        EXPECT_FLOAT_EQ(b.min, c.min) << c.m;
        EXPECT_FLOAT_EQ(b.max, c.max) << c.m;
        EXPECT_LE(b.min, b.max);
    }
}

// A bottom pane (default 200) in a 600 × 800 region, driven by scripted frames.
struct Split {
    // Must be declared before the driver, which is constructed from it.
    ui::Context context;
    ui::FrameDriver driver{context};
    SplitPane pane{
        .id_source = 7, .side = SplitSide::bottom, .default_size = 200, .min_primary = 96, .min_secondary = 287};
    // Not a number until a drag or a double click writes it, which is how the default size gets
    // exercised.
    float size = NAN;
    ui::Rect primary;
    double time = 0;

    void frame(std::vector<InputEvent> events = {}) {
        ui::FrameInput input{.display_size = {600, 800}, .time = time, .events = std::move(events)};
        driver.run(input, [&](ui::Region& root) {
            show_split_pane(
                root, pane, size, [&](ui::Region& r) { primary = r.rect(); }, [](ui::Region&) {});
        });
        time += 0.5;  // far apart: presses do not pair into double clicks unless asked
    }
    // The middle of the 8-point divider, which lies directly above the bottom pane. It needs a
    // frame to have run, since that fills in the pane's rectangle.
    ui::Vec2 divider() const { return {300, primary.min.y - 4}; }
};

TEST(SplitPane, DraggingABottomDividerUpGrowsThePaneAndDoubleClickRestores) {
    Split s;
    s.frame();
    EXPECT_FLOAT_EQ(s.primary.height(), 200.0f) << "a size that is not a number means the default";
    ui::Vec2 d = s.divider();
    s.frame({InputEvent::moved(d)});
    s.frame({InputEvent::pointer(ui::PointerButton::primary, true, d)});
    // Up is negative y, yet the pane must grow: a bottom pane turns the sign round, so 200 becomes
    // 250.
    s.frame({InputEvent::moved(d - ui::Vec2{0, 50})});
    EXPECT_FLOAT_EQ(s.size, 250.0f);
    EXPECT_FLOAT_EQ(s.primary.height(), 250.0f);
    // Unclamped this would ask for 1100; the limit is 505.
    s.frame({InputEvent::moved(d - ui::Vec2{0, 900})});
    EXPECT_FLOAT_EQ(s.size, 800.0f - 8.0f - 287.0f) << "clamped to leave the other pane its minimum";
    s.frame({InputEvent::pointer(ui::PointerButton::primary, false, d - ui::Vec2{0, 900})});

    // Resting: no change, no repaint.
    s.frame();
    s.frame();
    EXPECT_FALSE(s.context.repaint_delay().has_value());

    // Read again because the drag has moved the divider.
    ui::Vec2 at = s.divider();
    s.frame({InputEvent::moved(at)});
    // Undoes the step that frame() added; with the 0.4 taken back below, the two clicks end up 0.1
    // apart and pair into a double click.
    s.time -= 0.5;
    s.frame({InputEvent::pointer(ui::PointerButton::primary, true, at),
             InputEvent::pointer(ui::PointerButton::primary, false, at)});
    s.time -= 0.4;
    s.frame({InputEvent::pointer(ui::PointerButton::primary, true, at),
             InputEvent::pointer(ui::PointerButton::primary, false, at)});
    EXPECT_FLOAT_EQ(s.size, 200.0f) << "a double click restores the default";
}

TEST(Components, NonFiniteSizesAndEmptyRegionsDrawWithoutFault) {
    ui::Context context;
    ui::FrameDriver driver(context);
    driver.run({}, [](ui::Region&) {});
    driver.run({}, [&](ui::Region& root) {
        for (ui::Rect r :
             {ui::Rect{{0, 0}, {0, 0}}, ui::Rect{{NAN, NAN}, {NAN, NAN}}, ui::Rect{{0, 0}, {INFINITY, 10}}}) {
            ui::Region region = root.child(r, "degenerate");
            show_themed_bar(region, {.message = "x", .kind = StatusKind::error, .summary = "s"});
            // An infinite size must be replaced by the default, just like NaN.
            float size = INFINITY;
            show_split_pane(
                region, {}, size, [](ui::Region&) {}, [](ui::Region&) {});
        }
    });
}

}  // namespace
}  // namespace tarvel::olvan
