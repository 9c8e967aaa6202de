/*
 * Shows the style drawer: a hand-painted button naming the style in force, and a popup with a
 * follow-mood row and one submenu per genre group. show_style_button runs every frame; it handles
 * the click, toggles the popup and runs show_style_menu inside it under the opener's palette. Rows
 * are first built as plain data and then drawn by style_row, the one place that writes the choice.
 * The settings are only read here: a choice leaves through the caller's ActionSlot.
 */
#include "player-kit/panel/drawer/style_menu.hpp"

#include <algorithm>
#include <array>

#include "olvan-kit/menu/behavior_bar.hpp"
#include "olvan-kit/menu/behavior_menu.hpp"
#include "olvan-kit/menu/behavior_state.hpp"
#include "olvan-kit/menu/entry.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/panel/drawer/detail/themed_popup.hpp"
#include "player-kit/panel/shared/accessible.hpp"
#include "player-kit/panel/shared/menus.hpp"
#include "player-kit/panel/shared/panel_look.hpp"
#include "player-kit/text/player_catalog.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::player_kit {

using arranger::GenreGroup;

// The order here is the order of the submenus. A genre group left out would make its styles
// unreachable from the menu, and one listed twice would show them twice.
const std::array<StyleGroupRow, 10> style_group_rows{{
    {GenreGroup::Pop, "groupPop"},
    {GenreGroup::Rock, "rock"},
    {GenreGroup::Metal, "groupMetal"},
    {GenreGroup::BluesAndSoul, "blues_soul"},
    {GenreGroup::Jazz, "jazz"},
    {GenreGroup::HipHopAndRnB, "hip_hop_rnb"},
    {GenreGroup::Electronic, "electronic"},
    {GenreGroup::FolkAndCountry, "folk_country"},
    {GenreGroup::LatinAndReggae, "latin_reggae"},
    {GenreGroup::CinematicAndTraditional, "cinematic_traditional"},
}};

namespace {

constexpr olvan::Icon follow_mood_icon = static_cast<olvan::Icon>(93);
constexpr olvan::Icon style_icon = static_cast<olvan::Icon>(115);
constexpr ui::Color32 well = ui::rgb(0x0E1B19);
constexpr float drawer_popup_min_width = 182.0f;

// A click on a style row writes its style and closes the menu chain.
void style_row(ui::Region& region, const StyleMenuRow& row, ActionSlot& slot) {
    // Without a click the slot is left as it is, so the caller has to clear it between frames to
    // tell a new choice from an old one.
    if (olvan::menu_item_row(region, true, row.entry).clicked) {
        slot = action::ChooseStyle{row.style};
        close_enclosing_menus(region);
    }
}

// The automatic choice is compared like any other style, because style_byte gives it a byte value
// of its own.
StyleMenuRow menu_row(std::string_view label, olvan::Icon icon, std::uint8_t style, std::uint8_t current) {
    olvan::MenuEntry entry = olvan::new_menu_entry(label);
    entry.icon = icon;
    entry.ticked = style == current;  // the check mark shows the style in force
    return {style, std::move(entry)};
}

// The room is claimed before the visibility check, so the rows below keep their places when
// nothing is painted.
void menu_separator(ui::Region& region) {
    const ui::Rect rect = region.allocate(region.available_width(), 7.0f);
    if (!region.visible()) return;
    const float y = rect.center().y;
    const std::array<ui::Vec2, 2> line{{{rect.min.x, y}, {rect.max.x, y}}};
    region.painter().add_path(line, false, {}, {1.0f, olvan::resolve_ui_theme(region).border});
}

void stroke(ui::Painter& painter, ui::Vec2 from, ui::Vec2 to, float width, ui::Color32 colour) {
    const std::array<ui::Vec2, 2> line{{from, to}};
    painter.add_path(line, false, {}, {width, colour});
}

// The label gets what lies between 23 points at each side, which keeps it clear of the notches and
// the arrow: a button 200 wide leaves it 154. The focus marker comes last, on top of the rest.
void paint_drawer(ui::Painter& painter, ui::Rect r, std::string_view label, ui::Color32 accent,
                  const ui::Response& response) {
    const float cy = (r.min.y + r.max.y) * 0.5f;
    olvan::paint_recessed_well(painter, r, well);
    const std::array<std::pair<float, float>, 3> notches{{{10.0f, 4.0f}, {13.0f, 11.0f}, {16.0f, 7.0f}}};
    // Each pair is a distance from the left edge and a height, centred on the button's middle
    // line: the first notch runs from 2 above it to 2 below.
    for (const auto& [dx, height] : notches) {
        stroke(painter, {r.min.x + dx, cy - height * 0.5f}, {r.min.x + dx, cy + height * 0.5f}, 1.5f, accent);
    }
    // Both strokes end at the same point, 14 from the right edge and 2 below the middle, and so
    // form an arrow pointing down.
    stroke(painter, {r.max.x - 19.0f, cy - 2.0f}, {r.max.x - 14.0f, cy + 2.0f}, 1.6f, accent);
    stroke(painter, {r.max.x - 9.0f, cy - 2.0f}, {r.max.x - 14.0f, cy + 2.0f}, 1.6f, accent);
    olvan::paint_fitted_label(painter, {{r.min.x + 23.0f, r.min.y}, {r.max.x - 23.0f, r.max.y}}, label,
                              {13.0f, ui::FontFamily::proportional()}, accent);
    olvan::paint_focus_marker(painter, r, response, accent);
}

}  // namespace

// Turns the optional style into the single byte that the rows and the action use. automatic_style
// must stay outside the built-in styles' indexes, or two rows would be ticked at once.
std::uint8_t style_byte(const player::Settings& settings) {
    return settings.style ? static_cast<std::uint8_t>(*settings.style) : automatic_style;
}

// The id goes through style_label_key because a style's text is not filed under the bare id: the
// style "jazz" reads "Swing" in English, while "jazz" itself is the key of a group.
std::string_view style_label(const olvan::TextCatalog& catalog, std::string_view style_id) {
    return olvan::catalog_text(catalog, style_label_key(style_id));
}

// Names the style that takes effect, so the automatic setting shows what the scene yields. When no
// style results, as the tests expect for a scene above 2 even with a pinned style, the catalogue's
// general word stands in.
std::string_view style_button_label(const PlayerView& view, const player::Settings& settings) {
    const auto id = player::effective_style_id(settings, view.profile);
    return id ? style_label(view.catalog, *id) : olvan::catalog_text(view.catalog, "notch");
}

StyleMenuRow follow_mood_row(const olvan::TextCatalog& catalog, std::uint8_t current) {
    return menu_row(olvan::catalog_text(catalog, "autoStyle"), follow_mood_icon, automatic_style, current);
}

// Walks all built-in styles by index, so a group's rows come in ascending index order; the pop
// group gives styles 0 to 4. A group without styles gives an empty list.
std::vector<StyleMenuRow> style_group_rows_of(GenreGroup group, const olvan::TextCatalog& catalog,
                                              std::uint8_t current) {
    std::vector<StyleMenuRow> rows;
    for (std::size_t s = 0; s < arranger::builtin_style_count; ++s) {
        const auto style = static_cast<arranger::BuiltinStyle>(s);
        if (arranger::builtin_style_genre_group(style) != group) continue;
        rows.push_back(menu_row(style_label(catalog, arranger::builtin_style_id(style)), style_icon,
                                static_cast<std::uint8_t>(s), current));
    }
    return rows;
}

void show_style_menu(ui::Region& region, const olvan::TextCatalog& catalog, std::uint8_t current, ActionSlot& slot) {
    style_row(region, follow_mood_row(catalog, current), slot);
    menu_separator(region);
    for (const StyleGroupRow& row : style_group_rows) {
        // The contents capture the loop's row and the slot by reference, so they have to run
        // within this call.
        themed_submenu_button(
            region, olvan::new_menu_entry(olvan::catalog_text(catalog, row.key)),
            [&](ui::Region& submenu) { show_style_group_menu(submenu, row.group, catalog, current, slot); });
    }
}

void show_style_group_menu(ui::Region& region, GenreGroup group, const olvan::TextCatalog& catalog,
                           std::uint8_t current, ActionSlot& slot) {
    for (const StyleMenuRow& row : style_group_rows_of(group, catalog, current)) style_row(region, row, slot);
}

void show_style_button(ui::Region& region, ui::Rect rect, const PlayerView& view, const player::Settings& settings,
                       ActionSlot& slot) {
    ui::Context& context = region.context();
    ui::Interaction& interaction = context.interaction();
    const ui::Color32 accent = accent_colour(view);
    const std::string_view label = style_button_label(view, settings);
    // The popup's id is derived from the button's, which in turn hangs on the region's. The tests
    // build the same chain to find both, so the two strings must change together with them.
    const ui::WidgetId id = region.id().with("style-drawer");
    const ui::WidgetId popup = id.with("popup");
    // Read before the toggle below, which would otherwise hide whether this activation opens or
    // closes the popup.
    const bool was_open = interaction.popup_open(popup);

    // The button asks to draw its own focus look, which is the marker painted at the end of
    // paint_drawer.
    const ui::Response response = region.interact(rect, id, {.click = true, .focusable = true, .own_focus_look = true});
    publish_description(context, response, [&] {
        return ui::AccessNode{.role = ui::AccessRole::combo_box,
                              .label = joined_label(olvan::catalog_text(view.catalog, "notch"), label)};
    });
    // Only the painting depends on visibility; the interaction and the popup run either way. The
    // negative shrink widens the clip by 2 on each side of the button.
    if (region.visible()) {
        ui::Painter painter = region.painter().with_clip(rect.shrink(-2.0f));
        paint_drawer(painter, rect, label, accent, response);
    }

    const auto [opener, command] =
        olvan::menu_popup_button_response(context, response, popup, olvan::PopupCommand::none);
    if (command == olvan::PopupCommand::toggle) {
        interaction.toggle_popup(popup);
        // Opening by keyboard puts the menu on its first row, so the arrow keys have a starting
        // point. A pointer opening, or a key press that closes the popup, marks nothing.
        if (response.keyboard_activated && !was_open) {
            olvan::mark_menu_keyboard_open(context, popup, olvan::MenuTarget::first);
        }
    }
    // Resolved here, in the button's own region, and then carried into the popup by the callbacks
    // below.
    const olvan::ThemeTokens tokens = olvan::resolve_ui_theme(region);
    // A button 200 wide gives a popup of at least 200, one 100 wide still gives 182.
    const float min_width = std::max(rect.width(), drawer_popup_min_width);
    ui::show_anchored_popup(region, popup, {.opener = rect}, min_width, id, [&](ui::Region& contents) {
        // This is the outermost menu, so it has no parent. Naming the button as opener ties the
        // menu to the widget that holds the keyboard focus again after Escape.
        const olvan::MenuRef menu{.opener = id, .menu = popup, .parent_menu = {}, .bar = {}};
        olvan::show_menu_contents(contents, menu, [&](ui::Region& rows) {
            // The popup's own style is copied and recoloured, so the style it started from is not
            // altered.
            auto style = std::make_shared<const ui::KitStyle>(themed_menu_style(*rows.style(), tokens));
            show_with_scoped_theme(rows, tokens, std::move(style), [&](ui::Region& scoped) {
                show_style_menu(scoped, view.catalog, style_byte(settings), slot);
            });
        });
    });
    if (response.hovered) {
        interaction.set_cursor(ui::CursorIcon::pointing_hand);
        ui::show_tooltip(region, response, olvan::catalog_text(view.catalog, "styleTip"));
    }
}

}  // namespace tarvel::player_kit
