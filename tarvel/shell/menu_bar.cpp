/*
 * Draws the menu bar anew on each call and reports the chosen row as a PlayerAction.
 * show_menu_bar_frame places the titles and hands each one a function that fills its menu;
 * menu_frame wraps that content in the popup theme. Rows come from fixed tables or are built from
 * the player's current state, and nearly all pass through action_row, which writes the action into
 * the slot behind in.action and closes the menus. Nothing here carries the action out, so the
 * caller must read the slot after the call, and in.player and in.action must point to live
 * objects.
 */
#include "tarvel/shell/menu_bar.hpp"

#include <array>
#include <memory>
#include <string_view>

#include "olvan-kit/menu/behavior_bar.hpp"
#include "olvan-kit/menu/behavior_menu.hpp"
#include "olvan-kit/menu/entry.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "tarvel/window/client/hit_layout.hpp"

namespace tarvel::shell {
namespace {

using olvan::Icon;
using ui::Key;

// Equal to row_height in the title bar, so the titles fill the height of the region they are given
// there.
constexpr float title_height = 26.0f;
constexpr float title_gap = 1.0f;

// When a row may be chosen.
enum class Gate : std::uint8_t { always, files, undo, redo };

// One action row of a menu table: its text key (the kit's catalog or the player's), icon, the
// shortcut it shows, when it is enabled, the action it yields and whether a separator precedes it.
struct Row {
    std::string_view key;
    // Chooses the text source in row_text: the kit's texts in the context's language, or the
    // player's catalogue passed in with the inputs. A key put under the wrong source would be
    // looked up in the other set of texts.
    bool kit_key;
    std::uint8_t icon;
    // Only copied to the entry for display; no code here listens for the key, so changing it
    // alters what the row shows and not what a key press does.
    std::optional<olvan::Shortcut> shortcut;
    Gate gate;
    PlayerAction action;
    bool separator_before = false;
};

constexpr olvan::Shortcut command(Key key) { return {{.ctrl = true}, key}; }
constexpr olvan::Shortcut command_shift(Key key) { return {{.ctrl = true, .shift = true}, key}; }

const std::array<Row, 5> file_rows{{
    {"new", false, 55, {}, Gate::always, action::NewPerformance{}},
    {"open", false, 51, command(Key::o), Gate::always, action::Open{}},
    {"save", false, 65, command(Key::s), Gate::files, action::Save{}},
    {"wav", false, 57, {}, Gate::files, action::ExportWav{}, true},
    {"midi", false, 115, {}, Gate::files, action::ExportMidi{}},
}};

// "compare" yields the other take; its slot is filled in when the row is drawn.
const std::array<Row, 5> edit_rows{{
    {"action.undo", true, 77, command(Key::z), Gate::undo, action::Undo{}},
    {"action.redo", true, 78, command_shift(Key::z), Gate::redo, action::Redo{}},
    {"copy", false, 79, {}, Gate::files, action::CopyTake{}, true},
    {"compare", false, 93, {}, Gate::files, action::SelectTake{}},
    {"reset", false, 77, {}, Gate::always, action::ResetSettings{}},
}};

// The UI languages by their own names, in id order.
constexpr std::array<std::string_view, olvan::language_count> language_names{
    "English", "简体中文", "繁體中文", "日本語", "한국어", "Deutsch", "Français", "Español", "Português", "Русский"};

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// newly added Gate. The return after it keeps a row disabled for a value outside the enumerators.
bool gate_open(Gate gate, const MenuBarInputs& in) {
    switch (gate) {
        case Gate::always: return true;
        case Gate::files: return in.files_enabled;
        case Gate::undo: return in.undo_enabled;
        case Gate::redo: return in.redo_enabled;
    }
    return false;
}

// Maps an unset language to English so that the kit lookups get a concrete one.
olvan::Language shown_language(const ui::Context& context) {
    const olvan::Language language = olvan::active_language(context);
    return language == olvan::Language::unset ? olvan::Language::en : language;
}

// A chosen row closes every open menu: the bar's popups and their submenus.
void close_all_menus(ui::Context& context) {
    ui::Interaction& in = context.interaction();
    // Loops over a copy because closing a popup may change the order list, which would invalidate
    // iterators into it.
    for (ui::WidgetId popup : std::vector<ui::WidgetId>(in.popup_order())) in.close_popup(popup);
}

// Draws an action row; a click on it (enabled) writes its action and closes the menus.
void action_row(ui::Region& menu, const olvan::MenuEntry& entry, const PlayerAction& action,
                std::optional<PlayerAction>& slot) {
    const ui::Response r = olvan::menu_item_row(menu, entry.enabled, entry);
    // The enabled state is checked again here, so a click reported for a disabled row or inside a
    // disabled menu has no effect. Without a valid click the slot keeps what it held, so drawing
    // later rows does not erase an earlier choice.
    if (!r.clicked || !entry.enabled || !menu.enabled()) return;
    slot = action;
    close_all_menus(menu.context());
}

void separator(ui::Region& menu) {
    // Space is taken before the visibility test, so a hidden menu measures the same height as a
    // drawn one.
    const ui::Rect line = menu.allocate(menu.available_width(), 5.0f);
    if (!menu.visible()) return;
    const olvan::ThemeTokens t = olvan::resolve_ui_theme(menu);
    menu.painter().add_path(std::array{ui::Vec2{line.min.x + 4.0f, line.center().y}, ui::Vec2{line.max.x - 4.0f, line.center().y}},
                            false, {}, {1.0f, t.border});
}

olvan::MenuEntry entry_of(std::string_view text, std::uint8_t icon) {
    olvan::MenuEntry entry = olvan::new_menu_entry(text);
    // The number is cast without a range check, so each icon value in the tables has to be a valid
    // Icon.
    entry.icon = static_cast<Icon>(icon);
    return entry;
}

std::string_view row_text(const Row& row, const MenuBarInputs& in, const ui::Context& context) {
    return row.kit_key ? olvan::kit_text(shown_language(context), row.key) : olvan::catalog_text(in.catalog, row.key);
}

template <std::size_t N>
void table_rows(ui::Region& menu, const std::array<Row, N>& rows, const MenuBarInputs& in,
                const std::function<PlayerAction(const Row&)>& action_of) {
    // action_of runs for each row on every draw, clicked or not, so it should only build a value
    // and change nothing. Being evaluated this late also lets a row's action depend on the
    // player's current state.
    for (const Row& row : rows) {
        if (row.separator_before) separator(menu);
        olvan::MenuEntry entry = entry_of(row_text(row, in, menu.context()), row.icon);
        entry.shortcut = row.shortcut;
        entry.enabled = gate_open(row.gate, in);
        action_row(menu, entry, action_of(row), *in.action);
    }
}

// The frame every menu's content runs in: the menu's palette as a scoped theme and the popup look.
void menu_frame(ui::Region& menu, const std::function<void(ui::Region&)>& rows) {
    const olvan::ThemeTokens tokens = olvan::resolve_ui_theme(menu);
    // Works on a copy, so the popup look applies to this menu's content and leaves the parent's
    // style as it was.
    ui::KitStyle style = *menu.style();
    olvan::apply_theme_popup_style(style, tokens);
    auto shared = std::make_shared<const ui::KitStyle>(std::move(style));
    // Theme and style are set on the child before rows runs, because the rows read both while they
    // lay themselves out.
    ui::Region scoped = menu.child(menu.rect(), "olvan-scoped-theme");
    olvan::set_scoped_theme(scoped, {shared, tokens});
    scoped.set_style(shared);
    rows(scoped);
    // The rows were laid out in the scoped child; the popup measures the parent.
    if (scoped.content_max().y > scoped.rect().min.y) {
        // Passes the size the rows used on to the parent, measured from the parent's own corner.
        // Without it the popup would be sized as if it had no rows; a menu that really drew none
        // skips this.
        menu.allocate(scoped.content_max().x - menu.rect().min.x, scoped.content_max().y - menu.rect().min.y);
    }
}

void submenu(ui::Region& menu, std::string_view title, const std::function<void(ui::Region&)>& rows) {
    // Runs menu_frame again, so a submenu gets its own themed child and measurement. The lambda
    // holds rows by reference and must therefore run before this call returns.
    olvan::submenu_button(menu, olvan::new_menu_entry(title), [&](ui::Region& sub) { menu_frame(sub, rows); });
}

void file_menu(ui::Region& menu, const MenuBarInputs& in) {
    table_rows(menu, file_rows, in, [](const Row& row) { return row.action; });
}

void edit_menu(ui::Region& menu, const MenuBarInputs& in) {
    // Flips the lowest bit: take 0 gives 1 and take 1 gives 0. This names the other take only
    // while selected_take is 0 or 1.
    const std::uint8_t other = in.player->selected_take ^ 1;
    table_rows(menu, edit_rows, in, [&](const Row& row) -> PlayerAction {
        // The row is recognised by its action type and not by its key, so any further SelectTake
        // row in the table would receive the same take.
        if (std::holds_alternative<action::SelectTake>(row.action)) return action::SelectTake{other};
        return row.action;
    });
}

void performance_menu(ui::Region& menu, const MenuBarInputs& in) {
    const Player& player = *in.player;
    submenu(menu, olvan::catalog_text(in.catalog, "notch"), [&](ui::Region& sub) {
        // style_menu writes to the action slot directly, so a choice there does not pass through
        // action_row or its closing of the menus. Without the callback the submenu has no rows.
        if (in.panels && in.panels->style_menu) in.panels->style_menu(sub, in.catalog, style_byte(player.current_settings), *in.action);
    });
    separator(menu);
    const bool playing = player.output_level->playing();
    // Text and icon follow the playing state, but the action is the same toggle in both states.
    action_row(menu, entry_of(olvan::catalog_text(in.catalog, playing ? "stop" : "play"), playing ? 106 : 104),
               action::TogglePlay{}, *in.action);
    if (player.mode == plugin_mode) {
        olvan::MenuEntry host = entry_of(olvan::catalog_text(in.catalog, "host"), 198);
        host.ticked = player.document.follow;
        action_row(menu, host, action::ToggleFollowHost{}, *in.action);
    }
    separator(menu);
    olvan::MenuEntry all = entry_of(olvan::catalog_text(in.catalog, "all"), 115);
    // This tick needs no selection and the one for the ending needs a selection, so the two are
    // never shown together. A selection of some other range ticks neither.
    all.ticked = !in.region.is_selected();
    action_row(menu, all, action::SelectRegion{}, *in.action);
    // Built once and used for both the tick and the action, so the row is ticked exactly when the
    // selection has the bounds that choosing it would request.
    const RegionSelection ending_region{.selected = 1, .first_beat = in.last_two_first, .end_beat = in.beat_count};
    olvan::MenuEntry ending = entry_of(olvan::catalog_text(in.catalog, "ending"), 113);
    // With 0 or 1 beats the row is still listed but cannot be chosen.
    ending.enabled = in.beat_count >= 2;
    ending.ticked = in.region.is_selected() && in.region.first_beat == ending_region.first_beat &&
                    in.region.end_beat == ending_region.end_beat;
    action_row(menu, ending, action::SelectRegion{ending_region}, *in.action);
    action_row(menu, entry_of(olvan::catalog_text(in.catalog, "take"), 114), action::NewTake{}, *in.action);
}

void insert_menu(ui::Region& menu, const MenuBarInputs& in) {
    // Dereferences the optional notice unchecked; settings_menu offers this submenu only while the
    // notice exists.
    const InsertNotice& notice = *in.player->insert_notice;
    const bool searching = notice.lookup_running;
    const bool loaded = notice.detail.has_value();  // the loaded plug-in's name
    struct InsertRow {
        std::string_view key;
        std::uint8_t icon;
        // The byte sent with InsertCommand is independent of the row's place: the fourth row sends
        // 5 and the last one 4. Rows can be reordered as long as each keeps its byte.
        std::uint8_t command;
        bool enabled;
        bool separator_before;
    };
    // A running lookup disables the first four rows but not the last two, which depend on what is
    // loaded. Removal is also enabled by a pending relink, so it can be available while bypass is
    // not.
    const InsertRow rows[] = {
        {"openEffect", 121, 0, !searching, false},
        {"chooseVst", 51, 1, !searching, false},
        {"vstBundle", 51, 2, !searching, false},
        {"vstReturn", 93, 5, !searching, false},
        {"fxBypass", 116, 3, loaded, true},
        {"vstRemove", 106, 4, loaded || notice.relink.has_value(), false},
    };
    for (const InsertRow& row : rows) {
        if (row.separator_before) separator(menu);
        olvan::MenuEntry entry = entry_of(olvan::catalog_text(in.catalog, row.key), row.icon);
        entry.enabled = row.enabled;
        action_row(menu, entry, action::InsertCommand{row.command}, *in.action);
    }
}

void language_menu(ui::Region& menu, const MenuBarInputs& in) {
    // Takes the language from the catalogue in use, with English standing in for unset so that one
    // row is still ticked.
    const auto active = static_cast<std::size_t>(in.catalog.active == olvan::Language::unset ? olvan::Language::en
                                                                                              : in.catalog.active);
    // The array index doubles as the language id, for the tick and for the action. Moving a name
    // without changing the enumeration would make its row select a different language.
    for (std::size_t id = 0; id < language_names.size(); ++id) {
        olvan::MenuEntry entry = entry_of(language_names[id], 196);
        entry.ticked = id == active;
        action_row(menu, entry, action::SetLanguage{static_cast<std::uint8_t>(id)}, *in.action);
    }
}

void settings_menu(ui::Region& menu, const MenuBarInputs& in) {
    const Player& player = *in.player;
    // Restarting audio and the VST3 submenu belong to standalone mode; the separator is inside the
    // branch, so in other modes the menu does not begin with a line.
    if (player.mode == standalone_mode) {
        action_row(menu, entry_of(olvan::catalog_text(in.catalog, "retry"), 121), action::RestartAudio{}, *in.action);
        if (player.insert_notice) submenu(menu, "VST3", [&](ui::Region& sub) { insert_menu(sub, in); });
        separator(menu);
    }
    action_row(menu, entry_of(olvan::catalog_text(in.catalog, "finish"), 98), action::ToggleTheme{}, *in.action);
    submenu(menu, olvan::catalog_text(in.catalog, "language"), [&](ui::Region& sub) { language_menu(sub, in); });
}

void help_menu(ui::Region& menu, const MenuBarInputs& in) {
    action_row(menu, entry_of(olvan::catalog_text(in.catalog, "guide"), 141), action::ShowGuide{}, *in.action);
}

}  // namespace

std::uint8_t style_byte(const player::Settings& settings) {
    // Settings without a style yield 54, so style_menu receives a plain byte instead of an
    // optional. The value must stay different from every real style.
    return settings.style ? static_cast<std::uint8_t>(*settings.style) : std::uint8_t{54};
}

void show_menu_bar_frame(ui::Region& region, const MenuBarInputs& in) {
    ui::Context& context = region.context();
    const ui::WidgetId bar = region.id();
    const olvan::Language language = shown_language(context);
    struct Title {
        std::string_view label;
        // All menu functions share this signature, which lets one loop serve every title; adding a
        // menu takes a function and an entry in titles.
        void (*contents)(ui::Region&, const MenuBarInputs&);
    };
    const Title titles[] = {
        {olvan::kit_text(language, "menu.file"), file_menu},
        {olvan::kit_text(language, "menu.edit"), edit_menu},
        {olvan::catalog_text(in.catalog, "session"), performance_menu},
        {olvan::catalog_text(in.catalog, "settings"), settings_menu},
        {olvan::kit_text(language, "menu.help"), help_menu},
    };
    // Opens the bar under the region's id; each menu_button gets the same id, and end_menu_bar
    // must follow once the last button and the page button are done.
    olvan::begin_menu_bar(region, bar);
    float x = region.rect().min.x;
    const float top = region.rect().min.y;
    for (const Title& title : titles) {
        // The width is measured from the label, so the positions of later titles shift with the
        // language. A title 40 wide at x = 0 covers 0 to 40, and the next starts at 41.
        const float width = olvan::menu_title_width(region, title.label);
        const ui::Rect rect{{x, top}, {x + width, top + title_height}};
        x += width + title_gap;
        olvan::menu_button(region, rect, title.label, bar, true, [&](ui::Region& menu) {
            menu_frame(menu, [&](ui::Region& rows) { title.contents(rows, in); });
        });
        // Publishes the very rect the button was given, so the window layer's layout agrees with
        // what is drawn in this frame.
        window::publish_title_widget(context, rect);
    }
    if (in.panels && in.panels->page_button) {
        ui::Region row = region.child({{x, top}, {region.rect().max.x, top + title_height}}, "page-button");
        in.panels->page_button(row, in.catalog);
        // Publishes only the part the button filled, up to content_max, and not the whole rest of
        // the bar; if it laid out nothing, no rect is published.
        if (row.content_max().x > row.rect().min.x) window::publish_title_widget(context, {row.rect().min, row.content_max()});
    }
    olvan::end_menu_bar(region, bar);
}

}  // namespace tarvel::shell
