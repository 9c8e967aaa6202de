/*
 * Runs the page through toolkit frames, mostly with null panels, and compares the rectangles noted
 * by the seams with numbers worked out from the layout's ratios. A PageFixture owns one context,
 * so the phrase depth, the scroll offset and the focus carry over from one frame to the next; a
 * test that needs a clean state makes a new fixture. Tests of actions put a small operation into
 * the panel table and look at what the last frame returned.
 */
#include "player-kit/panel/layout/performance_view.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "player-kit/panel/frame/instrument_frame.hpp"
#include "player-kit/text/player_catalog.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::player_kit {
namespace {

using Rects = std::map<std::string, ui::Rect>;

// A context whose fonts are baked, drawing the page over the whole display.
struct PageFixture {
    ui::Context context;
    // Built from the context, so it has to be declared after it.
    ui::FrameDriver driver{context};
    PlayerView view;
    WorkingSettings working = new_working_settings(player::drum_part_profile);
    PerformancePanels panels;
    ActionSlot action;
    // Outside the display, so no panel is under the pointer until a test moves it.
    ui::Vec2 pointer{-1, -1};

    PageFixture() {
        view.catalog = player_catalog(olvan::Language::en);
        view.accent = {255, 119, 103};
        driver.run({}, [](ui::Region&) {});
    }

    // One frame through the central area's entry, or straight into the view when `direct`.
    Rects frame(ui::Vec2 size, std::vector<ui::InputEvent> events = {}, bool direct = false) {
        ui::FrameInput input{.display_size = size, .pointer = pointer, .events = std::move(events)};
        driver.run(input, [&](ui::Region& root) {
            // `direct` goes past the size limits, which would otherwise turn a small display into
            // a scrolled page at least 790 by 480.
            action = direct ? show_performance_view(root, root.rect(), view, working, panels)
                            : show_instrument_scroll(root, view, working, panels);
        });
        Rects rects;
        // Read after the run, as the records stay in memory until the view is drawn again. The map
        // sorts by name, so the drawing order is not tested through it.
        for (const PanelSeamRecord& record : panel_seam_records(context))
            rects[std::string(record.panel)] = record.rect;
        return rects;
    }
};

void expect_rect(const Rects& rects, const std::string& panel, ui::Rect expected) {
    // A failed ASSERT leaves only this helper, before at() could throw; the calling test goes on.
    ASSERT_TRUE(rects.contains(panel)) << panel;
    const ui::Rect& r = rects.at(panel);
    EXPECT_NEAR(r.min.x, expected.min.x, 1e-3) << panel;
    EXPECT_NEAR(r.min.y, expected.min.y, 1e-3) << panel;
    EXPECT_NEAR(r.max.x, expected.max.x, 1e-3) << panel;
    EXPECT_NEAR(r.max.y, expected.max.y, 1e-3) << panel;
}

TEST(PerformanceView, ExactGeometryAtTheWindowsTwoSizes) {
    PageFixture page;
    const Rects big = page.frame({1080, 694});
    // 0.156 × 692 = 107.95 is capped at 101, so the transport ends at 102.
    expect_rect(big, "transport", {{14, 1}, {1066, 102}});
    // The performance region is 590 high and 0.258 of that is 152.22, so the chords start at 693 -
    // 152.22 = 540.78. The divider takes the 8 points above, and the upper pane ends at 532.78.
    expect_rect(big, "chords", {{14, 540.78f}, {1066, 693}});
    // The upper pane is 429.78 high, so its band is 203.286 high and starts at 329.494; the stage
    // stops 8 points before that.
    expect_rect(big, "stage", {{26, 111}, {1054, 321.494f}});
    expect_rect(big, "mood", {{14, 329.494f}, {250.7f, 532.78f}});
    expect_rect(big, "gesture", {{250.7f, 329.494f}, {554.728f, 532.78f}});
    expect_rect(big, "phrasing", {{554.728f, 329.494f}, {818.78f, 532.78f}});
    expect_rect(big, "technique", {{818.78f, 329.494f}, {1066, 532.78f}});
    EXPECT_FALSE(big.contains("status-strip"));
    EXPECT_NEAR(*page.context.memory().get_temp<float>(phrase_depth_id(ui::widget_id("root").with("performance"))),
                152.22f, 1e-3)
        << "the depth is written back every frame";

    PageFixture fresh;  // the depth is kept, so the second size starts from a fresh context
    const Rects small = fresh.frame({800, 574});
    // No limit applies at this size: the transport is 0.156 × 572 = 89.232 high, the depth 0.258 ×
    // 481.768 = 124.296 and the band 0.473 × 349.472 = 165.3.
    expect_rect(small, "transport", {{14, 1}, {786, 90.232f}});
    expect_rect(small, "chords", {{14, 448.704f}, {786, 573}});
    expect_rect(small, "stage", {{26, 99.232f}, {774, 267.404f}});
    expect_rect(small, "mood", {{14, 275.404f}, {187.7f, 440.704f}});
    expect_rect(small, "gesture", {{187.7f, 275.404f}, {410.808f, 440.704f}});
    expect_rect(small, "technique", {{604.58f, 275.404f}, {786, 440.704f}});
}

TEST(PerformanceView, DirectOrScrolledByTheAreaAndTheBuild) {
    struct Case {
        const char* name;
        ui::Vec2 area;
        bool plugin;
        float content_width;   // the transport's right edge + 14
        float content_height;  // the chords pane's bottom + 1
    };
    // Each pair stands on the two sides of one limit: the width, the standalone height and the
    // plug-in height.
    const Case cases[] = {
        {"744 wide scrolls with 790 of content", {744, 600}, false, 790, 600},
        {"745 wide is drawn directly", {745, 600}, false, 745, 600},
        {"standalone 480 high is direct", {900, 480}, false, 900, 480},
        {"standalone 479 high scrolls to 480", {900, 479}, false, 900, 480},
        {"plug-in 506 high is direct", {900, 506}, true, 900, 506},
        {"plug-in 505 high scrolls to 506", {900, 505}, true, 900, 506},
    };
    for (const Case& c : cases) {
        PageFixture page;
        page.view.plugin_mode = c.plugin;
        const Rects rects = page.frame(c.area);
        // The noted rectangles are not cut to the viewport, so the right edge tells the content's
        // width even where it lies outside: 776 + 14 = 790 on a display 744 wide.
        EXPECT_NEAR(rects.at("transport").max.x + 14.0f, c.content_width, 1e-3) << c.name;
        // In the plug-in the strip is the lowest part, and the chords end 26 points higher.
        const float bottom = c.plugin ? rects.at("status-strip").max.y : rects.at("chords").max.y;
        EXPECT_NEAR(bottom + 1.0f, c.content_height, 1e-3) << c.name;
        if (c.plugin) {
            EXPECT_NEAR(rects.at("status-strip").height(), 26.0f, 1e-3) << c.name;
            EXPECT_NEAR(rects.at("chords").max.y, rects.at("status-strip").min.y, 1e-3) << c.name;
        }
    }
}

TEST(PerformanceView, TheWheelScrollsANarrowAreaWithinItsContent) {
    PageFixture page;
    page.pointer = {300, 300};
    // The content becomes 790 by 500, which leaves 90 points to scroll sideways and none
    // vertically.
    const ui::Vec2 area{700, 500};
    const float left_at_rest = page.frame(area).at("transport").min.x;
    auto wheel = [](float dx) {
        ui::InputEvent e{ui::InputEvent::Kind::wheel};
        e.wheel = {dx, 0};
        return std::vector<ui::InputEvent>{ui::InputEvent::moved({300, 300}), e};
    };
    // The wheel is subtracted from the kept offset: 0 + 40 = 40, then 40 + 400 held at 90, then 90
    // - 500 held at 0. The frames build on each other, so their order matters.
    EXPECT_NEAR(page.frame(area, wheel(-40)).at("transport").min.x, left_at_rest - 40, 1e-3);
    EXPECT_NEAR(page.frame(area, wheel(-400)).at("transport").min.x, left_at_rest - 90, 1e-3)
        << "held at the content's 790 - 700";
    EXPECT_NEAR(page.frame(area, wheel(500)).at("transport").min.x, left_at_rest, 1e-3);
}

TEST(PerformanceView, BandsAndDepthFollowTheRulesAtTheirLimits) {
    struct Case {
        const char* name;
        float inner_height;
        float transport;
    };
    // 0.156 × 700 = 109.2 comes down to 101, and 0.156 × 400 = 62.4 goes up to 79. The rectangle
    // is 2 points higher than the inner height for the one-point margins.
    for (const Case& c : {Case{"capped", 700, 101}, Case{"raised", 400, 79}}) {
        const PerformanceLayout layout = performance_layout({{0, 0}, {900, c.inner_height + 2}}, false);
        EXPECT_NEAR(layout.transport.height(), c.transport, 1e-3) << c.name;
    }
    // A 300-high performance region has 292 after the divider, under 96 + 287: the depth is fixed.
    PageFixture page;
    const float height = 300.0f + 1 + 79 + 1 + 1;  // frame, raised transport, gap, frame
    // Stored before the frame to show that it has no effect here: the chords get 96 × 292 / 383 =
    // 73.19, not 250.
    page.context.memory().insert_temp(phrase_depth_id(ui::widget_id("root").with("performance")), 250.0f);
    // Drawn directly because 382 is under the minimum of 480; the scrolled page would have a
    // higher performance region.
    const Rects rects = page.frame({900, height}, {}, true);
    EXPECT_NEAR(rects.at("chords").height(), 96.0f * 292.0f / 383.0f, 1e-3);
}

TEST(PerformanceView, ADegenerateAreaDrawsWithoutFailing) {
    // Widths of 0 and 10 are less than the two side margins of 14, so the inner width is negative.
    // At 20 high the transport is still 79, which leaves the performance region a negative height.
    for (ui::Vec2 size : {ui::Vec2{0, 0}, ui::Vec2{10, 10}, ui::Vec2{30, 600}, ui::Vec2{2000, 20}}) {
        PageFixture page;
        const Rects rects = page.frame(size, {}, true);
        EXPECT_TRUE(rects.contains("transport")) << size.x << "x" << size.y;
        EXPECT_EQ(page.action, std::nullopt);
    }
}

TEST(PerformanceView, AStoredDepthThatIsNotFiniteGivesTheDefault) {
    PageFixture page;
    const ui::WidgetId depth = phrase_depth_id(ui::widget_id("root").with("performance"));
    page.frame({1080, 694});
    // 200 leaves 590 - 8 - 200 = 382 for the upper pane, more than its minimum of 287, so the
    // split has no reason to change it.
    page.context.memory().insert_temp(depth, 200.0f);
    EXPECT_NEAR(page.frame({1080, 694}).at("chords").height(), 200.0f, 1e-3) << "a stored depth is used";
    // NaN is still a stored value, so value_or passes it on, and it is the split that goes back to
    // the default size.
    page.context.memory().insert_temp(depth, NAN);
    EXPECT_NEAR(page.frame({1080, 694}).at("chords").height(), 152.22f, 1e-3);
}

// Panels of the test that write the slot or hold the keyboard focus.
void transport_writes_a_style(ui::Region&, ui::Rect, const PlayerView&, WorkingSettings&, ActionSlot& slot) {
    slot = action::ChooseStyle{3};
}
void chords_holds_focus(ui::Region& pane, const PlayerView&, WorkingSettings&, ActionSlot&) {
    const ui::WidgetId field = pane.id().with("chart-field");
    (void)pane.interact(pane.rect(), field, ui::Sense::clicks_and_focus());
    pane.context().interaction().request_focus(field);
}
// Reports a press in each frame it is drawn and checks the record on the way; index 1 is the
// bassDrum label.
std::optional<sync::AuditionNote> stage_pressed(const StageRecord& record, ui::Region&, ui::Rect, ui::WidgetId) {
    EXPECT_EQ(record.group_texts[1], "Kick");
    EXPECT_EQ(record.playhead_rule, PlayheadRule::wrap);
    EXPECT_EQ(record.role_name, "Acoustic drums");
    return sync::AuditionNote{.duration_ms = 400, .key = 38, .string = 0, .velocity = 100, .spare = 0};
}

TEST(PerformanceView, SpacePlaysAfterEveryPanelUnlessAFieldHasFocus) {
    const std::vector<ui::InputEvent> space{ui::InputEvent::key_event(ui::Key::space, true),
                                            ui::InputEvent::key_event(ui::Key::space, false)};
    PageFixture page;
    page.panels.transport = transport_writes_a_style;
    page.frame({1080, 694});
    EXPECT_EQ(page.action, ActionSlot(action::ChooseStyle{3})) << "a panel's write is the frame's action";
    page.frame({1080, 694}, space);
    EXPECT_EQ(player_action_tag(page.action), 13) << "Space replaces the panel's write";

    PageFixture focused;
    focused.panels.chords = chords_holds_focus;
    focused.frame({1080, 694});
    focused.frame({1080, 694});
    // Checked first, because without focus Space would start playback and the expectation below
    // would fail for another reason.
    ASSERT_TRUE(focused.context.interaction().focused());
    focused.frame({1080, 694}, space);
    EXPECT_EQ(focused.action, std::nullopt) << "Space belongs to the focused field";
}

TEST(PerformanceView, AStagePressBecomesAnAudition) {
    PageFixture page;
    page.panels.stage = stage_pressed;
    page.frame({1080, 694});
    // Fatal, because the next line dereferences the action, and std::get throws for another kind.
    ASSERT_EQ(player_action_tag(page.action), 7);
    EXPECT_EQ(std::get<action::Audition>(*page.action).note,
              (sync::AuditionNote{.duration_ms = 400, .key = 38, .string = 0, .velocity = 100, .spare = 0}));
}

TEST(PerformanceView, TheVoicePageTakesTheWholeBand) {
    struct Case {
        player::PartRole role;
        const char* page;
    };
    for (const Case& c : {Case{player::PartRole::Drums, "mixer"}, Case{player::PartRole::Keys, "sound"},
                          Case{player::PartRole::Bass, "sound"}, Case{player::PartRole::Guitar, "sound"}}) {
        PageFixture page;
        page.view.role = c.role;
        // Set before the frame, since the view asks for it while drawing, and set for the same
        // role as the view's.
        toggle_voice_page(page.context, c.role, true);
        const Rects rects = page.frame({1080, 694});
        // The same rectangle the four columns fill together, from the left edge of mood to the
        // right edge of technique.
        expect_rect(rects, c.page, {{14, 329.494f}, {1066, 532.78f}});
        EXPECT_FALSE(rects.contains("mood")) << c.page;
        EXPECT_FALSE(rects.contains("technique")) << c.page;
    }
}

}  // namespace
}  // namespace tarvel::player_kit
