/*
 * Tests the frame and the page button through their public functions: the inner rectangle, the
 * button's layout, its labels and ids, and two full clicks in a menu bar. The helpers are called
 * directly with tables of cases, while the click test drives frames over one shared context. That
 * context carries the page flag from one frame to the next, so a new one per frame would lose the
 * first click's result.
 */
#include "player-kit/panel/frame/instrument_frame.hpp"

#include <gtest/gtest.h>

#include "player-kit/text/player_catalog.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::player_kit {
namespace {

using olvan::Language;
using player::PartRole;

TEST(InstrumentFrame, InnerRectangleIsInsetBetweenTheRails) {
    ui::Context context;
    ui::FrameDriver driver(context);
    ui::Rect inner;
    // The region overload takes its painter from the root region, so it has to be called inside a
    // running frame.
    driver.run({}, [&](ui::Region& root) { inner = paint_instrument_frame(root, {{0, 0}, {1080, 694}}, true); });
    // 14 points come off each side and 1 off the top and bottom: 1080 - 14 = 1066 and 694 - 1 =
    // 693.
    EXPECT_EQ(inner, (ui::Rect{{14, 1}, {1066, 693}}));
}

TEST(PageButton, LayoutHugsTheRightEnd) {
    struct Case {
        const char* name;
        float space;
        float text;
        bool shown;
        float width;
    };
    // The cases sit on both sides of the 44-point limit, then at the two ways the width is
    // decided: 185 - 12 = 173 for a long text and 30 + 41 = 71 for a short one.
    const Case cases[] = {
        {"43 points: no button", 43, 20, false, 0},
        {"44 points: a button", 44, 20, true, 32},
        {"long label is held at 185 - 12", 300, 400, true, 173},
        {"short label is t + 41 wide", 300, 30, true, 71},
    };
    for (const Case& c : cases) {
        const PageButtonLayout layout = page_button_layout({{100, 0}, {100 + c.space, 28}}, c.text);
        EXPECT_EQ(layout.shown, c.shown) << c.name;
        if (!c.shown) continue;
        // The right margin stays 6 points whatever the text, so the button grows to the left only.
        EXPECT_FLOAT_EQ(layout.button.max.x, 100 + c.space - 6) << c.name;
        EXPECT_FLOAT_EQ(layout.button.width(), c.width) << c.name;
        EXPECT_FLOAT_EQ(layout.label.min.x, layout.button.min.x + 28) << c.name;
    }
}

TEST(PageButton, LabelsByRoleAndLanguage) {
    struct Case {
        PartRole role;
        Language language;
        std::string_view label;
        std::string_view model;
    };
    const Case cases[] = {
        {PartRole::Drums, Language::en, "Drum mixer", "TR\u201301"},
        {PartRole::Bass, Language::en, "Gralvo", "LM\u201301"},
        {PartRole::Bass, Language::ja, "Gralvo", "LM\u201301"},
        {PartRole::Keys, Language::de, "Nemvar", "VN\u201301"},
        {PartRole::Guitar, Language::ru, "Fennor", "PD\u201301"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(voice_page_label(c.role, player_catalog(c.language)), c.label);
        EXPECT_EQ(role_model_label(c.role), c.model);
    }
    ui::Context context;
    EXPECT_EQ(voice_page_id(context, PartRole::Bass), ui::widget_id("root").with("voice-panel").with("LM\u201301"));
    // Setting the flag needs no running frame, only the context that holds it.
    toggle_voice_page(context, PartRole::Bass, true);
    EXPECT_TRUE(voice_page_shown(context, PartRole::Bass));
    EXPECT_FALSE(voice_page_shown(context, PartRole::Drums)) << "each role keeps its own flag";
}

// Clicks the page button of a 600-point menu bar by pointer and returns the flag after each click.
TEST(PageButton, ClickingTwiceReturnsToThePanels) {
    ui::Context context;
    ui::FrameDriver driver(context);
    const olvan::TextCatalog catalog = player_catalog(Language::en);
    auto bar = [&](ui::Region& root) {
        ui::Region region = root.child({{0, 0}, {600, 28}}, "menu-bar");
        // The region is made anew in each frame; the page flag is not tied to it but to the
        // context.
        show_page_button(region, PartRole::Drums, catalog);
    };
    driver.run({}, bar);
    const ui::Vec2 on_button{560, 14};
    std::vector<bool> flags;
    for (int click = 0; click < 2; ++click) {
        // The pointer rests on the button before it is pressed, and the toggle is expected by the
        // end of the release frame.
        driver.run({.pointer = on_button}, bar);
        driver.run({.pointer = on_button, .primary_down = true}, bar);
        driver.run({.pointer = on_button, .primary_down = false}, bar);
        flags.push_back(voice_page_shown(context, PartRole::Drums));
    }
    // The first click opens the mixer page and the second closes it, which shows that the button
    // stores the opposite of what it read.
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
    const auto& events = context.interaction().access_events();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].description->label, "Playing style") << "the text shown while the mixer is up";
    // `selected` is true because the event describes the state before the closing click took
    // effect.
    EXPECT_EQ(events[0].description->selected, true);
}

}  // namespace
}  // namespace tarvel::player_kit
