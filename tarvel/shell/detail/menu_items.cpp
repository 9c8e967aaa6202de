/*
 * Builds the rows of one menu as plain data and neither draws nor changes the player. menu_items
 * picks the menu: two menus come from fixed tables that add_table turns into rows, the others are
 * mostly put together in code because their rows depend on the mode, the selection, the insert
 * notice or the language. A row carries the action it yields or the submenu it opens, or is a
 * separator. Enabled and ticked are fixed when the list is built, so a list is good for one pass
 * only.
 */
#include "tarvel/shell/detail/menu_items.hpp"

#include <array>
#include <string_view>

namespace tarvel::shell {
namespace {

using ui::Key;

// When a row may be chosen.
enum class Gate : std::uint8_t { always, files, undo, redo };

// One action row of a fixed table: its text key (the kit's catalog or the player's), icon, the
// shortcut it shows, when it is enabled, the action it yields and whether a separator precedes it.
struct Row {
    std::string_view key;
    bool kit_key;
    std::uint8_t icon;
    std::optional<olvan::Shortcut> shortcut;
    Gate gate;
    PlayerAction action;
    bool separator_before = false;
};

constexpr olvan::Shortcut command(Key key) { return {{.ctrl = true}, key}; }
constexpr olvan::Shortcut command_shift(Key key) { return {{.ctrl = true, .shift = true}, key}; }

// The order here is the order on screen. The size is written out, so it has to change with the
// number of rows: too small doesn't compile, too large adds an empty row.
const std::array<Row, 5> file_rows{{
    {"new", false, 55, {}, Gate::always, action::NewPerformance{}},
    {"open", false, 51, command(Key::o), Gate::always, action::Open{}},
    {"save", false, 65, command(Key::s), Gate::files, action::Save{}},
    {"wav", false, 57, {}, Gate::files, action::ExportWav{}, true},
    {"midi", false, 115, {}, Gate::files, action::ExportMidi{}},
}};

// "compare" yields the take that is not shown; its slot is filled in per pass.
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

// Turns a row's fixed condition into the answer for this pass, from flags the caller has already
// worked out.
bool gate_open(Gate gate, const MenuBarInputs& in) {
    switch (gate) {
        case Gate::always:
            return true;
        case Gate::files:
            return in.files_enabled;
        case Gate::undo:
            return in.undo_enabled;
        case Gate::redo:
            return in.redo_enabled;
    }
    // Reached only by a value outside the enum, which keeps the row disabled.
    return false;
}

// The number is cast as it stands, so it has to be a value of olvan::Icon.
olvan::MenuEntry entry_of(std::string_view text, std::uint8_t icon) {
    olvan::MenuEntry entry = olvan::new_menu_entry(text);
    entry.icon = static_cast<olvan::Icon>(icon);
    return entry;
}

// Leaves the kind at its default, unlike submenu_item; that default has to be the action kind for
// draw_items to show these rows as actions.
MenuItem action_item(olvan::MenuEntry entry, PlayerAction action) {
    MenuItem item;
    item.entry = std::move(entry);
    item.action = action;
    return item;
}

MenuItem submenu_item(std::string_view title, MenuId submenu) {
    MenuItem item;
    item.kind = MenuItem::Kind::submenu;
    item.entry = olvan::new_menu_entry(title);
    item.submenu = submenu;
    return item;
}

// The array's length is deduced, so tables of different sizes share this code. A row's separator
// goes in ahead of it, and a closed gate disables the row without removing it, which keeps the
// menu's layout steady.
template <std::size_t N>
void add_table(std::vector<MenuItem>& items, const std::array<Row, N>& rows, const MenuBarInputs& in,
               olvan::Language kit_language) {
    for (const Row& row : rows) {
        if (row.separator_before) items.push_back(MenuItem::separator());
        const std::string_view text =
            row.kit_key ? olvan::kit_text(kit_language, row.key) : olvan::catalog_text(in.catalog, row.key);
        olvan::MenuEntry entry = entry_of(text, row.icon);
        entry.shortcut = row.shortcut;
        entry.enabled = gate_open(row.gate, in);
        // A copy, because the tables are constant and shared by every pass.
        PlayerAction action = row.action;
        if (std::holds_alternative<action::SelectTake>(action)) {
            // The exclusive or flips the slot: with take 0 shown the row selects 1, with take 1
            // shown it selects 0.
            action = action::SelectTake{static_cast<std::uint8_t>(in.player->working.take_slot ^ 1)};
        }
        items.push_back(action_item(std::move(entry), action));
    }
}

std::string_view text(const MenuBarInputs& in, std::string_view key) { return olvan::catalog_text(in.catalog, key); }

void performance_items(std::vector<MenuItem>& items, const MenuBarInputs& in) {
    const Player& player = *in.player;
    items.push_back(submenu_item(text(in, "notch"), MenuId::style));
    items.push_back(MenuItem::separator());
    // Playing changes only the text and the icon; the action is the same toggle either way.
    const bool playing = player.output_level->playing();
    items.push_back(
        action_item(entry_of(text(in, playing ? "stop" : "play"), playing ? 106 : 104), action::TogglePlay{}));
    // Only the plug-in has a host to follow, so the standalone leaves this row out. The tick shows
    // the setting stored in the document.
    if (player.mode == plugin_mode) {
        olvan::MenuEntry host = entry_of(text(in, "host"), 198);
        host.ticked = player.document.follow;
        items.push_back(action_item(std::move(host), action::ToggleFollowHost{}));
    }
    items.push_back(MenuItem::separator());
    olvan::MenuEntry all = entry_of(text(in, "all"), 115);
    // Ticked while no region is selected; the action carries no region of its own.
    all.ticked = !in.region.is_selected();
    items.push_back(action_item(std::move(all), action::SelectRegion{}));
    // Runs from last_two_first up to beat_count. With 24 and 32 the row selects 24 to 32.
    const RegionSelection ending_region{.selected = 1, .first_beat = in.last_two_first, .end_beat = in.beat_count};
    olvan::MenuEntry ending = entry_of(text(in, "ending"), 113);
    ending.enabled = in.beat_count >= 2;
    // Both ends have to match: with an ending of 24 to 32, a selection of 20 to 32 leaves the row
    // without a tick.
    ending.ticked = in.region.is_selected() && in.region.first_beat == ending_region.first_beat &&
                    in.region.end_beat == ending_region.end_beat;
    items.push_back(action_item(std::move(ending), action::SelectRegion{ending_region}));
    items.push_back(action_item(entry_of(text(in, "take"), 114), action::NewTake{}));
}

void settings_items(std::vector<MenuItem>& items, const MenuBarInputs& in) {
    const Player& player = *in.player;
    // The separator belongs to this branch, so in the plug-in the menu doesn't open with a line.
    if (player.mode == standalone_mode) {
        items.push_back(action_item(entry_of(text(in, "retry"), 121), action::RestartAudio{}));
        // Without an insert notice the submenu would be empty, so its row is left out.
        if (player.insert_notice) items.push_back(submenu_item("VST3", MenuId::insert));
        items.push_back(MenuItem::separator());
    }
    items.push_back(action_item(entry_of(text(in, "finish"), 98), action::ToggleTheme{}));
    items.push_back(submenu_item(text(in, "language"), MenuId::language));
}

void insert_items(std::vector<MenuItem>& items, const MenuBarInputs& in) {
    // The notice is dereferenced below, so this check must come first, even though settings_items
    // already hides the submenu without one.
    if (!in.player->insert_notice) return;
    const InsertNotice& notice = *in.player->insert_notice;
    const bool searching = notice.lookup_running;
    const bool loaded = notice.detail.has_value();  // the notice names the loaded plug-in
    struct InsertRow {
        std::string_view key;
        std::uint8_t icon;
        std::uint8_t command;
        bool enabled;
        bool separator_before;
    };
    // The third number is what InsertCommand carries and doesn't follow the row order: 0, 1, 2, 5,
    // 3, 4. Rows can be moved, but each has to keep its number. A running lookup disables the
    // first four. Bypass needs a loaded plug-in, while the remove row also stays enabled when
    // there is only a relink entry.
    const InsertRow rows[] = {
        {"openEffect", 121, 0, !searching, false}, {"chooseVst", 51, 1, !searching, false},
        {"vstBundle", 51, 2, !searching, false},   {"vstReturn", 93, 5, !searching, false},
        {"fxBypass", 116, 3, loaded, true},        {"vstRemove", 106, 4, loaded || notice.relink.has_value(), false},
    };
    for (const InsertRow& row : rows) {
        if (row.separator_before) items.push_back(MenuItem::separator());
        olvan::MenuEntry entry = entry_of(text(in, row.key), row.icon);
        entry.enabled = row.enabled;
        items.push_back(action_item(std::move(entry), action::InsertCommand{row.command}));
    }
}

void language_items(std::vector<MenuItem>& items, const MenuBarInputs& in) {
    // An unset language counts as English here too, so one row is ticked even before a language
    // has been chosen.
    const auto active =
        static_cast<std::size_t>(in.catalog.active == olvan::Language::unset ? olvan::Language::en : in.catalog.active);
    // The index serves as the position in the name table, the value compared for the tick and the
    // id sent by SetLanguage, so the names must keep the order of the language ids.
    for (std::size_t id = 0; id < language_names.size(); ++id) {
        olvan::MenuEntry entry = entry_of(language_names[id], 196);
        entry.ticked = id == active;
        items.push_back(action_item(std::move(entry), action::SetLanguage{static_cast<std::uint8_t>(id)}));
    }
}

}  // namespace

// kit_language matters only to the table rows that take their text from the kit; the player's own
// texts come from in.catalog. The result can be empty.
std::vector<MenuItem> menu_items(MenuId menu, const MenuBarInputs& in, olvan::Language kit_language) {
    std::vector<MenuItem> items;
    switch (menu) {
        case MenuId::file:
            add_table(items, file_rows, in, kit_language);
            break;
        case MenuId::edit:
            add_table(items, edit_rows, in, kit_language);
            break;
        case MenuId::performance:
            performance_items(items, in);
            break;
        // No rows here: draw_submenu hands this menu to the panels' callback before it would ask
        // for any.
        case MenuId::style:
            break;
        case MenuId::settings:
            settings_items(items, in);
            break;
        case MenuId::insert:
            insert_items(items, in);
            break;
        case MenuId::language:
            language_items(items, in);
            break;
        case MenuId::help:
            items.push_back(action_item(entry_of(text(in, "guide"), 141), action::ShowGuide{}));
            break;
    }
    return items;
}

}  // namespace tarvel::shell
