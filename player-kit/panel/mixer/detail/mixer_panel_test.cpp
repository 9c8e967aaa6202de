/*
 * Runs the whole mixer panel in a fixed rectangle and plays clicks, drags and keys at it, then
 * checks the channel values and the published actions. Pointer targets come from StripGeometry,
 * which repeats the panel's layout arithmetic, while keyboard targets are found by rebuilding
 * widget ids. Either kind breaks when the panel's layout or id scheme changes, so those have to be
 * kept in step. The pure level functions are also called directly for labels and limits.
 */
#include <gtest/gtest.h>

#include "player-kit/panel/mixer/mixer_panel.hpp"
#include "test-support/panel_script/panel_harness.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Rect band{{14, 329.494f}, {1066, 532.78f}};

// Wires the panel into the harness, which supplies the working settings, the input script and the
// list of actions the tests read.
struct Mixer : testing::PanelHarness {
    Mixer()
        : PanelHarness([](ui::Region& root, const PlayerView& view, WorkingSettings& working, ActionSlot& slot) {
              show_mixer_panel(root, band, view, working, slot);
          }) {}
    player::Channel& channel(int s) { return working.settings.sound.kit.channels[static_cast<std::size_t>(s)]; }
};

// Centres of one strip's controls, worked out with the same constants as show_mixer_panel and its
// helpers.
struct StripGeometry {
    float u, v, j;
    ui::Vec2 name() const { return {(u + v) / 2, band.min.y + 17.5f}; }
    // The touch area runs from u + 1 to j − 1, so the two offsets cancel and the centre is (u + j)
    // / 2.
    float fader_x() const { return (u + 1 + j - 1) / 2; }
    ui::Vec2 pan() const {
        float g = band.min.y + 33, f = band.max.y - 5;
        return {(j + v) / 2, (g + g + 0.48f * (f - g)) / 2};
    }
    ui::Vec2 solo() const {
        float g = band.min.y + 33, f = band.max.y - 5, h = g + 0.48f * (f - g), m = (f - (h + 1)) / 2;
        return {(j + v) / 2, h + 1 + m / 2};
    }
};
StripGeometry strip(int s) {
    float pitch = (band.width() - 12) / 6, u = band.min.x + 9 + static_cast<float>(s) * pitch, v = u + pitch - 6;
    return {u, v, u + 0.562f * (v - u)};
}

TEST(Mixer, NameButtonsAuditionTheirDrum) {
    // Written out here instead of taken from the panel, so a reordered or altered strip makes the
    // test fail.
    constexpr std::uint8_t notes[] = {36, 38, 42, 45, 51, 49};
    for (int s = 0; s < 6; ++s) {
        // A fresh panel per strip keeps the action list at exactly one entry.
        Mixer m;
        m.script.click(strip(s).name());
        ASSERT_EQ(m.actions.size(), 1u) << s;
        EXPECT_EQ(m.actions[0], (PlayerAction{action::Audition{sync::AuditionNote{350, notes[s], 0, 95, 0}}})) << s;
    }
    Mixer keyboard;
    ASSERT_TRUE(keyboard.script.tab_to(ui::widget_id("root").with("hit-channel").with_number(38)));
    keyboard.script.key(ui::Key::enter);
    ASSERT_EQ(keyboard.actions.size(), 1u);
    EXPECT_EQ(keyboard.actions[0], (PlayerAction{action::Audition{sync::AuditionNote{350, 38, 0, 95, 0}}}));
}

TEST(Mixer, FaderEndsAndLabels) {
    Mixer m;
    // Starts bypassed so that the clearing done by a level change can be seen.
    m.working.settings.sound.bypass = true;
    StripGeometry s = strip(1);
    // Ends on the level text under the track. The formula gives about −76 there, so this also
    // covers the clamp to −60.
    m.script.drag({s.fader_x(), band.center().y}, {s.fader_x(), band.max.y - 8});
    EXPECT_EQ(m.channel(1).db, -60);
    EXPECT_EQ(db_label(m.channel(1).db), "\u2212\u221E");
    EXPECT_EQ(m.actions.back(), PlayerAction{action::LiveEdit{}});
    EXPECT_FALSE(m.working.settings.sound.bypass) << "a kit change clears the bypass";
    // The pause keeps the next press from being taken together with the previous gesture.
    m.script.wait(0.5);
    // Ends above the track, where the formula gives about 38 dB and the clamp holds it at 12.
    m.script.drag({s.fader_x(), band.center().y}, {s.fader_x(), band.min.y + 2});
    EXPECT_EQ(m.channel(1).db, 12);
    EXPECT_EQ(db_label(12), "+12 dB");
    EXPECT_EQ(db_label(0), "+0 dB");
    EXPECT_EQ(db_label(-12), "-12 dB");
}

TEST(Mixer, FaderDoubleClickPublishesOnlyAChange) {
    // At the 0 dB mark a click keeps 0 dB, so a double click there changes nothing.
    float y0 = band.min.y + 34, y1 = band.max.y - 23, travel = y1 - y0 - 24, c = (y0 + y1) / 2;
    // The same third of the travel above the centre at which the panel paints its amber mark.
    ui::Vec2 mark{strip(0).fader_x(), c - travel / 3};
    EXPECT_EQ(fader_db_at(c, travel, mark.y), 0);
    Mixer m;
    m.script.double_click(mark);
    EXPECT_TRUE(m.actions.empty());
    // Starting away from 0 dB, the same gesture now has something to change and must publish an
    // edit.
    m.channel(0).db = -20;
    m.script.wait(0.5);
    m.script.double_click(mark);
    EXPECT_EQ(m.channel(0).db, 0);
    EXPECT_EQ(m.actions.back(), PlayerAction{action::LiveEdit{}});
}

// One key is sent to the fader and then to the pan dial of the hi-hat strip. The expected values
// differ where the ranges do: a level ends at −60 and 12, a pan at −100 and 100.
TEST(Mixer, KeyboardStepsOfLevelAndPan) {
    struct Case {
        const char* name;
        std::int8_t from;
        ui::Key key;
        ui::Modifiers modifiers;
        std::int8_t level, pan;
    };
    const Case cases[] = {
        {"arrow up", 0, ui::Key::arrow_up, {}, 2, 2},
        {"arrow down", 0, ui::Key::arrow_down, {}, -2, -2},
        {"page up", 0, ui::Key::page_up, {}, 10, 10},
        {"home", 0, ui::Key::home, {}, -60, -100},
        {"end", -30, ui::Key::end, {}, 12, 100},
        {"shift+arrow (0.4) changes nothing", 0, ui::Key::arrow_up, {.shift = true}, 0, 0},
        {"at the bottom", -100, ui::Key::arrow_down, {}, -60, -100},
    };
    for (const Case& c : cases) {
        Mixer m;
        // The starting value suits a pan; for the level it is raised to −60, the lowest a fader
        // holds.
        m.channel(2).db = static_cast<std::int8_t>(std::max<int>(c.from, -60));
        m.channel(2).pan = c.from;
        ASSERT_TRUE(m.script.tab_to(ui::widget_id("root").with("volume").with("Hi-hat"))) << c.name;
        m.script.key(c.key, c.modifiers);
        EXPECT_EQ(m.channel(2).db, c.level) << c.name;
        ASSERT_TRUE(m.script.tab_to(ui::widget_id("root").with("pan").with("Hi-hat"))) << c.name;
        m.script.key(c.key, c.modifiers);
        EXPECT_EQ(m.channel(2).pan, c.pan) << c.name;
    }
    // −58 with −0.01 is a step of −2, which lands on −60.
    EXPECT_EQ(stepped_db(-58, -0.01f), -60) << "below -59 reads silent";
    // 11 with 0.05 would be 21, held at the top.
    EXPECT_EQ(stepped_db(11, 0.05f), 12);
}

TEST(Mixer, SwitchesFlipTheirByte) {
    for (bool keyboard : {false, true}) {
        Mixer m;
        if (keyboard) {
            // Note 51 belongs to strip 4, so both routes reach the same solo switch.
            ASSERT_TRUE(m.script.tab_to(ui::widget_id("root").with_number(51).with("S")));
            m.script.key(ui::Key::enter);
        } else {
            m.script.click(strip(4).solo());
        }
        EXPECT_TRUE(m.channel(4).solo);
        // Checks that the neighbouring switch, whose id differs just by its letter, did not react.
        EXPECT_FALSE(m.channel(4).mute);
        ASSERT_EQ(m.actions.size(), 1u);
        EXPECT_EQ(m.actions[0], PlayerAction{action::LiveEdit{}});
    }
}

TEST(Mixer, PanDrag) {
    Mixer m;
    ui::Vec2 at = strip(3).pan();
    // Two frames of 10 points: the first gives 13.5 and rounds up to 14, and the second starts
    // from that rounded 14, not from 13.5.
    m.script.drag(at, {at.x + 20, at.y}, 2);  // round(pan + 1.35 × (dx − dy)) each frame: 14, then 28
    EXPECT_EQ(m.channel(3).pan, 28);
    m.script.wait(0.5);
    m.script.double_click(at);
    EXPECT_EQ(m.channel(3).pan, 0);
}

}  // namespace
}  // namespace tarvel::player_kit
