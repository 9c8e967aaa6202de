/*
 * Checks the pieces shared by the player's panels: the look for each role, the rule for publishing
 * a control's description, label widths, and the layout and painting of section titles. Most tests
 * walk a table of cases, and the case name is printed on failure. Tests that measure or paint text
 * run inside a frame of a FrameDriver, after one empty frame; the others call the functions
 * directly or use a bare context.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>

#include "player-kit/panel/shared/accessible.hpp"
#include "player-kit/panel/shared/detail/widest_label.hpp"
#include "player-kit/panel/shared/panel_look.hpp"
#include "player-kit/panel/shared/section_title.hpp"
#include "player-kit/text/player_catalog.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::player_kit {
namespace {

PlayerView view_of(player::PartRole role, olvan::Language language = olvan::Language::en) {
    PlayerView view;
    view.role = role;
    // The same colour as 0xFF7767, which the look test expects back as the panel's light.
    view.accent = {255, 119, 103};
    view.catalog = player_catalog(language);
    return view;
}

TEST(PanelLook, RowsByRole) {
    struct Case {
        player::PartRole role;
        std::uint32_t panel;
        olvan::RackMaterial cap;
        std::string_view label;
    };
    // Only the panel colour, the cap and the label change with the role. The colours checked
    // against constants in the loop must be equal for all four.
    const Case cases[] = {
        {player::PartRole::Keys, 0x154E4A, 14, "Piano"},
        {player::PartRole::Bass, 0x183F59, 7, "Electric bass"},
        {player::PartRole::Drums, 0x713527, 3, "Acoustic drums"},
        {player::PartRole::Guitar, 0x572D3D, 15, "Electric guitar"},
    };
    for (const Case& c : cases) {
        const PlayerView view = view_of(c.role);
        const PanelLook look = panel_look(view);
        EXPECT_EQ(look.panel, ui::rgb(c.panel)) << c.label;
        EXPECT_EQ(look.cap, c.cap) << c.label;
        EXPECT_EQ(look.label_family, "barlow");
        EXPECT_EQ(look.ink, ui::rgb(0xF4E6C7));
        EXPECT_EQ(look.indicator, ui::rgb(0xFFB44B));
        EXPECT_EQ(look.light, ui::rgb(0xFF7767)) << "the accent, opaque";
        EXPECT_EQ(role_label(view), c.label);
    }
}

TEST(AccessibleDescription, PublishRuleFirstMatchWins) {
    using Kind = ui::AccessEvent::Kind;
    struct Case {
        const char* name;
        ui::Response response;
        bool tree_active;
        std::optional<Kind> event;
        bool tree_node;
    };
    // Several cases set more than one flag at once, to fix which of them wins: a double click
    // beats the focus it brings, and gained focus beats a changed value. The tree is active in
    // most cases that fire an event, which shows that an event keeps the control out of the tree.
    const Case cases[] = {
        {"keyboard activation is one click, not a change",
         {.clicked = true, .keyboard_activated = true, .changed = true},
         true,
         Kind::clicked,
         false},
        {"pointer click", {.clicked = true, .primary_clicked = true}, true, Kind::clicked, false},
        {"double click", {.double_clicked = true, .gained_focus = true}, true, Kind::double_clicked, false},
        {"triple click", {.triple_clicked = true}, true, Kind::triple_clicked, false},
        {"focus gained", {.gained_focus = true, .changed = true}, true, Kind::focus_gained, false},
        {"dragged value", {.dragged = true, .changed = true}, true, Kind::value_changed, false},
        {"hover fills the tree only", {.hovered = true}, true, std::nullopt, true},
        {"no event and no tree builds nothing", {.hovered = true}, false, std::nullopt, false},
        {"a secondary click is no event", {.secondary_clicked = true}, false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        ui::Context context;
        context.interaction().set_access_tree_active(c.tree_active);
        int built = 0;
        ui::Response response = c.response;
        // The table leaves the id unset. It is given here so that the check below can tell that
        // the description took it from the response.
        response.id = ui::widget_id("knob");
        // The lambda counts its own calls, which shows whether the description was built at all.
        publish_description(context, response, [&] {
            ++built;
            return ui::AccessNode{.role = ui::AccessRole::slider, .label = "Output", .number = 0.5};
        });
        const auto& events = context.interaction().access_events();
        ASSERT_EQ(events.size(), c.event ? 1u : 0u) << c.name;
        if (c.event) {
            EXPECT_EQ(events[0].kind, *c.event) << c.name;
            ASSERT_TRUE(events[0].description) << c.name;
            EXPECT_EQ(events[0].description->label, "Output") << c.name;
            EXPECT_EQ(events[0].description->id, response.id) << c.name;
        }
        EXPECT_EQ(context.interaction().access_tree().size(), c.tree_node ? 1u : 0u) << c.name;
        // The condition groups as (event or tree node) ? 1 : 0, so one build is expected on either
        // path and none when neither is used.
        EXPECT_EQ(built, c.event || c.tree_node ? 1 : 0) << c.name << ": the label is built only when used";
    }
}

TEST(AccessibleDescription, DisabledControlStaysDisabled) {
    ui::Context context;
    // The first control is disabled by its response, the second by its own description, and both
    // must end up disabled. Neither response fires an event, so both descriptions go to the tree,
    // which has to be active in a new context.
    publish_description(context, {.enabled = false}, [] { return ui::AccessNode{.role = ui::AccessRole::button}; });
    publish_description(context, {}, [] { return ui::AccessNode{.role = ui::AccessRole::button, .enabled = false}; });
    ASSERT_EQ(context.interaction().access_tree().size(), 2u);
    EXPECT_FALSE(context.interaction().access_tree()[0].enabled);
    EXPECT_FALSE(context.interaction().access_tree()[1].enabled);
    EXPECT_EQ(joined_label("Style", "Rock"), "Style \u00B7 Rock");
}

TEST(WidestLabel, LargestRoundedMarginOrTheStart) {
    ui::Context context;
    ui::FrameDriver driver(context);
    driver.run({}, [](ui::Region&) {});
    driver.run({}, [&](ui::Region& root) {
        const ui::Painter painter = root.painter();
        const ui::FontChoice font{11.0f, ui::FontFamily::proportional()};
        // The expected width is the measured text rounded up to a whole point, plus 6 points of
        // margin. It is computed with the same painter and font size, so the test does not depend
        // on the font's real widths.
        const float busy = std::ceil(painter.measure_text(font, "Busy").x) + 6.0f;
        const float strong = std::ceil(painter.measure_text(font, "Strong").x) + 6.0f;
        const std::array<std::string_view, 2> texts{"Busy", "Strong"};
        struct Case {
            const char* name;
            float start;
            float widest;
        };
        // The start acts as a minimum: 500 is wider than both texts and stays. A NaN start must
        // not spread into the result once a text has been measured.
        const Case cases[] = {
            {"the widest text", 0.0f, std::max(busy, strong)},
            {"a wider start stays", 500.0f, 500.0f},
            {"not a number gives way", NAN, std::max(busy, strong)},
        };
        for (const Case& c : cases) EXPECT_FLOAT_EQ(widest_label(painter, c.start, 11.0f, texts), c.widest) << c.name;
        EXPECT_TRUE(std::isnan(widest_label(painter, NAN, 11.0f, {}))) << "nothing measured, nothing replaced";
    });
}

TEST(SectionTitle, NarrowRectangleShrinksTheLabelAndTheRules) {
    struct Case {
        const char* name;
        ui::Rect rect;
        float text_width;
        ui::Rect label;
        float left_end;
        float right_start;
    };
    // In the first case the room is 200 − 35 = 165, so the text keeps its 60 points: 100 − 30 = 70
    // to 130, with the rules 8 points further out at 62 and 138. At a width of 75 the room is 40,
    // so the label runs from 37.5 − 20 = 17.5 to 57.5. In the last case the NaN width takes the
    // whole room of 135 − 35 = 100.
    const Case cases[] = {
        {"wide: the text's own width", {{0, 0}, {200, 26}}, 60, {{70, 0}, {130, 26}}, 62, 138},
        {"narrow: width less 35", {{0, 0}, {75, 26}}, 60, {{17.5f, 0}, {57.5f, 26}}, 9.5f, 65.5f},
        {"rules vanish", {{0, 0}, {40, 20}}, 60, {{17.5f, 0}, {22.5f, 20}}, 9.5f, 30.5f},
        {"unmeasured text takes the room", {{0, 0}, {135, 20}}, NAN, {{17.5f, 0}, {117.5f, 20}}, 9.5f, 125.5f},
    };
    for (const Case& c : cases) {
        const SectionTitleLayout layout = section_title_layout(c.rect, c.text_width);
        EXPECT_EQ(layout.label, c.label) << c.name;
        EXPECT_FLOAT_EQ(layout.left_rule_end, c.left_end) << c.name;
        EXPECT_FLOAT_EQ(layout.right_rule_start, c.right_start) << c.name;
    }
}

TEST(SectionTitle, LitAndUnlitInkRulesAndDots) {
    struct Case {
        bool lit;
        ui::Color32 ink;
        ui::Color32 dot;
    };
    const ui::Color32 accent = ui::rgb(0xFF7767);
    // Unlit, the accent passed in must not appear at all: ink and dots are both the dark colour.
    for (const Case& c : {Case{true, ui::rgb(0xF4E6C7), accent}, Case{false, ui::rgb(0x232925), ui::rgb(0x232925)}}) {
        ui::Context context;
        ui::FrameDriver driver(context);
        driver.run({}, [](ui::Region&) {});
        ui::ShapeLog log;
        driver.run({}, [&](ui::Region& root) {
            ui::Painter painter = root.painter(&log);
            paint_section_title(painter, {{10, 10}, {210, 36}}, "Technique", accent, c.lit);
        });
        int texts = 0, rules = 0, dots = 0;
        for (const ui::Shape& shape : log) {
            if (shape.kind == ui::Shape::Kind::text) {
                ++texts;
                EXPECT_EQ(shape.fill, c.ink);
            } else if (shape.kind == ui::Shape::Kind::path) {
                ++rules;
                // The rules use the ink at 0.4 in all four channels, rounded to nearest. The
                // cream's red of 244 gives 97.6 and so 98, and the alpha of 255 gives 102, which
                // is 0x66.
                EXPECT_EQ(shape.stroke.color, (ui::Color32{static_cast<std::uint8_t>(c.ink.r * 0.4f + 0.5f),
                                                           static_cast<std::uint8_t>(c.ink.g * 0.4f + 0.5f),
                                                           static_cast<std::uint8_t>(c.ink.b * 0.4f + 0.5f), 0x66}));
                // Halfway between the top at 10 and the bottom at 36.
                EXPECT_FLOAT_EQ(shape.points[0].y, 23.0f);
            } else if (shape.kind == ui::Shape::Kind::circle) {
                ++dots;
                EXPECT_EQ(shape.fill, c.dot);
                EXPECT_FLOAT_EQ(shape.radius, 1.5f);
            }
        }
        // One label, and a rule with one dot on each side of it. The rectangle is 200 points wide,
        // so neither rule is left out for lack of length.
        EXPECT_EQ(texts, 1);
        EXPECT_EQ(rules, 2);
        EXPECT_EQ(dots, 2);
    }
}

}  // namespace
}  // namespace tarvel::player_kit
