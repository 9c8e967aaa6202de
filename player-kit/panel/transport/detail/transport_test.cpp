/*
 * Checks the transport strip by scripted pointer and keyboard input, and its arithmetic by direct
 * calls. Each fixture draws the strip into a root region; a test sets `view` and `working` first,
 * plays input, then compares the working settings and the collected actions. Pointer targets come
 * from transport_slots with the same rectangle that is drawn, so they follow changes of the slot
 * layout. Cases that must not affect each other get a fixture of their own.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "player-kit/panel/transport/transport.hpp"
#include "test-support/panel_script/panel_harness.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Rect band{{14, 1}, {1066, 102}};
const TransportSlots slots = transport_slots(band);
const float cy = band.center().y;

// Must build the id as the strip does, from the root region's id and the control's key.
ui::WidgetId control(std::string_view key) { return ui::widget_id("root").with(key); }

struct Transport : testing::PanelHarness {
    Transport()
        : PanelHarness([](ui::Region& root, const PlayerView& view, WorkingSettings& working, ActionSlot& slot) {
              show_transport(root, band, view, working, slot);
          }) {}
    // The position of the last action's type in PlayerAction: 0 for a live edit and 12 for a level
    // change in the tests below. Reordering those types changes the numbers.
    std::size_t tag() const { return actions.empty() ? no_player_action_tag : actions.back().index(); }
};

// The middle of the play button and the take knob. For the lever it is 9.5 points above the
// middle, still inside the clickable band.
ui::Vec2 centre(ui::Rect slot) { return {slot.center().x, cy - 9.5f}; }
ui::Vec2 well() { return {slots.tempo.center().x, cy - 8.5f}; }

TEST(Transport, ButtonsByPointerAndByKeyboard) {
    struct Case {
        const char* name;
        ViewKind kind;
        std::uint8_t take_slot;
        ui::Rect slot;
        std::string_view key;
        std::optional<PlayerAction> expected;
    };
    const Case cases[] = {
        {"play", ViewKind::own_performance, 0, slots.play, "start-stop", action::TogglePlay{}},
        {"new take", ViewKind::own_performance, 0, slots.take, "next-take", action::NewTake{}},
        {"new take in a part scope with takes", ViewKind::part_scope_takes, 0, slots.take, "next-take",
         action::NewTake{}},
        {"no new take in a fixed part scope", ViewKind::part_scope_fixed, 0, slots.take, "next-take", std::nullopt},
        {"lever to take B", ViewKind::own_performance, 0, slots.lever, "flip", action::SelectTake{1}},
        {"lever back to take A", ViewKind::own_performance, 1, slots.lever, "flip", action::SelectTake{0}},
        {"lever in a part scope", ViewKind::part_scope_fixed, 0, slots.lever, "flip", action::SelectTake{1}},
    };
    for (const Case& c : cases) {
        // Each case runs once by each input on a new fixture, so the first action cannot hide a
        // missing second one.
        for (bool keyboard : {false, true}) {
            Transport t;
            t.view.kind = c.kind;
            t.working.take_slot = c.take_slot;
            if (keyboard) {
                bool reached = t.script.tab_to(control(c.key));
                EXPECT_EQ(reached, c.expected.has_value()) << c.name << ": a disabled control takes no focus";
                // A control that is expected to be disabled ends here; its pointer run still has
                // to show that a click publishes nothing.
                if (!reached) continue;
                t.script.key(ui::Key::enter);
            } else {
                t.script.click(centre(c.slot));
            }
            if (c.expected) {
                ASSERT_EQ(t.actions.size(), 1u) << c.name << (keyboard ? " by keyboard" : " by pointer");
                EXPECT_EQ(t.actions[0], *c.expected) << c.name;
            } else {
                EXPECT_TRUE(t.actions.empty()) << c.name;
            }
        }
    }
}

TEST(Transport, TempoDragClampsAccumulatesAndResets) {
    struct Case {
        const char* name;
        std::uint16_t from;
        float per_frame;  // points upwards each frame
        int frames;
        std::uint16_t to;
    };
    // The end value is the start plus per_frame * frames, clamped: 106 + 30 = 136, 200 + 30 stops
    // at 220, 50 - 40 stops at 40. The last case adds 0.3 * 40 = 12, which is lost if the fraction
    // is dropped between frames.
    const Case cases[] = {
        {"30 points up", 106, 7.5f, 4, 136},
        {"stops at 220", 200, 7.5f, 4, 220},
        {"stops at 40", 50, -10.0f, 4, 40},
        {"0.3 points a frame still moves", 106, 0.3f, 40, 118},
    };
    for (const Case& c : cases) {
        Transport t;
        t.working.settings.bpm = c.from;
        ui::Vec2 at = well();
        t.script.press(at);
        // Each position is measured from the press point, so the pointer moves by per_frame in
        // every frame.
        for (int i = 1; i <= c.frames; ++i) t.script.move({at.x, at.y - c.per_frame * static_cast<float>(i)});
        t.script.release();
        EXPECT_EQ(t.working.settings.bpm, c.to) << c.name;
        EXPECT_EQ(t.tag(), 0u) << c.name;
    }
    Transport reversed;
    reversed.working.settings.bpm = 215;
    ui::Vec2 at = well();
    reversed.script.press(at);
    // The first move asks for 255 and is held at 220; the second comes back by 2 points.
    reversed.script.move({at.x, at.y - 40});
    reversed.script.move({at.x, at.y - 38});
    EXPECT_EQ(reversed.working.settings.bpm, 218) << "the stored value is clamped, so reversing answers at once";
}

TEST(Transport, TempoDoubleClickAndArrows) {
    Transport t;
    t.working.settings.bpm = 150;
    t.script.double_click(well());
    // The reset value is the default tempo of the view's profile, 106 in the harness's view.
    EXPECT_EQ(t.working.settings.bpm, 106);
    EXPECT_EQ(t.tag(), 0u);
    t.working.settings.bpm = 220;
    // Drops the action of the double click, so that the count below covers the key press alone.
    t.actions.clear();
    ASSERT_TRUE(t.script.tab_to(control("tempo")));
    t.script.key(ui::Key::arrow_up);
    EXPECT_EQ(t.working.settings.bpm, 220);
    ASSERT_EQ(t.actions.size(), 1u) << "ArrowUp at 220 still publishes";
    EXPECT_EQ(t.actions[0], PlayerAction{action::LiveEdit{}});
    t.script.key(ui::Key::arrow_down);
    EXPECT_EQ(t.working.settings.bpm, 219);
}

TEST(Transport, FollowHostTempo) {
    Transport t;
    t.view.follow_host = true;
    t.view.host_tempo = 123.4f;
    EXPECT_EQ(tempo_digits(t.view, 106), "123");
    // While following, the whole band around the slot is one switch, so a click on the well
    // reaches it.
    t.script.click(well());
    ASSERT_EQ(t.actions.size(), 1u);
    EXPECT_EQ(t.actions[0], PlayerAction{action::ToggleFollowHost{}});
    Transport scoped;
    scoped.view = testing::view_of(player::PartRole::Drums, ViewKind::part_scope_takes);
    scoped.view.follow_host = true;
    scoped.view.host_tempo = 123.4f;
    scoped.script.click(well());
    EXPECT_TRUE(scoped.actions.empty()) << "a part scope shows the host's tempo but does not switch it";
    Transport none;
    none.view.follow_host = true;  // no host tempo: the normal display
    EXPECT_EQ(tempo_digits(none.view, 96), " 96");
    none.script.double_click(well());
    EXPECT_EQ(none.working.settings.bpm, 106);
}

TEST(Transport, OutputDialDragArrowsAndReset) {
    // The centre of the dial's target, which runs from cy - 33 to cy + 13.
    ui::Vec2 dial{slots.output.center().x, cy - 10};
    Transport t;
    // The level starts at 0.85, so the added 0.2 would give 1.05.
    t.script.drag(dial, {dial.x + 27, dial.y}, 3);  // 27 points right: +0.2
    EXPECT_NEAR(t.working.level, 1.0f, 1e-6f) << "clamped at 1";
    EXPECT_EQ(t.tag(), 12u);
    t.working.level = 0.5f;
    // 27 points down take away 27 / 135 = 0.2.
    t.script.drag(dial, {dial.x, dial.y + 27}, 3);
    EXPECT_NEAR(t.working.level, 0.3f, 1e-5f);
    t.actions.clear();
    t.working.level = 0.85f;
    t.script.double_click(dial);
    EXPECT_TRUE(t.actions.empty()) << "already at 0.85";
    t.working.level = 0.4f;
    t.script.wait(0.5);  // a new double click, not the third and fourth click of one
    t.script.double_click(dial);
    EXPECT_FLOAT_EQ(t.working.level, 0.85f);
    EXPECT_EQ(t.tag(), 12u);
    ASSERT_TRUE(t.script.tab_to(control("gain")));
    t.script.key(ui::Key::arrow_down);
    EXPECT_NEAR(t.working.level, 0.825f, 1e-6f);
}

TEST(Transport, LevelRingAndDigits) {
    // The floor itself counts as silence, because the comparison is strict.
    EXPECT_FALSE(level_dot_lit(0, 0.0004f, false));
    EXPECT_TRUE(level_dot_lit(0, 0.001f, false));
    // The square root of 0.95 is about 0.975, above the 15 / 16 = 0.9375 that this dot needs. Dot
    // 16 needs more than 1, so a full meter leaves it dark.
    EXPECT_TRUE(level_dot_lit(15, 0.95f, false));
    EXPECT_FALSE(level_dot_lit(16, 1.0f, false));
    EXPECT_FALSE(level_dot_lit(3, 1.0f, true)) << "dark while the device has failed";
    EXPECT_FLOAT_EQ(dragged_tempo(106, {0.0f, -30.0f}), 136.0f);
    EXPECT_FLOAT_EQ(dragged_tempo(106, {10.0f, 0.0f}), 110.0f);
}

TEST(Transport, AccessibleDescriptions) {
    Transport t;
    // One frame without input is enough: the controls publish their descriptions while they are
    // drawn.
    t.script.frame();
    std::vector<std::pair<std::string, std::optional<double>>> nodes;
    for (const ui::AccessNode& n : t.script.context().interaction().access_tree())
        nodes.emplace_back(n.label, n.number);
    auto has = [&](std::string label) {
        return std::any_of(nodes.begin(), nodes.end(), [&](const auto& n) { return n.first == label; });
    };
    EXPECT_TRUE(has("Tempo 106"));
    EXPECT_TRUE(has("New take"));
    EXPECT_TRUE(has("Compare takes"));
    EXPECT_TRUE(has("Play"));
    auto output = std::find_if(nodes.begin(), nodes.end(), [](const auto& n) { return n.first == "Output"; });
    // Stops the test before the iterator is read if the dial has published no description.
    ASSERT_NE(output, nodes.end());
    // The number is the starting level; of the strip's own controls only the dial sets one.
    EXPECT_NEAR(*output->second, 0.85, 1e-6);
}

}  // namespace
}  // namespace tarvel::player_kit
