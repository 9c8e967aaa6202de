/*
 * Draws one pass of the player's interface and decides which user action leaves it. show_player_ui
 * draws the plug-in's menus, the guide window and the central area in that order, and routes the
 * outcome last. Menu rows and shortcuts leave their choice in the player's pending_action, and the
 * page's choice is latched in page_action; both live on the player because a pass that will be
 * redone must apply nothing, yet must not lose the choice. player_view gathers the player's state
 * into a plain value for the panels, and ContextToolkit carries theme and language changes to the
 * toolkit's context.
 */
#include "tarvel/shell/player_ui.hpp"

#include <array>
#include <string>

#include "olvan-kit/theme/theme.hpp"
#include "player-kit/surface/player_surface.hpp"
#include "player-kit/text/player_catalog.hpp"
#include "tarvel/shell/central_area.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::shell {
namespace {

// Whether the previous pass asked to be redone: the next one is not the first of its frame.
const ui::WidgetId previous_pass_discarded_key = ui::widget_id("tarvel-page").with("previous-pass-discarded");
// The name is part of the guide's identity: the frame tests build the same id from the same string
// to ask whether the window is open.
const ui::WidgetId guide_id = ui::widget_id("zavo-guide");

constexpr float guide_width = 340.0f;
const ui::FontChoice guide_text_font{13.0f, ui::FontFamily::proportional()};
const ui::FontChoice guide_heading_font{14.0f, ui::FontFamily::proportional()};

// Undo and redo go on stepping while the key is held; other shortcuts need a fresh press, or
// holding Ctrl+O would keep asking for a file.
bool repeats(const PlayerAction& action) {
    return std::holds_alternative<action::Undo>(action) || std::holds_alternative<action::Redo>(action);
}

ui::Key key_of(ShortcutKey key) {
    switch (key) {
        case ShortcutKey::z:
            return ui::Key::z;
        case ShortcutKey::s:
            return ui::Key::s;
        case ShortcutKey::o:
            return ui::Key::o;
    }
    // Reached for a value that none of the cases name, so that the function still returns a key.
    return ui::Key::other;
}

// The plug-in's menu strip over the page: 28 points, 12 points in at the sides, 1 at top and bottom.
ui::Rect show_instrument_menus(Player& player, ui::Region& page, const PlayerPanels& panels) {
    const ui::Rect strip{page.rect().min, {page.rect().max.x, page.rect().min.y + 28.0f}};
    if (page.visible()) page.painter().rect(strip, 0.0f, olvan::resolve_ui_theme(page).canvas, {});
    // The side and top insets leave the menus 26 of the strip's 28 points in height.
    ui::Region menus = page.child(
        {{strip.min.x + 12.0f, strip.min.y + 1.0f}, {strip.max.x - 12.0f, strip.max.y - 1.0f}}, "instrument-menus");
    show_menu_bar_and_shortcuts(player, menus, panels);
    // What is left for the page: with a page of 1080 by 694 at the origin, the area from (0, 28)
    // to (1080, 694).
    return {{page.rect().min.x, strip.max.y}, page.rect().max};
}

// Lines of at most `width` points, broken at spaces (a word longer than a line stands alone).
std::vector<std::string> wrap_text(const ui::Painter& painter, const ui::FontChoice& font, std::string_view text,
                                   float width) {
    std::vector<std::string> lines;
    std::string line;
    std::size_t start = 0;
    // Each turn takes one word up to the next space. The last word ends at text.size(), so start
    // becomes size + 1 and the loop stops; an empty text runs once with an empty word and gives no
    // lines.
    while (start <= text.size()) {
        std::size_t end = text.find(' ', start);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view word = text.substr(start, end - start);
        std::string candidate = line.empty() ? std::string(word) : line + " " + std::string(word);
        // Without the check for an empty line, a first word wider than the limit would push an
        // empty line ahead of itself. If "aa bb" fits and "aa bb cc" does not, "aa bb" is pushed
        // and "cc" starts the next line.
        if (!line.empty() && painter.measure_text(font, candidate).x > width) {
            lines.push_back(std::move(line));
            line = std::string(word);
        } else {
            line = std::move(candidate);
        }
        start = end + 1;
    }
    // The loop pushes a line when the next word overflows it, so the last one is still held here.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

void paragraph(ui::Region& body, const ui::FontChoice& font, std::string_view text, ui::Color32 colour) {
    const ui::Painter measure = body.painter();
    for (const std::string& line : wrap_text(measure, font, text, body.available_width())) {
        const ui::Vec2 size = measure.measure_text(font, line);
        // Space is taken even when the region is not visible, so that a pass that only measures
        // comes to the same height as the one that draws.
        const ui::Rect rect = body.allocate(body.available_width(), size.y + 2.0f);
        if (body.visible()) body.painter().text(rect.min, font, line, colour);
    }
}

}  // namespace

player_kit::PlayerView player_view(const Player& player, const olvan::TextCatalog& catalog, bool dark_mode) {
    player_kit::PlayerView view;
    view.display_name = player.identity.display_name;
    view.model_label = player.identity.model_label;
    // The colour is packed with its first component in the lowest byte: 0x00332211 gives 0x11,
    // 0x22, 0x33. The top byte is dropped.
    const std::uint32_t accent = player.identity.accent_colour;
    view.accent = {static_cast<std::uint8_t>(accent), static_cast<std::uint8_t>(accent >> 8),
                   static_cast<std::uint8_t>(accent >> 16)};
    view.catalog = catalog;
    view.score = player.session->score();
    // There may be no audio port, and the position then reads as beat 0.
    const player::AudioPort* port = player.session->audio_port();
    view.position_beats = port ? port->position_beats() : 0.0;
    view.status_key = player_status_text(player);
    // Zero or less means there is no host tempo to show, so the view's field is left as it was
    // built.
    if (const float tempo = player.output_level->host_tempo(); tempo > 0.0f) view.host_tempo = tempo;
    view.meter = player.output_level->peak();
    if (player.insert_notice) {
        const InsertNotice& notice = *player.insert_notice;
        // The view tells "no status" apart from a status, so an empty key becomes nullopt and not
        // an empty text.
        view.insert = player_kit::InsertStatusView{
            .loaded_name = notice.detail,
            .loaded_caption = notice.note,
            .waiting_name = notice.relink,
            .status_key = notice.status_key.empty() ? std::nullopt : std::optional(std::string(notice.status_key)),
            .lookup_running = notice.lookup_running};
    }
    view.playing = player.output_level->playing();
    view.busy = player_busy(player);
    view.follow_host = player.follow_host->load() != 0;
    view.plugin_mode = player.mode == plugin_mode;
    view.device_error = player.device_failed;
    view.dark_mode = dark_mode;
    return view;
}

olvan::TextCatalog active_catalog(const ui::Context& context) {
    return player_kit::player_catalog(olvan::active_language(context));
}

bool ContextToolkit::pointer_held() const { return context_->interaction().primary_down(); }

bool ContextToolkit::dark_mode() const { return context_->style()->visuals.dark_mode; }

void ContextToolkit::apply_player_theme(bool dark) {
    // A theme function given to the toolkit replaces the kit's own; the two are never both
    // applied.
    if (install_theme_) install_theme_(*context_, dark);
    else player_kit::apply_player_theme(*context_, dark);
}

void ContextToolkit::set_language(std::uint8_t language) {
    if (language >= olvan::language_count) return;  // a byte naming no language changes nothing
    olvan::set_language(*context_, static_cast<olvan::Language>(language));
}

// Takes the presses of one shortcut and tells whether its action should run. A held Ctrl+Z counts
// through presses.all, while a held Ctrl+O that brings only auto-repeats has no fresh press and
// gives false.
bool consume_menu_shortcut(ui::Context& context, const PlayerAction& action, const olvan::Shortcut& shortcut) {
    const ui::Interaction::KeyPresses presses =
        context.interaction().consume_key_presses(shortcut.key, shortcut.modifiers);
    return repeats(action) ? presses.all > 0 : presses.fresh > 0;
}

// Shows the bar and then reads the shortcuts, both writing to one local slot. The enable flags are
// read once, so a row and its shortcut agree within the pass.
void show_menu_bar_and_shortcuts(Player& player, ui::Region& region, const PlayerPanels& panels) {
    ui::Context& context = region.context();
    const MenuEnableFlags flags = menu_enable_flags(player);
    const RegionBeats beats = region_beat_values(player.session->score().get());
    std::optional<PlayerAction> slot;
    const MenuBarInputs inputs{.player = &player,
                               .catalog = active_catalog(context),
                               .action = &slot,
                               .files_enabled = flags.files,
                               .undo_enabled = flags.undo,
                               .redo_enabled = flags.redo,
                               .region = player.working.region,
                               .last_two_first = beats.ending_first,
                               .beat_count = beats.beats,
                               .panels = &panels.menu_bar};
    show_menu_bar_frame(region, inputs);
    // A focused widget keeps its keys, so that typing in a field does not trigger the menus, and
    // the open guide holds shortcuts back too.
    if (!context.interaction().focused() && !player.guide_open) {
        for (const Shortcut& shortcut : player_shortcuts) {
            // A disabled shortcut is skipped before its key presses are asked for, so they are
            // left in the input.
            if (!shortcut_enabled(shortcut, flags)) continue;
            const olvan::Shortcut keys{{.ctrl = true, .shift = shortcut.shift}, key_of(shortcut.key)};
            // A shortcut replaces a row chosen in the same pass, and a later table entry replaces
            // an earlier one.
            if (consume_menu_shortcut(context, shortcut.action, keys)) slot = shortcut.action;
        }
    }
    // Moved out before the slot goes out of scope. The test matters: a pass without a choice must
    // not wipe an action still waiting from a pass that was redone.
    if (slot) player.pending_action = std::move(slot);
}

// Keeps the popup in step with player.guide_open, which is the state that decides: the popup is
// opened when the flag is set and closed in the pass that clears it.
void show_guide_window(Player& player, ui::Region& root, const olvan::TextCatalog& catalog) {
    if (!player.guide_open) return;
    ui::Interaction& in = root.context().interaction();
    if (!in.popup_open(guide_id)) in.open_popup(guide_id);
    // Centred across the root: a width of 1080 puts the left edge at 540 - 170 = 370. A root
    // narrower than the guide would give a negative edge, so it stops at 0.
    const ui::Vec2 pos{std::max(0.0f, root.rect().center().x - guide_width * 0.5f), root.rect().min.y + 64.0f};
    ui::show_popup(root, guide_id, pos, guide_width, guide_id, [&](ui::Region& window) {
        const olvan::ThemeTokens t = olvan::resolve_ui_theme(window);
        const ui::Painter measure = window.painter();
        const std::string_view title = olvan::catalog_text(catalog, "guide");
        const ui::Rect heading = window.allocate(window.available_width(), 24.0f);
        if (window.visible()) {
            window.painter().text(
                {heading.min.x, heading.center().y - measure.measure_text(guide_heading_font, title).y * 0.5f},
                guide_heading_font, title, t.text);
        }
        const ui::Rect close{{heading.max.x - 22.0f, heading.min.y + 1.0f}, {heading.max.x, heading.max.y - 1.0f}};
        const ui::Response r = window.interact(close, guide_id.with("close"), ui::Sense::clicks_and_focus());
        // The cross is drawn as two strokes without text, so this label is what names the button
        // in the accessibility record.
        in.publish(
            {.role = ui::AccessRole::button, .label = std::string(olvan::kit_text(catalog.active, "window.close"))}, r);
        if (window.visible()) {
            ui::Painter p = window.painter();
            if (r.hovered) p.rect(close, 4.0f, t.accent_tint, {});
            const ui::Vec2 c = close.center();
            p.add_path(std::array{ui::Vec2{c.x - 4, c.y - 4}, ui::Vec2{c.x + 4, c.y + 4}}, false, {}, {1.5f, t.text});
            p.add_path(std::array{ui::Vec2{c.x + 4, c.y - 4}, ui::Vec2{c.x - 4, c.y + 4}}, false, {}, {1.5f, t.text});
        }
        // The rest of the window is still laid out in this pass; the popup itself is closed after
        // the callback.
        if (r.clicked) player.guide_open = false;
        paragraph(window, guide_text_font, player.identity.display_name, t.text);
        constexpr std::array<std::array<std::string_view, 2>, 5> sections{{{"chords", "hint"},
                                                                           {"manual", "press"},
                                                                           {"expression", "guidePad"},
                                                                           {"take", "choose"},
                                                                           {"compare", "guideAB"}}};
        for (const auto& [heading_key, text_key] : sections) {
            window.allocate(window.available_width(), 8.0f);
            paragraph(window, guide_heading_font, olvan::catalog_text(catalog, heading_key), t.text);
            paragraph(window, guide_text_font, olvan::catalog_text(catalog, text_key), t.text_weak);
        }
    });
    // This has to happen now: with the flag cleared, the next pass returns at the top and would
    // leave the popup open.
    if (!player.guide_open) in.close_popup(guide_id);
}

std::optional<PlayerAction> show_player_ui(Player& player, ui::Region& page, PlayerToolkit& toolkit,
                                           const PlayerPanels& panels) {
    ui::Context& context = page.context();
    const olvan::TextCatalog catalog = active_catalog(context);
    player.language = catalog.active;  // a file job's question is asked in the interface's language
    ui::Rect page_rect = page.rect();
    if (player.mode == plugin_mode) page_rect = show_instrument_menus(player, page, panels);
    // Drawn on the page itself, not on the page area below, so disabling that area during a load
    // leaves the guide usable.
    show_guide_window(player, page, catalog);

    ui::Region page_area = page.child(page_rect, "player-page");
    if (player.pending_load) page_area.set_enabled(false);
    const CentralResult central = show_central_area(page_area, player, catalog, panels);

    // The latch keeps a page action across passes that are redone, and starts empty in a frame's first.
    if (!context.memory().get_temp<bool>(previous_pass_discarded_key).value_or(false)) player.page_action.reset();
    if (const auto* chosen = std::get_if<PlayerAction>(&central)) player.page_action = *chosen;
    // Retry is turned into an ordinary action, so it is latched and routed like a choice made in
    // the panels.
    if (std::holds_alternative<RetryRequest>(central)) player.page_action = action::RestartAudio{};
    // Asked after everything is drawn, so that a request to redo made by any of the parts above
    // counts.
    const bool discarded = context.interaction().will_discard();
    context.memory().insert_temp(previous_pass_discarded_key, discarded);
    if (discarded) return std::nullopt;  // the menu's pending action waits too
    // Emptying the latch as it is read makes the action run once. Say pass one chooses a style and
    // asks to be redone: it returns nothing, and pass two finds the flag set, keeps the latch and
    // routes the style here.
    std::optional<PlayerAction> page_action = std::exchange(player.page_action, std::nullopt);
    return route_player_action(player, toolkit, std::move(page_action), false);
}

}  // namespace tarvel::shell
