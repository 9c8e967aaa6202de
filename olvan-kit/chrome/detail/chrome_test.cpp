/*
 * Tests the window chrome at two levels. The geometry and look functions are called directly with
 * tables of points and states, while resizing and the buttons are driven through the Chrome
 * fixture, which runs whole frames with scripted pointer events and keeps what they report. The
 * looping clock of the animations is tested here as well. Fixture frames share one context, so the
 * order of the calls within a test matters: a press, its release and any change of the maximized
 * flag build on the frames before.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "olvan-kit/animation/detail/cycle.hpp"
#include "olvan-kit/chrome/detail/native_drag.hpp"
#include "olvan-kit/chrome/window_chrome.hpp"
#include "olvan-kit/memory/kit_memory.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::olvan {
namespace {

using ui::InputEvent;
constexpr ui::Rect window{{0, 0}, {800, 600}};

TEST(ResizeZones, CornersTwelveEdgesSevenNothingInside) {
    struct Case {
        ui::Vec2 p;
        std::optional<ResizeEdge> zone;
    };
    // The points sit on the limits. (12, 12) still counts as a corner; at (13, 5) x has left the
    // corner but y is within the 7-point edge. (793, 300) is exactly 7 from the right side, while
    // (10, 300) is too far in for an edge and too far down for a corner. NaN matches no zone.
    const Case cases[] = {
        {{12, 12}, ResizeEdge::top_left},
        {{13, 5}, ResizeEdge::top},
        {{788, 590}, ResizeEdge::bottom_right},
        {{790, 8}, ResizeEdge::top_right},
        {{3, 595}, ResizeEdge::bottom_left},
        {{7, 300}, ResizeEdge::left},
        {{10, 300}, std::nullopt},
        {{793, 300}, ResizeEdge::right},
        {{400, 593}, ResizeEdge::bottom},
        {{400, 300}, std::nullopt},
        {{NAN, 3}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(resize_zone_at(window, c.p), c.zone) << c.p.x << "," << c.p.y;
    EXPECT_EQ(resize_zone_info(ResizeEdge::top_left).cursor, ui::CursorIcon::resize_nwse);
    EXPECT_EQ(resize_zone_info(ResizeEdge::top_left).hit_test_code, 13u);
    EXPECT_EQ(resize_zone_info(ResizeEdge::bottom).hit_test_code, 15u);
}

// Frames of a window 800 × 600 with the three buttons at (700, 10).
struct Chrome {
    ui::Context context;
    // Must be declared after context, from which it is constructed.
    ui::FrameDriver driver{context};
    double time = 0.0;
    // maximized and active are inputs the test sets between frames; closed is overwritten by every
    // frame, so it has to be read right after the frame in question.
    bool maximized = false, active = true, closed = false;
    std::vector<ResizeEdge> resizes;

    void frame(std::vector<InputEvent> events = {}) {
        // Passed by address below, so it has to live until driver.run returns.
        std::function<void(ResizeEdge)> handler = [&](ResizeEdge e) { resizes.push_back(e); };
        ui::FrameInput input{.display_size = {800, 600},
                             .time = time,
                             .events = std::move(events),
                             .window = {.maximized = maximized, .content = window}};
        driver.run(input, [&](ui::Region& root) {
            ui::Region strip = root.child({{700, 10}, {760, 36}}, "title");
            closed = window_controls(strip, chrome_colors_from_style(context), maximized, active,
                                     window_control_labels(Language::en));
            window_resize_edges(context, &handler);
        });
        // Each frame moves the clock half a second on, so consecutive events are never
        // simultaneous.
        time += 0.5;
    }
};

TEST(WindowResizeEdges, PressStartsAResizeExceptOverButtonsOrWhileMaximized) {
    Chrome c;
    c.frame();
    c.frame({InputEvent::pointer(ui::PointerButton::primary, true, {5, 5})});
    c.frame({InputEvent::pointer(ui::PointerButton::primary, false, {5, 5})});
    EXPECT_EQ(c.resizes, std::vector<ResizeEdge>{ResizeEdge::top_left});
    EXPECT_EQ(c.context.interaction().cursor(), ui::CursorIcon::resize_nwse);
    c.frame({InputEvent::pointer(ui::PointerButton::primary, true, {10, 300})});
    c.frame({InputEvent::pointer(ui::PointerButton::primary, false, {10, 300})});
    EXPECT_EQ(c.resizes.size(), 1u) << "L + 10 is outside the 7-point edge";

    // The buttons' rectangle reaches 3.5 points left of the strip and is stored for this pass.
    auto buttons = current_window_controls_rect(c.context);
    ASSERT_TRUE(buttons);
    EXPECT_FLOAT_EQ(buttons->min.x, 696.5f);
    // Takes the pointer away from the edge before the window is maximized, so the next press at
    // (5, 5) is a new approach to the same corner.
    c.frame({InputEvent::moved({400, 300})});
    c.maximized = true;
    c.frame({InputEvent::pointer(ui::PointerButton::primary, true, {5, 5})});
    c.frame({InputEvent::pointer(ui::PointerButton::primary, false, {5, 5})});
    EXPECT_EQ(c.resizes.size(), 1u) << "no zones while maximized";
}

TEST(WindowHitTest, AnswersZonesCaptionAndButtons) {
    // The areas overlap on purpose, so the cases prove the precedence: buttons before resize
    // zones, zones before the caption. (795, 5) lies in the top right corner and over the buttons
    // and must be normal; (400, 3) lies in the caption and on the top edge and must resize.
    WindowHitAreas areas{
        .content = window, .caption = ui::Rect{{0, 0}, {800, 36}}, .buttons = ui::Rect{{690, 0}, {800, 12}}};
    struct Case {
        ui::Vec2 p;
        bool maximized;
        WindowHitResult result;
    };
    const Case cases[] = {
        {{5, 5}, false, {WindowHit::resize, ResizeEdge::top_left}},
        {{400, 20}, false, {WindowHit::caption}},
        {{400, 3}, false, {WindowHit::resize, ResizeEdge::top}},
        {{795, 5}, false, {WindowHit::normal}},  // over the buttons
        {{5, 5}, true, {WindowHit::caption}},    // maximized: no zones
        {{400, 300}, false, {WindowHit::normal}},
    };
    for (const Case& c : cases) {
        // One areas object serves all cases, so the flag has to be set for each of them.
        areas.maximized = c.maximized;
        EXPECT_EQ(window_hit_at(areas, c.p), c.result) << c.p.x << "," << c.p.y;
    }
}

TEST(WindowControls, LabelsLookAndCommands) {
    ui::Response idle{};
    ui::Response hovered{.hovered = true};
    struct Case {
        const char* name;
        WindowControl kind;
        bool maximized, active, strip_hovered;
        ui::Response response;
        Color32 fill;
        bool glyph;
    };
    // An inactive window greys the buttons, yet the glyph still appears under the pointer. The
    // held-down fill is FF5F57 with every channel and the alpha at 0.8: 255 gives 204, 95 gives
    // 76, and 87 gives 69.6, rounded to 70.
    const Case cases[] = {
        {"close active", WindowControl::close, false, true, false, idle, ui::rgb(0xFF5F57), false},
        {"minimize under the strip", WindowControl::minimize, false, true, true, idle, ui::rgb(0xFEBC2E), true},
        {"inactive is grey", WindowControl::maximize, false, false, false, idle, ui::rgb(0x55555C), false},
        {"inactive shows its glyph under the pointer", WindowControl::close, false, false, false, hovered,
         ui::rgb(0x55555C), true},
        {"held down", WindowControl::close, false, true, true, {.pointer_down_on = true}, {204, 76, 70, 204}, true},
    };
    for (const Case& c : cases) {
        WindowControlLook look = window_control_look(c.kind, c.maximized, c.active, c.strip_hovered, c.response, false);
        EXPECT_EQ(look.fill, c.fill) << c.name;
        EXPECT_EQ(look.glyph, c.glyph) << c.name;
    }
    EXPECT_GT(window_control_look(WindowControl::maximize, true, true, true, idle, false).triangle_b, 2.0f) << "inward";

    // Runs the same clicks in both window states, since the middle button changes its label,
    // tooltip and command with them.
    for (bool maximized : {false, true}) {
        Chrome c;
        c.maximized = maximized;
        c.frame();
        std::vector<std::string> labels;
        for (const ui::AccessNode& n : c.context.interaction().access_tree()) labels.push_back(n.label);
        EXPECT_EQ(labels, (std::vector<std::string>{"Minimize", maximized ? "Restore" : "Maximize", "Close"}));
        // The strip starts at x 700 and the buttons are 21 points apart, so this is x 727.5; y 23
        // is halfway between 10 and 36.
        ui::Vec2 middle{700 + 21 + 6.5f, 23};
        c.frame({InputEvent::moved(middle)});
        c.frame({InputEvent::pointer(ui::PointerButton::primary, true, middle)});
        c.frame({InputEvent::pointer(ui::PointerButton::primary, false, middle)});
        // The command must be there in the frame of the release, and exactly once.
        EXPECT_EQ(c.context.interaction().window_commands(),
                  std::vector<ui::WindowCommand>{maximized ? ui::WindowCommand::restore : ui::WindowCommand::maximize});
        // Lets another second pass, then nudges the pointer by half a point, which stays on the
        // same button and must show its tooltip.
        c.time += 1.0;
        c.frame({InputEvent::moved(middle + ui::Vec2{0.5f, 0})});
        EXPECT_EQ(c.context.interaction().tooltips(), std::vector<std::string>{maximized ? "Restore" : "Maximize"});
        ui::Vec2 close{700 + 42 + 6.5f, 23};
        c.frame({InputEvent::pointer(ui::PointerButton::primary, true, close)});
        c.frame({InputEvent::pointer(ui::PointerButton::primary, false, close)});
        EXPECT_TRUE(c.closed);
    }
    // Compares with the text table instead of a literal, so a changed translation doesn't break
    // the test.
    EXPECT_EQ(window_control_labels(Language::de).close, kit_text(Language::de, "window.close"));
}

TEST(EdgeHighlight, NeedsRoomBetweenTheCorners) {
    // Insets of 10 on both sides of a width of 22 leave x from 10 to 12, too short for a line. The
    // next three fail on width, height and a NaN coordinate.
    EXPECT_FALSE(edge_highlight_line({{0, 0}, {22, 10}}, 10, 10)) << "x1 - x0 = 2";
    EXPECT_FALSE(edge_highlight_line({{0, 0}, {4, 10}}, 0, 0));
    EXPECT_FALSE(edge_highlight_line({{0, 0}, {40, 3}}, 0, 0));
    EXPECT_FALSE(edge_highlight_line({{NAN, 0}, {40, 30}}, 0, 0));
    // The line begins 2 points in although the inset passed is 1, ends at 40 - 6 = 34, and runs
    // one point below the top, at 10 + 1.
    auto line = edge_highlight_line({{0, 10}, {40, 30}}, 1, 6);
    ASSERT_TRUE(line);
    EXPECT_EQ((*line)[0], (ui::Vec2{2, 11}));
    EXPECT_EQ((*line)[1], (ui::Vec2{34, 11}));
}

TEST(CyclePhase, SamePhaseForTheSameElapsedTimeAndZeroWhenStopped) {
    ui::Context context;
    ui::FrameDriver driver(context);
    ui::WidgetId id = ui::widget_id("busy");
    std::vector<float> phases;
    // The first frame sets the start at 10.0. With period 1.2, elapsed times of 0.3, 1.5 and 2.7
    // all leave a remainder of 0.3, hence phase 0.25; the repeated 10.3 must give an identical
    // value.
    for (double t : {10.0, 10.3, 10.3, 11.5, 12.7}) {
        driver.run({.time = t}, [&](ui::Region&) { phases.push_back(cycle_phase(1.2f, context, id, false, true)); });
    }
    EXPECT_FLOAT_EQ(phases[0], 0.0f);
    EXPECT_NEAR(phases[1], 0.25f, 1e-5f);
    EXPECT_EQ(phases[1], phases[2]);
    EXPECT_NEAR(phases[3], 0.25f, 1e-5f);
    EXPECT_NEAR(phases[4], 0.25f, 1e-5f);
    // Reduced motion, a NaN period and a negative period each stop the cycle and drop its start
    // time.
    driver.run({.time = 13.0}, [&](ui::Region&) {
        EXPECT_EQ(cycle_phase(1.2f, context, id, true, true), 0.0f);
        EXPECT_EQ(cycle_phase(NAN, context, id, false, true), 0.0f);
        EXPECT_EQ(cycle_phase(-1.0f, context, id, false, true), 0.0f);
    });
    driver.run({.time = 13.6}, [&](ui::Region&) {
        // With no start time left, 13.6 becomes the new start.
        EXPECT_EQ(cycle_phase(1.2f, context, id, false, true), 0.0f) << "restarts after a stopped frame";
    });
}

}  // namespace
}  // namespace tarvel::olvan
