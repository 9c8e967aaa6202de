/*
 * Checks the menu tables as plain text and as the actions their rows yield, without drawing
 * anything. A Fixture builds a scripted player and the inputs that point at it; a test changes one
 * or the other and asks for the menu again. menu() turns a whole menu into one line through
 * describe(), which catches a wrong order, label, shortcut, tick or enabled state in a single
 * comparison. row() picks one row by its label where the action or icon matters, because
 * describe() leaves those out.
 */
#include "tarvel/shell/detail/menu_items.hpp"

#include <gtest/gtest.h>

#include "player-kit/text/player_catalog.hpp"
#include "test-support/player/scripted_session.hpp"

namespace tarvel::shell {
namespace {

// A menu as a user reads it: rows by label, "(off)" when disabled, "✓" when checked, a submenu
// with "▸", separators as "—".
std::string describe(const std::vector<MenuItem>& items) {
    std::string text;
    for (const MenuItem& item : items) {
        // The divider goes before each row but the first, so the text neither starts nor ends with
        // one.
        if (!text.empty()) text += " | ";
        // A separator is finished here: its entry was never filled in, and reading on would add an
        // empty label and the marks of a default entry.
        if (item.kind == MenuItem::Kind::separator) {
            text += "\u2014";
            continue;
        }
        // The marks follow the label in a fixed order that the expected strings rely on: submenu
        // arrow, shortcut, "(off)", tick. A disabled Save reads "Save [Ctrl+S] (off)".
        text += item.entry.label;
        if (item.kind == MenuItem::Kind::submenu) text += " \u25b8";
        if (item.entry.shortcut) text += " [" + olvan::shortcut_text(*item.entry.shortcut) + "]";
        if (!item.entry.enabled) text += " (off)";
        if (item.entry.ticked) text += " \u2713";
    }
    return text;
}

// A player with the inputs for its menus. The inputs hold pointers to this object's own player and
// slot, so a copy of a Fixture would still refer to the first one; build a new one for each case.
struct Fixture {
    test_support::ScriptedPlayer scripted;
    std::optional<PlayerAction> slot;
    MenuBarInputs inputs;

    // The three enable flags start on, while the region and beat count keep their defaults. A test
    // that sets no beats therefore sees "Whole phrase" ticked and "Last two beats" off.
    explicit Fixture(std::uint8_t mode = standalone_mode) : scripted(test_support::new_scripted_player(mode)) {
        inputs.player = &scripted.player;
        inputs.catalog = player_kit::player_catalog(olvan::Language::en);
        inputs.action = &slot;
        inputs.files_enabled = inputs.undo_enabled = inputs.redo_enabled = true;
    }
    std::string menu(MenuId id) const { return describe(menu_items(id, inputs, olvan::Language::en)); }
    // Finds a row by its exact label; the reference it returns holds until the next call of row(),
    // on this or another Fixture.
    const MenuItem& row(MenuId id, std::string_view label) const {
        // Static, so that the returned reference outlives the call. The vector is shared by all
        // fixtures and refilled each time, which ends the life of the rows handed out before.
        static std::vector<MenuItem> items;
        items = menu_items(id, inputs, olvan::Language::en);
        for (const MenuItem& item : items) {
            if (item.entry.label == label) return item;
        }
        // A missing label stops the test with its name in the message, where returning some
        // default row would let a comparison fail for an unclear reason.
        throw std::runtime_error("no row " + std::string(label));
    }
};

TEST(MenuItems, FileAndEditFollowTheFilesUndoAndRedoFlags) {
    struct Case {
        const char* name;
        bool files, undo, redo;
        const char* file;
        const char* edit;
    };
    const Case cases[] = {
        {"everything enabled", true, true, true,
         "New performance | Open [Ctrl+O] | Save [Ctrl+S] | \u2014 | Export WAV | Export MIDI",
         "Undo [Ctrl+Z] | Redo [Ctrl+Shift+Z] | \u2014 | Copy to other take | Compare takes | Reset"},
        {"an edit in flight or a file job: only New, Open and Reset respond", false, false, false,
         "New performance | Open [Ctrl+O] | Save [Ctrl+S] (off) | \u2014 | Export WAV (off) | Export MIDI (off)",
         "Undo [Ctrl+Z] (off) | Redo [Ctrl+Shift+Z] (off) | \u2014 | Copy to other take (off) | Compare takes (off) | Reset"},
        {"nothing to redo", true, true, false,
         "New performance | Open [Ctrl+O] | Save [Ctrl+S] | \u2014 | Export WAV | Export MIDI",
         "Undo [Ctrl+Z] | Redo [Ctrl+Shift+Z] (off) | \u2014 | Copy to other take | Compare takes | Reset"},
    };
    for (const Case& c : cases) {
        // A new fixture for each case keeps flags from leaking into the next one.
        Fixture f;
        f.inputs.files_enabled = c.files;
        f.inputs.undo_enabled = c.undo;
        f.inputs.redo_enabled = c.redo;
        EXPECT_EQ(f.menu(MenuId::file), c.file) << c.name;
        EXPECT_EQ(f.menu(MenuId::edit), c.edit) << c.name;
    }
}

TEST(MenuItems, CompareYieldsTheTakeThatIsNotShown) {
    Fixture f;
    // The new player shows take 0, so comparing selects take 1; once slot 1 is shown the same row
    // selects 0.
    EXPECT_EQ(f.row(MenuId::edit, "Compare takes").action, PlayerAction(action::SelectTake{1}));
    f.scripted.player.working.take_slot = 1;
    EXPECT_EQ(f.row(MenuId::edit, "Compare takes").action, PlayerAction(action::SelectTake{0}));
}

TEST(MenuItems, PerformanceRowsPerTransportRegionAndBeats) {
    struct Case {
        const char* name;
        bool playing;
        RegionSelection region;
        std::uint16_t beats;
        const char* expected;
    };
    // The end beat is exclusive: in a phrase of 16 beats the last two are 14 and 15, written as 14
    // to 16.
    const RegionSelection last_two{.selected = 1, .first_beat = 14, .end_beat = 16};
    const RegionSelection other{.selected = 1, .first_beat = 0, .end_beat = 4};
    // clang-format off
    const Case cases[] = {
        {"no region: whole phrase checked", false, {}, 16,
         "Style \u25b8 | \u2014 | Play | \u2014 | Whole phrase \u2713 | Last two beats | New take"},
        {"playing reads Stop", true, {}, 16,
         "Style \u25b8 | \u2014 | Stop | \u2014 | Whole phrase \u2713 | Last two beats | New take"},
        {"the last two beats chosen", false, last_two, 16,
         "Style \u25b8 | \u2014 | Play | \u2014 | Whole phrase | Last two beats \u2713 | New take"},
        {"another region checks neither", false, other, 16,
         "Style \u25b8 | \u2014 | Play | \u2014 | Whole phrase | Last two beats | New take"},
        {"no score: last two beats off", false, {}, 0,
         "Style \u25b8 | \u2014 | Play | \u2014 | Whole phrase \u2713 | Last two beats (off) | New take"},
        {"one beat: last two beats off", false, {}, 1,
         "Style \u25b8 | \u2014 | Play | \u2014 | Whole phrase \u2713 | Last two beats (off) | New take"},
    };
    // clang-format on
    for (const Case& c : cases) {
        Fixture f;
        // The transport state is set on the player, not in the inputs: the Play or Stop label is
        // read from there.
        f.scripted.player.output_level->set_playing(c.playing);
        f.inputs.region = c.region;
        f.inputs.beat_count = c.beats;
        // 16 beats give 14. With 0 or 1 beat the subtraction would go below zero, so the start
        // stays 0 and the row is expected to be off.
        f.inputs.last_two_first = c.beats >= 2 ? c.beats - 2 : 0;
        EXPECT_EQ(f.menu(MenuId::performance), c.expected) << c.name;
    }
}

TEST(MenuItems, TheTransportAndRegionRowsYieldTheirActions) {
    Fixture f;
    f.scripted.player.output_level->set_playing(true);
    // Both checks on this reference must come before the next row() call, which refills the vector
    // behind it.
    const MenuItem& stop = f.row(MenuId::performance, "Stop");
    EXPECT_EQ(stop.action, PlayerAction(action::TogglePlay{}));
    EXPECT_EQ(stop.entry.icon, static_cast<olvan::Icon>(106));
    // Two beats is the smallest phrase for which the row makes sense, and its region then starts
    // at 0.
    f.inputs.beat_count = 2;
    f.inputs.last_two_first = 0;
    EXPECT_EQ(f.row(MenuId::performance, "Last two beats").action,
              PlayerAction(action::SelectRegion{{.selected = 1, .first_beat = 0, .end_beat = 2}}))
        << "exactly two beats: the region is (0, 2)";
    EXPECT_EQ(f.row(MenuId::performance, "Whole phrase").action, PlayerAction(action::SelectRegion{}));
}

TEST(MenuItems, SettingsAndPerformanceDifferByDeliverable) {
    Fixture standalone;
    EXPECT_EQ(standalone.menu(MenuId::settings), "Reconnect | \u2014 | Panel finish | Language \u25b8");
    EXPECT_EQ(standalone.menu(MenuId::performance).find("Follow host"), std::string::npos);
    // An empty notice is enough: the submenu depends on the notice being there, not on a plug-in
    // being loaded.
    standalone.scripted.player.insert_notice = InsertNotice{};
    EXPECT_EQ(standalone.menu(MenuId::settings), "Reconnect | VST3 \u25b8 | \u2014 | Panel finish | Language \u25b8")
        << "the VST3 submenu only while an insert notice exists";

    // The plug-in is expected to have neither the Reconnect row nor the separator after it, and to
    // gain "Follow host", ticked from the document's follow flag.
    Fixture plugin(plugin_mode);
    plugin.scripted.player.document.follow = true;
    EXPECT_EQ(plugin.menu(MenuId::settings), "Panel finish | Language \u25b8");
    EXPECT_EQ(
        plugin.menu(MenuId::performance),
        "Style \u25b8 | \u2014 | Play | Follow host \u2713 | \u2014 | Whole phrase \u2713 | Last two beats (off) | New take");
}

// Builds a notice from a function that changes the fields a case is about, so each table row shows
// what differs from an empty notice.
InsertNotice notice_with(const std::function<void(InsertNotice&)>& set) {
    InsertNotice notice;
    set(notice);
    return notice;
}

TEST(MenuItems, TheInsertRowsFollowTheNotice) {
    struct Case {
        const char* name;
        InsertNotice notice;
        const char* expected;
    };
    // A running search turns off the four rows that open or choose something. Bypass needs a
    // loaded plug-in (detail), while Remove also works for one that was not found (relink), so
    // that a missing plug-in can still be cleared.
    const Case cases[] = {
        {"nothing loaded", InsertNotice{},
         "openEffect | chooseVst | vstBundle | vstReturn | \u2014 | fxBypass (off) | vstRemove (off)"},
        {"a search running", notice_with([](InsertNotice& n) { n.lookup_running = true; }),
         "openEffect (off) | chooseVst (off) | vstBundle (off) | vstReturn (off) | \u2014 | fxBypass (off) | vstRemove (off)"},
        {"a plug-in loaded", notice_with([](InsertNotice& n) { n.detail = "Comp"; }),
         "openEffect | chooseVst | vstBundle | vstReturn | \u2014 | fxBypass | vstRemove"},
        {"a plug-in not found", notice_with([](InsertNotice& n) { n.relink = "Comp"; }),
         "openEffect | chooseVst | vstBundle | vstReturn | \u2014 | fxBypass (off) | vstRemove"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.inputs.catalog = olvan::TextCatalog{};  // keys as texts: the insert rows are not all in English yet
        f.scripted.player.insert_notice = c.notice;
        EXPECT_EQ(f.menu(MenuId::insert), c.expected) << c.name;
    }
}

TEST(MenuItems, LanguagesByTheirOwnNamesWithTheActiveOneChecked) {
    Fixture f;
    f.inputs.catalog.active = olvan::Language::unset;
    EXPECT_EQ(
        f.menu(MenuId::language),
        "English \u2713 | 简体中文 | 繁體中文 | 日本語 | 한국어 | Deutsch | Français | Español | Português | Русский")
        << "no language chosen reads English";
    EXPECT_EQ(f.menu(MenuId::help), "Playing guide");
    f.inputs.catalog.active = olvan::Language::ja;
    EXPECT_TRUE(f.row(MenuId::language, "日本語").entry.ticked);
    // The action carries the row's position counted from 0: English is 0, the two Chinese rows 1
    // and 2, Japanese 3, Korean 4, and so Deutsch 5.
    EXPECT_EQ(f.row(MenuId::language, "Deutsch").action, PlayerAction(action::SetLanguage{5}));
    EXPECT_EQ(f.row(MenuId::language, "English").entry.label, "English") << "names stay untranslated";
}

}  // namespace
}  // namespace tarvel::shell
