/*
 * Tests the style drawer, the themed popups and the logo's helper functions. The drawer tests run
 * a real ui::Context frame by frame through DrawerFixture, find rows by their label in the access
 * tree and compare what the click or key left in the ActionSlot. The themed popup tests resolve
 * the palette inside and outside a scope, and the rest check plain functions against tables.
 * Labels and style numbers, such as 54 for the automatic style, are written out, so a change of
 * the catalogue or the numbering fails here.
 */
#include "player-kit/panel/drawer/style_menu.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "olvan-kit/menu/behavior_menu.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "player-kit/panel/drawer/detail/themed_popup.hpp"
#include "player-kit/panel/drawer/logo.hpp"
#include "player-kit/text/player_catalog.hpp"
#include "ui-toolkit/frame.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::player_kit {
namespace {

using arranger::BuiltinStyle;
using arranger::GenreGroup;
using ui::InputEvent;
using ui::Key;

// The role is left at its default; the logo test sets it for each case.
PlayerView english_view() {
    PlayerView view;
    view.catalog = player_catalog(olvan::Language::en);
    view.accent = {255, 119, 103};
    view.display_name = "Tarvel";
    view.model_label = "TR\u201301";
    return view;
}

// With no style set, the drum profile's scene decides the label. The fourth case pins style 0 and
// still expects the general word, because scene 3 has no style to show; the fifth pins the same
// style in scene 1 and gets its name.
TEST(StyleDrawer, LabelFollowsTheSceneForTheAutomaticStyle) {
    struct Case {
        const char* name;
        std::optional<BuiltinStyle> style;
        std::uint8_t scene;
        std::string_view label;
    };
    const Case cases[] = {
        {"automatic, scene 0: the preset rock is relabelled", std::nullopt, 0, "Classic Rock"},
        {"automatic, scene 1", std::nullopt, 1, "Funk"},
        {"automatic, scene 2", std::nullopt, 2, "Modern Hip-Hop"},
        {"a scene above 2 shows Style", BuiltinStyle{0}, 3, "Style"},
        {"a pinned style", BuiltinStyle{0}, 1, "Modern Pop"},
    };
    const PlayerView view = english_view();
    for (const Case& c : cases) {
        player::Settings settings = player::new_default_settings(player::drum_part_profile);
        settings.style = c.style;
        settings.scene = c.scene;
        EXPECT_EQ(style_button_label(view, settings), c.label) << c.name;
    }
    // An id the catalogue does not know comes back as it is, so a missing text shows up as the id
    // instead of an empty button.
    EXPECT_EQ(style_label(view.catalog, "no-such-style"), "no-such-style");
    EXPECT_EQ(style_label(view.catalog, "jazz"), "Swing");
}

TEST(StyleDrawer, EveryStyleStandsInExactlyOneSubmenu) {
    // One counter per style: 0 would mean that no submenu offers it, 2 that it is offered twice.
    std::vector<int> seen(arranger::builtin_style_count, 0);
    for (const StyleGroupRow& row : style_group_rows) {
        for (std::size_t s = 0; s < arranger::builtin_style_count; ++s) {
            if (arranger::builtin_style_genre_group(static_cast<BuiltinStyle>(s)) == row.group) ++seen[s];
        }
    }
    for (std::size_t s = 0; s < seen.size(); ++s) EXPECT_EQ(seen[s], 1) << "style " << s;
}

// The drawer at a fixed place, driven frame by frame with scripted input.
struct DrawerFixture {
    // The context must be declared before the driver, which is built from it.
    ui::Context context;
    ui::FrameDriver driver{context};
    PlayerView view = english_view();
    player::Settings settings = player::new_default_settings(player::drum_part_profile);
    ActionSlot slot;
    // Outside the button, so nothing is hovered until a test moves the pointer.
    ui::Vec2 pointer{-1, -1};
    bool down = false;
    static constexpr ui::Rect button{{20, 20}, {220, 48}};

    // One frame without input lays the button out before the first event arrives.
    DrawerFixture() { run(); }

    // The slot is cleared before each frame, so afterwards it holds only what that frame wrote.
    void run(std::vector<InputEvent> events = {}) {
        slot.reset();
        ui::FrameInput input{.pointer = pointer, .primary_down = down, .events = std::move(events)};
        driver.run(input, [&](ui::Region& root) { show_style_button(root, button, view, settings, slot); });
    }
    // Frames without events let popups open, close and settle. They also clear the slot, so a test
    // has to read it first.
    void idle(int frames = 3) {
        for (int i = 0; i < frames; ++i) run();
    }
    // Moves to a point and clicks it; the slot keeps what the click's frame wrote.
    ActionSlot click(ui::Vec2 at) {
        // Moving, pressing and releasing take a frame each. The slot is copied right after the
        // release, because the idle frames that follow clear it.
        pointer = at;
        run();
        down = true;
        run();
        down = false;
        run();
        ActionSlot written = slot;
        idle();
        return written;
    }
    // Press and release go into the same frame. The idle frames then wipe the slot, so tests that
    // check what a key wrote call run() directly.
    void key(Key key) {
        run({InputEvent::key_event(key, true), InputEvent::key_event(key, false)});
        idle();
    }
    // Finds the first node with this label. A row in a closed menu is not drawn and so gives
    // nullopt, which the tests use to see whether a submenu has opened.
    std::optional<ui::Rect> row(std::string_view label) const {
        for (const ui::AccessNode& node : context.interaction().access_tree()) {
            if (node.label == label) return node.rect;
        }
        return std::nullopt;
    }
    // Builds the id the same way as show_style_button, starting from the driver's root region.
    bool popup_open() const {
        return context.interaction().popup_open(ui::widget_id("root").with("style-drawer").with("popup"));
    }
};

TEST(StyleDrawer, FollowMoodByPointerClosesThePopup) {
    DrawerFixture drawer;
    // A pinned style makes "Follow mood" a real change. The fixture never applies an action to its
    // settings, so the result is read from the slot alone.
    drawer.settings.style = BuiltinStyle{7};
    // The first click only opens the popup and must not write a choice.
    EXPECT_EQ(drawer.click(DrawerFixture::button.center()), std::nullopt);
    ASSERT_TRUE(drawer.popup_open());
    const auto follow = drawer.row("Follow mood");
    ASSERT_TRUE(follow);
    EXPECT_EQ(drawer.click(follow->center()), ActionSlot(action::ChooseStyle{54}));
    EXPECT_FALSE(drawer.popup_open());
}

TEST(StyleDrawer, EveryStyleByPointerThroughItsSubmenu) {
    const olvan::TextCatalog catalog = player_catalog(olvan::Language::en);
    for (const StyleGroupRow& group : style_group_rows) {
        for (std::size_t s = 0; s < arranger::builtin_style_count; ++s) {
            const auto style = static_cast<BuiltinStyle>(s);
            if (arranger::builtin_style_genre_group(style) != group.group) continue;
            // A new drawer for each style, so no open submenu or pointer position carries over
            // from the last one.
            DrawerFixture drawer;
            drawer.click(DrawerFixture::button.center());
            const auto group_row = drawer.row(olvan::catalog_text(catalog, group.key));
            ASSERT_TRUE(group_row) << group.key;
            // Resting the pointer on the group's row is enough to open its submenu; no click is
            // sent.
            drawer.pointer = group_row->center();
            drawer.idle();
            const auto style_row = drawer.row(style_label(catalog, arranger::builtin_style_id(style)));
            ASSERT_TRUE(style_row) << arranger::builtin_style_id(style);
            // Into the submenu along the group row, so the pointer never crosses another group.
            drawer.pointer = {style_row->min.x + 10, group_row->center().y};
            // One frame at this point makes the pointer enter the submenu sideways, before click()
            // moves it straight to the style's row.
            drawer.idle(1);
            EXPECT_EQ(drawer.click(style_row->center()), ActionSlot(action::ChooseStyle{static_cast<std::uint8_t>(s)}))
                << arranger::builtin_style_id(style);
            EXPECT_FALSE(drawer.popup_open()) << arranger::builtin_style_id(style);
        }
    }
}

TEST(StyleDrawer, EveryStyleByKeyboardThroughItsSubmenu) {
    // Tab to the drawer, Enter opens it on "Follow mood", Down to the group's row, Right into its
    // submenu (on its first style), Down to the style, Enter chooses it.
    for (std::size_t g = 0; g < style_group_rows.size(); ++g) {
        // The current style passed here affects only the tick, not which rows come back or their
        // order.
        const auto rows = style_group_rows_of(style_group_rows[g].group, player_catalog(olvan::Language::en), 54);
        for (std::size_t k = 0; k < rows.size(); ++k) {
            DrawerFixture drawer;
            drawer.key(Key::tab);
            drawer.key(Key::enter);
            ASSERT_TRUE(drawer.popup_open());
            // Focus starts on "Follow mood", so group g needs g + 1 presses: the first group takes
            // one.
            for (std::size_t i = 0; i <= g; ++i) drawer.key(Key::arrow_down);
            drawer.key(Key::arrow_right);
            // The submenu starts on its first style, so style k needs exactly k presses and the
            // first needs none.
            for (std::size_t i = 0; i < k; ++i) drawer.key(Key::arrow_down);
            // Sent with run() and not key(), whose idle frames would clear the slot before the
            // check.
            drawer.run({InputEvent::key_event(Key::enter, true), InputEvent::key_event(Key::enter, false)});
            EXPECT_EQ(drawer.slot, ActionSlot(action::ChooseStyle{rows[k].style})) << rows[k].entry.label;
            drawer.idle();
            EXPECT_FALSE(drawer.popup_open()) << rows[k].entry.label;
        }
    }
}

TEST(StyleDrawer, EscapeLeavesWithoutAChoice) {
    DrawerFixture drawer;
    drawer.key(Key::tab);
    drawer.key(Key::enter);
    ASSERT_TRUE(drawer.popup_open());
    // Moves off the first row, so Escape is tried with a group's row focused.
    drawer.key(Key::arrow_down);
    // Checked in the very frame of the key, since a choice written there would be gone after the
    // idle frames.
    drawer.run({InputEvent::key_event(Key::escape, true), InputEvent::key_event(Key::escape, false)});
    EXPECT_EQ(drawer.slot, std::nullopt);
    drawer.idle();
    EXPECT_FALSE(drawer.popup_open());
    EXPECT_EQ(drawer.context.interaction().focused(), ui::widget_id("root").with("style-drawer"))
        << "the keyboard is back on the drawer";
}

TEST(StyleDrawer, KeyboardActivationIsOneClickedEventLabelledInTheLanguage) {
    DrawerFixture drawer;
    drawer.view.catalog = player_catalog(olvan::Language::de);
    drawer.key(Key::tab);
    drawer.run({InputEvent::key_event(Key::enter, true), InputEvent::key_event(Key::enter, false)});
    // Read straight after the frame with the Enter key, before any further frame runs.
    const auto& events = drawer.context.interaction().access_events();
    std::vector<ui::AccessEvent> drawer_events;
    // Filtered by the drawer's id, so events from other widgets, such as the rows of the menu that
    // opens, do not count.
    for (const ui::AccessEvent& e : events) {
        if (e.id == ui::widget_id("root").with("style-drawer")) drawer_events.push_back(e);
    }
    ASSERT_EQ(drawer_events.size(), 1u) << "no value-changed besides the click";
    EXPECT_EQ(drawer_events[0].kind, ui::AccessEvent::Kind::clicked);
    EXPECT_EQ(drawer_events[0].description->role, ui::AccessRole::combo_box);
    // Only the word before the dot is translated. The style's name matches the first case of the
    // label test, as the default drum settings leave the style automatic.
    EXPECT_EQ(drawer_events[0].description->label, "Stil \u00B7 Classic Rock");
}

// The pop list has one flag for each of styles 0 to 4, in order: style 2 ticks the third row,
// while style 40 belongs to another group and leaves all five clear.
TEST(StyleDrawer, TheStyleInForceIsTicked) {
    const olvan::TextCatalog catalog = player_catalog(olvan::Language::en);
    struct Case {
        const char* name;
        std::uint8_t current;
        bool follow_ticked;
        std::vector<bool> pop_ticked;
    };
    const Case cases[] = {
        {"automatic ticks Follow mood only", 54, true, {false, false, false, false, false}},
        {"a pop style ticks its own row only", 2, false, {false, false, true, false, false}},
        {"a style of another group ticks nothing here", 40, false, {false, false, false, false, false}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(follow_mood_row(catalog, c.current).entry.ticked, c.follow_ticked) << c.name;
        std::vector<bool> ticked;
        std::vector<std::string> labels;
        for (const StyleMenuRow& row : style_group_rows_of(GenreGroup::Pop, catalog, c.current)) {
            ticked.push_back(row.entry.ticked);
            labels.push_back(row.entry.label);
        }
        EXPECT_EQ(ticked, c.pop_ticked) << c.name;
        // The order counts as well as the names, because the keyboard test reaches a style by its
        // position in the list.
        EXPECT_EQ(labels, (std::vector<std::string>{"Modern Pop", "Pop Rock", "Synth Pop", "Indie Pop", "Ballad"}))
            << "the pop group lists styles 0 to 4 in order";
    }
}

TEST(ThemedPopup, TheScopeEndsWithItsRegion) {
    ui::Context context;
    ui::FrameDriver driver(context);
    // The context gets the dark palette and the scope the light one, so the checks can tell which
    // of the two was resolved.
    olvan::install_theme(olvan::dark_theme_tokens(), context, true);
    driver.run({}, [&](ui::Region& root) {
        auto style =
            std::make_shared<const ui::KitStyle>(themed_menu_style(*root.style(), olvan::light_theme_tokens()));
        EXPECT_FALSE(style->visuals.dark_mode);
        show_with_scoped_theme(root, olvan::light_theme_tokens(), style, [&](ui::Region& scoped) {
            EXPECT_EQ(olvan::resolve_ui_theme(scoped).accent, olvan::light_theme_tokens().accent);
            (void)scoped.allocate(50, 30);
        });
        // Checked on the outer region after the scope has run, to show that the light palette did
        // not leak out.
        EXPECT_EQ(olvan::resolve_ui_theme(root).accent, olvan::dark_theme_tokens().accent);
        // The contents claimed 50 by 30 from a cursor at the top, so the outer cursor must stand
        // at 30.
        EXPECT_FLOAT_EQ(root.cursor().y, 30.0f) << "the outer region advanced past the contents";
    });
}

// A submenu opened from a row under a light palette keeps it while the context's palette is dark,
// and the palette ends with the popup's region.
TEST(ThemedPopup, ASubmenuKeepsTheOpenersPalette) {
    ui::Context context;
    ui::FrameDriver driver(context);
    olvan::install_theme(olvan::dark_theme_tokens(), context, true);
    const olvan::ThemeTokens light = olvan::light_theme_tokens();
    const ui::WidgetId popup = ui::widget_id("probe-menu");
    // Opened directly by id, so the test needs no button.
    context.interaction().open_popup(popup);
    // Stays empty unless the submenu's contents really run, which separates "never opened" from
    // "opened with the wrong palette".
    std::optional<olvan::ThemeTokens> in_submenu;
    std::optional<ui::Rect> row;
    ui::Vec2 pointer{-1, -1};
    auto body = [&](ui::Region& root) {
        ui::show_popup(root, popup, {10, 10}, 232, {}, [&](ui::Region& contents) {
            const olvan::MenuRef menu{.opener = {}, .menu = popup, .parent_menu = {}, .bar = {}};
            olvan::show_menu_contents(contents, menu, [&](ui::Region& rows) {
                auto style = std::make_shared<const ui::KitStyle>(themed_menu_style(*rows.style(), light));
                show_with_scoped_theme(rows, light, style, [&](ui::Region& scoped) {
                    // The row's place is taken from the response on every frame, so the test can
                    // aim the pointer at it later.
                    row = themed_submenu_button(scoped, olvan::new_menu_entry("Group"), [&](ui::Region& sub) {
                              in_submenu = olvan::resolve_ui_theme(sub);
                          }).response.rect;
                });
            });
        });
        EXPECT_EQ(olvan::resolve_ui_theme(root).accent, olvan::dark_theme_tokens().accent);
    };
    // Three frames with the pointer outside let the popup lay itself out and the row's place
    // become known.
    for (int i = 0; i < 3; ++i) driver.run({.pointer = pointer}, body);
    ASSERT_TRUE(row);
    pointer = row->center();
    // Four steps of half a point move the pointer by 2 in all from the row's centre.
    for (int i = 0; i < 4; ++i) {
        driver.run({.pointer = pointer}, body);
        pointer.x += 0.5f;  // the submenu opens on pointer motion over its row
    }
    ASSERT_TRUE(in_submenu) << "the submenu opened";
    EXPECT_EQ(in_submenu->accent, light.accent);
    EXPECT_EQ(in_submenu->text, light.text);
}

// Only the drums change the name, to capitals; each role has a face of its own.
TEST(Logo, NameAndFaceByRole) {
    struct Case {
        player::PartRole role;
        std::string_view name;
        std::string_view family;
    };
    const Case cases[] = {
        {player::PartRole::Keys, "Tarvel", "serif"},
        {player::PartRole::Bass, "Tarvel", "script"},
        {player::PartRole::Drums, "TARVEL", "digital"},
        {player::PartRole::Guitar, "Tarvel", "barlow"},
    };
    for (const Case& c : cases) {
        PlayerView view = english_view();
        view.role = c.role;
        EXPECT_EQ(logo_name(view), c.name);
        EXPECT_EQ(logo_name_family(c.role), c.family);
    }
}

TEST(Logo, RulesAndShade) {
    struct Case {
        float width;
        bool rules;
    };
    // 74 is the widest column without rules: half of it less 32 leaves 5, which is not more than
    // 5. At 75 the rest is 5.5.
    for (const Case& c : {Case{74, false}, Case{75, true}, Case{200, true}}) {
        const LogoRuleSpans spans = logo_rule_spans(0, c.width);
        EXPECT_EQ(spans.left, c.rules) << c.width;
        EXPECT_EQ(spans.right, c.rules) << c.width;
    }
    const ui::Color32 half = half_strength_linear(ui::rgb(0x713527));
    EXPECT_EQ(half.a, 128);
    // The red 0x71 (113) comes out at about 81, between a plain half of 56 and the full value.
    EXPECT_GT(half.r, 0x71 / 2) << "halved in linear light, not in the stored bytes";
    EXPECT_LT(half.r, 0x71);
    ui::Context context;
    EXPECT_TRUE(olvan::atlas_cell_uv(player_print_atlas(), context, 0, 2.0f, 1.0f)) << "our own print decodes";
}

}  // namespace
}  // namespace tarvel::player_kit
