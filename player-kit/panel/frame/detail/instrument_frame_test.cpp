/*
 * Checks the instrument frame through a recorded list of shapes, and the page button first through
 * its pure helpers (colours, layout, labels) and then with simulated clicks. The tables of cases
 * pin exact numbers, so a change to an inset, a limit or a colour has to be made here as well. The
 * click test runs whole frames against one context, because the page flag and the pointer state
 * must survive from frame to frame.
 */
#include "player-kit/panel/frame/instrument_frame.hpp"

#include <gtest/gtest.h>

#include "player-kit/text/player_catalog.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::player_kit {
namespace {

using olvan::Language;
using player::PartRole;

TEST(InstrumentFrame, BackingRailsAndInnerRectangle) {
    ui::Context context;
    ui::FrameDriver driver(context);
    // The painter writes its shapes into this log, so the test can look at colours and rectangles
    // without a picture.
    ui::ShapeLog log;
    ui::Rect inner;
    driver.run({}, [&](ui::Region& root) {
        ui::Painter painter = root.painter(&log);
        inner = paint_instrument_frame(context, painter, {{0, 0}, {1080, 694}}, true);
    });
    EXPECT_EQ(inner, (ui::Rect{{14, 1}, {1066, 693}}));
    // Stops the test here when nothing was painted, before log[0] is read.
    ASSERT_FALSE(log.empty());
    // The backing has to be the first shape, since anything painted before it would be covered.
    EXPECT_EQ(log[0].rect, (ui::Rect{{0, 0}, {1080, 694}}));
    EXPECT_EQ(log[0].fill, ui::rgb(0x080A09));
    std::vector<ui::Rect> rails;
    for (const ui::Shape& shape : log) {
        // The rail's base colour singles out the two rail bodies from the other shapes in the log.
        if (shape.kind == ui::Shape::Kind::rect && shape.fill == ui::rgb(0x653A21)) {
            rails.push_back(shape.rect);
            EXPECT_FLOAT_EQ(shape.radius, 1.0f);
        }
    }
    // The comparison also fixes the order, left rail before right. Each is 11 wide: 1 to 12, and
    // 1080 - 12 = 1068 to 1079.
    EXPECT_EQ(rails, (std::vector<ui::Rect>{{{1, 1}, {12, 693}}, {{1068, 1}, {1079, 693}}}));
}

TEST(PageButton, ColoursFollowTheStyle) {
    struct Case {
        const char* name;
        bool dark;
        bool lit;
        std::optional<ui::Color32> text;  // none: the style's own text colour
    };
    const Case cases[] = {
        {"dark, lit", true, true, ui::rgb(0xFFB44B)},
        {"light, lit", false, true, ui::rgb(0x983010)},
        {"dark, resting", true, false, std::nullopt},
        {"light, resting", false, false, std::nullopt},
    };
    for (const Case& c : cases) {
        const ui::KitStyle style = c.dark ? ui::default_dark_style() : ui::default_light_style();
        const PageButtonColours colours = page_button_colours(style.visuals, c.lit);
        // The knob colour is expected to be the same lit or resting, so it depends on `dark`
        // alone.
        EXPECT_EQ(colours.knobs, ui::rgb(c.dark ? 0xFFB44B : 0x983010)) << c.name;
        EXPECT_EQ(colours.text, c.text.value_or(style.visuals.widgets.noninteractive.fg_stroke.color)) << c.name;
    }
    // An override colour in the style must win over the non-interactive text colour while the
    // button rests.
    ui::KitStyle overridden = ui::default_dark_style();
    overridden.visuals.override_text_color = ui::rgb(0x123456);
    EXPECT_EQ(page_button_colours(overridden.visuals, false).text, ui::rgb(0x123456));
}

TEST(PageButton, LayoutHugsTheRightEnd) {
    struct Case {
        const char* name;
        float space;
        float text;
        bool shown;
        float width;
    };
    // Each width is the smaller of min(space, 185) - 12 and text + 41: 44 - 12 = 32 although the
    // text would want 61, and 30 + 41 = 71 where there is room.
    const Case cases[] = {
        {"43 points: no button", 43, 20, false, 0},
        {"44 points: a button", 44, 20, true, 32},
        {"long label is held at 185 - 12", 300, 400, true, 173},
        {"short label is t + 41 wide", 300, 30, true, 71},
    };
    for (const Case& c : cases) {
        // The space starts at x = 100, so a layout that measured from zero instead of from the
        // right edge would fail.
        const PageButtonLayout layout = page_button_layout({{100, 0}, {100 + c.space, 28}}, c.text);
        EXPECT_EQ(layout.shown, c.shown) << c.name;
        // A hidden button has an empty layout, so there are no positions to compare.
        if (!c.shown) continue;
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
    // Bass appears in two languages to show that a companion name is not translated; only the
    // drums take their label from the catalog.
    const Case cases[] = {
        {PartRole::Drums, Language::en, "Drum mixer", "TR\u201301"},
        {PartRole::Bass, Language::en, "Gralvo", "LM\u201301"},
        {PartRole::Bass, Language::ja, "Gralvo", "LM\u201301"},
        {PartRole::Keys, Language::de, "Nemvar", "VN\u201301"},
        {PartRole::Guitar, Language::ru, "Fennor", "PD\u201301"},
    };
    for (const Case& c : cases) {
        // The label is compared in the same expression that makes the catalog, so the view is read
        // while even a temporary catalog is alive.
        EXPECT_EQ(voice_page_label(c.role, player_catalog(c.language)), c.label);
        EXPECT_EQ(role_model_label(c.role), c.model);
    }
    ui::Context context;
    // The id is spelled out from the root, so the flag's place does not depend on the region that
    // shows the button.
    EXPECT_EQ(voice_page_id(context, PartRole::Bass), ui::widget_id("root").with("voice-panel").with("LM\u201301"));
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
        show_page_button(region, PartRole::Drums, catalog);
    };
    // One frame without a pointer shows the button before the pointer arrives.
    driver.run({}, bar);
    // With 185 points of room the button ends at 594 and starts at 553 or further left whatever
    // its text, so x = 560 hits it in any language.
    const ui::Vec2 on_button{560, 14};
    std::vector<bool> flags;
    for (int click = 0; click < 2; ++click) {
        // A click takes three frames: hover, press, release. The flag is read after the release.
        driver.run({.pointer = on_button}, bar);
        driver.run({.pointer = on_button, .primary_down = true}, bar);
        driver.run({.pointer = on_button, .primary_down = false}, bar);
        flags.push_back(voice_page_shown(context, PartRole::Drums));
    }
    EXPECT_EQ(flags, (std::vector<bool>{true, false}));
    const auto& events = context.interaction().access_events();
    // Guards the read of events[0] below.
    ASSERT_EQ(events.size(), 1u);
    // The description is built from the flag as read at the start of the frame, so the second
    // click still reports the mixer page as selected although it closes it.
    EXPECT_EQ(events[0].description->label, "Playing style") << "the text shown while the mixer is up";
    EXPECT_EQ(events[0].description->selected, true);
}

}  // namespace
}  // namespace tarvel::player_kit
