/*
 * Checks the insert strip at three levels: the layout numbers, the header and value rules as a
 * plain function, and the whole strip driven by pointer and keyboard through scripted frames.
 * Small builders make the insert states that the tables combine with expected results. The
 * scripted tests share a fixture that clears the action slot before each frame and records the
 * command a frame leaves behind, so a table row can list the expected commands in order.
 */
#include "player-kit/inserts/insert_strip/insert_strip.hpp"

#include <gtest/gtest.h>

#include <map>

#include "player-kit/text/player_catalog.hpp"
#include "test-support/panel_script/panel_script.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Rect strip{{100, 100}, {700, 280}};  // 600 wide
constexpr ui::Color32 amber = ui::rgb(0xFFB44B);
constexpr ui::Color32 cream = ui::rgb(0xF4E6C7);
constexpr ui::Color32 green = ui::rgb(0x7CF4BE);

PlayerView view_with(std::optional<InsertStatusView> insert) {
    PlayerView view;
    view.role = player::PartRole::Bass;
    view.catalog = player_catalog(olvan::Language::en);
    view.insert = std::move(insert);
    return view;
}

InsertStatusView loaded(bool bypassed) {
    InsertStatusView s;
    s.loaded_name = "ZamComp";
    s.bypassed = bypassed;
    return s;
}
// A null key leaves the status unset, which exercises the header's fallback text; a given key
// replaces that header while the value stays the saved name.
InsertStatusView waiting(const char* key) {
    InsertStatusView s;
    s.waiting_name = "Saved comp";
    if (key) s.status_key = key;
    return s;
}
InsertStatusView captioned() {
    InsertStatusView s = loaded(false);
    s.loaded_caption = "Bus comp";
    return s;
}
// Has a status but neither a waiting nor a loaded name, so the status text lands in the value line
// and the header still invites a choice.
InsertStatusView failing(const char* key) {
    InsertStatusView s;
    s.status_key = key;
    return s;
}
InsertStatusView looking() {
    InsertStatusView s;
    s.lookup_running = true;
    return s;
}

// The inner width is 600 - 2 × 22 = 556, giving 0.16 × 556 = 88.96 for the knob column and 0.86 ×
// 88.96 = 76.5 for the lever column. The lever is compared with a tolerance because its width is
// recovered by subtracting two larger floats.
TEST(InsertStrip, SixHundredPointsWide) {
    const InsertStripLayout l = insert_strip_layout(strip);
    EXPECT_FLOAT_EQ(l.knob_width, 88.96f);
    EXPECT_FLOAT_EQ(l.knob_right - l.left, 88.96f);
    EXPECT_NEAR(l.right - l.lever_left, 76.5f, 0.01f);
    EXPECT_FLOAT_EQ(l.well.height(), 91.0f) << "0.6 × 168 held at its ceiling";
}

TEST(InsertStrip, WellHeaderAndValueByTheFirstRuleThatApplies) {
    struct Case {
        const char* name;
        std::optional<InsertStatusView> insert;
        bool hot;
        std::string_view header;
        ui::Color32 header_colour;
        std::string_view value;
        ui::Color32 value_colour;
    };
    // The rows pin the precedence: hover beats a running lookup for the colour but keeps the
    // lookup's text, a status key beats the relink text, and a caption beats the plug-in's name.
    const Case cases[] = {
        {"nothing hosted", std::nullopt, false, "Choose VST3…", cream, "Direct", green},
        {"hovered", std::nullopt, true, "Choose VST3…", amber, "Direct", green},
        {"hovered during a lookup", looking(), true, "Looking for plug-in…", amber, "Direct", green},
        {"a lookup runs", looking(), false, "Looking for plug-in…", cream, "Direct", green},
        {"a saved insert is missing", waiting("vstMissing"), false, "Plug-in not installed", cream, "Saved comp",
         amber},
        {"a saved insert waits", waiting(nullptr), false, "Locate plug-in", cream, "Saved comp", amber},
        {"bypassed", loaded(true), false, "Bypass", cream, "ZamComp", green},
        {"active", loaded(false), false, "Connected", cream, "ZamComp", green},
        {"caption before the name", captioned(), false, "Connected", cream, "Bus comp", green},
        {"a failure without a saved insert", failing("device"), false, "Choose VST3…", cream, "Audio unavailable",
         amber},
    };
    for (const Case& c : cases) {
        // Kept in a named variable because the returned texts are views into it; the overload for
        // a temporary view is deleted.
        const PlayerView view = view_with(c.insert);
        const WellText t = insert_well_text(view, c.hot);
        EXPECT_EQ(t.header, c.header) << c.name;
        EXPECT_EQ(t.header_colour, c.header_colour) << c.name;
        EXPECT_EQ(t.value, c.value) << c.name;
        EXPECT_EQ(t.value_colour, c.value_colour) << c.name;
    }
}

struct Strip {
    PlayerView view;
    ActionSlot slot;
    std::vector<std::uint8_t> written;  // the insert payloads, one per frame that wrote one
    // Declared after the view, slot and record, so these exist before the script that draws with
    // them. The callback holds this object's address, so a Strip has to stay where it was built.
    testing::PanelScript script{[this](ui::Region& root) {
        // Without the reset a command from an earlier frame would be recorded again on each later
        // one.
        slot.reset();
        show_insert_strip(root, strip, view, slot);
        if (slot) written.push_back(std::get<action::InsertCommand>(*slot).command);
    }};
    explicit Strip(std::optional<InsertStatusView> insert) : view(view_with(std::move(insert))) {}
    // Rebuilds the identifier the strip gives a control: the root region's id extended with the
    // control's key.
    static ui::WidgetId id(std::string_view key) { return ui::widget_id("root").with(key); }
};

TEST(InsertStrip, RequestsByPointerAndByKeyboard) {
    const InsertStripLayout l = insert_strip_layout(strip);
    const ui::Vec2 knob{(l.left + l.knob_right) / 2, l.centre_y};
    const ui::Vec2 well = l.well.center();
    const ui::Vec2 lever{(l.lever_left + l.right) / 2, l.centre_y};
    struct Case {
        const char* name;
        std::optional<InsertStatusView> insert;
        std::vector<std::uint8_t> written;  // after clicking knob, well, lever
    };
    // The lists show which gate closed: 3 is missing without a loaded insert, and a lookup with
    // nothing loaded blocks all three controls.
    const Case cases[] = {
        {"nothing hosted: open starts a lookup, the lever writes nothing", std::nullopt, {0, 1}},
        {"a loaded insert", loaded(false), {0, 1, 3}},
        {"a bypassed insert", loaded(true), {0, 1, 3}},
        {"nothing while a lookup runs", looking(), {}},
    };
    for (const Case& c : cases) {
        Strip pointer(c.insert);
        for (ui::Vec2 p : {knob, well, lever}) pointer.script.click(p);
        EXPECT_EQ(pointer.written, c.written) << c.name;

        Strip keys(c.insert);
        for (std::string_view key : {"native-editor", "vst-source", "vst-bypass"}) {
            // Tab has to reach each control even in the lookup row, where none of them writes
            // anything: a disabled control keeps its focus stop and only its request is held back.
            ASSERT_TRUE(keys.script.tab_to(Strip::id(key))) << key;
            keys.script.key(ui::Key::enter);
        }
        EXPECT_EQ(keys.written, c.written) << c.name << " by Tab and Enter";
    }
}

TEST(InsertStrip, TheWellPointsTheHandAndShowsItsTooltipDuringALookup) {
    Strip s(looking());
    const InsertStripLayout l = insert_strip_layout(strip);
    s.script.move(l.well.center());
    EXPECT_EQ(s.script.context().interaction().cursor(), ui::CursorIcon::pointing_hand);
    // The tooltip is expected only after the pointer has rested, so time has to pass with the
    // pointer still on the well.
    s.script.wait(0.6);
    EXPECT_EQ(s.script.context().interaction().tooltips(), std::vector<std::string>{"Choose VST3…"});
}

TEST(InsertStrip, DescriptionsSayWhatCanBeUsed) {
    struct Case {
        const char* name;
        std::optional<InsertStatusView> insert;
        bool buttons_enabled, lever_enabled, lever_selected;
    };
    // The buttons follow the lookup and the lever follows the loaded insert, so the two flags part
    // in the first row: with nothing hosted the buttons work and the lever does not.
    const Case cases[] = {
        {"nothing hosted", std::nullopt, true, false, false},
        {"a lookup runs", looking(), false, false, false},
        {"a bypassed insert", loaded(true), true, true, true},
    };
    for (const Case& c : cases) {
        Strip s(c.insert);
        s.script.frame();
        std::map<std::string, ui::AccessNode> nodes;
        // Keyed by label, which works because the three controls carry different labels; a
        // repeated label would keep only its last node.
        for (const ui::AccessNode& n : s.script.context().interaction().access_tree()) nodes[n.label] = n;
        ASSERT_TRUE(nodes.contains("Open plug-in") && nodes.contains("Choose VST3…") && nodes.contains("Bypass"))
            << c.name;
        EXPECT_EQ(nodes["Open plug-in"].role, ui::AccessRole::button) << c.name;
        EXPECT_EQ(nodes["Open plug-in"].enabled, c.buttons_enabled) << c.name;
        EXPECT_EQ(nodes["Choose VST3…"].enabled, c.buttons_enabled) << c.name;
        EXPECT_EQ(nodes["Bypass"].role, ui::AccessRole::checkbox) << c.name;
        EXPECT_EQ(nodes["Bypass"].enabled, c.lever_enabled) << c.name;
        EXPECT_EQ(nodes["Bypass"].selected, c.lever_selected) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::player_kit
