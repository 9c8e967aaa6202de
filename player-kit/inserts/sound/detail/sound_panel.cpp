/*
 * Draws the sound panel and applies what the user picks in it. After the frame and nameplate, the
 * standalone mode hands over to the insert strip, while the plug-in mode shows a program display
 * with a popup list, a rotary encoder and a bypass lever. The program list comes from a scan whose
 * handle lives in the toolkit's temporary memory, so it outlasts a frame and is started again
 * whenever the handle is gone. Popup and encoder only record a choice; it is applied to the
 * working settings at the end of the frame and announced as a live edit.
 */
#include "player-kit/inserts/sound/sound_panel.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "olvan-kit/menu/entry.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/fonts/studio_fonts.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/inserts/insert_strip/insert_strip.hpp"
#include "player-kit/inserts/sound/detail/sound_rules.hpp"
#include "player-kit/panel/frame/instrument_frame.hpp"
#include "player-kit/panel/shared/accessible.hpp"
#include "player-kit/panel/shared/panel_look.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::player_kit {
namespace {

using player::LocalProgram;
using ui::Color32;
using ui::Rect;
using ui::Vec2;

constexpr Color32 hot_amber = ui::rgb(0xFFB44B);
constexpr Color32 cream = ui::rgb(0xF4E6C7);
constexpr Color32 display_green = ui::rgb(0x7CF4BE);
constexpr float popup_min_width = 235.0f;
constexpr float popup_scroll_height = 228.0f;
constexpr float separator_height = 7.0f;
constexpr float header_height = 20.0f;

ui::FontChoice proportional(float size) { return {size, ui::FontFamily::proportional()}; }
std::string_view text_of(const PlayerView& view, std::string_view key) {
    return olvan::catalog_text(view.catalog, key);
}

void finish_control(const ui::Region& region, const ui::Response& response, ui::CursorIcon cursor,
                    std::string_view tooltip) {
    if (response.hovered) region.context().interaction().set_cursor(cursor);
    ui::show_tooltip(region, response, tooltip);
}

void paint_frame_and_nameplate(ui::Region& region, ui::Painter& p, Rect rect, const PlayerView& view,
                               const SoundPanelLayout& l) {
    ui::Context& context = region.context();
    olvan::paint_hardware_panel(context, p, rect, ui::rgb(0x1B1C1D), 1);
    const float h = l.inner_left, f = l.inner_top, r = l.inner_right, g = l.inner_bottom, m = l.split;
    // The backing reaches 2 points beyond the inner box on every side, so a thin rim stays visible
    // around the two panels painted over it.
    olvan::paint_screen_backing(p, {{h - 2, f - 2}, {r + 2, g + 2}});
    olvan::paint_hardware_panel(context, p, {{h, f}, {m, g}}, panel_look(view).panel, 0);
    olvan::paint_hardware_panel(context, p, {{m, f}, {r, g}}, ui::rgb(0x343737), 1);
    for (Vec2 c : {Vec2{h + 11, f + 11}, Vec2{h + 11, g - 11}, Vec2{r - 11, f + 11}, Vec2{r - 11, g - 11}}) {
        olvan::paint_screw(p, c, 0.5f);
    }
    const std::string_view name = voice_page_label(view.role, view.catalog);
    const ui::FontChoice font =
        olvan::font_for_text(region, sound_companion(view.role).nameplate_family, name, 32, false);
    const Rect plate = l.nameplate;
    // The dark copy, moved by (1, 2), is painted first so that the cream text covers it and leaves
    // only a shadow.
    olvan::paint_fitted_label(p, {plate.min + Vec2{1, 2}, plate.max + Vec2{1, 2}}, name, font, ui::rgb(0x16181A));
    olvan::paint_fitted_label(p, plate, name, font, ui::rgb(0xF4E6C7));
}

// A line across the popup between groups.
void popup_separator(ui::Region& popup) {
    const Rect r = popup.allocate(popup.available_width(), separator_height);
    // Rounding and adding a half centres the one-point line on a whole row: a middle of 103.5
    // rounds to 104 and gives 104.5, so the line covers 104 to 105.
    const float y = std::round(r.center().y) + 0.5f;
    const Vec2 points[] = {{r.min.x, y}, {r.max.x, y}};
    popup.painter().add_path(points, false, {}, {1.0f, olvan::resolve_ui_theme(popup).border});
}

void popup_header(ui::Region& popup, std::string_view text) {
    popup_separator(popup);
    const Rect r = popup.allocate(popup.available_width(), header_height);
    const olvan::ThemeTokens t = olvan::resolve_ui_theme(popup);
    popup.painter().text({r.min.x + 8, r.min.y + 3}, proportional(12), text, t.text_weak);
}

// Has to add up to exactly what show_program_rows allocates, because the scroll range is computed
// from it before any row is drawn. The extra row is the direct entry. Five programs under two
// headers give six rows plus 2 × (7 + 20) = 54 points.
float program_rows_height(std::span<const LocalProgram> programs) {
    const auto headers = static_cast<float>(program_headers(programs).size());
    return olvan::menu_row_height * static_cast<float>(programs.size() + 1) +
           headers * (separator_height + header_height);
}

// A scan whose thread never started does not count as busy; otherwise the panel would keep asking
// for repaints with nothing to wait for.
bool scanning(const player::LocalProgramScan& scan) {
    return !scan.finished() && scan.thread_started() && scan.running();
}

}  // namespace

// The one key under which a role's scan handle is stored. Drawing looks it up, and the refresh row
// removes it, so both must build it here; roles with different page ids keep separate scans.
ui::WidgetId program_scan_id(const ui::Context& context, player::PartRole role) {
    return voice_page_id(context, role).with("presets");
}

bool show_program_row(ui::Region& popup, const LocalProgram& program, const player::SoundPatch& patch) {
    olvan::MenuEntry entry = olvan::new_menu_entry(program.label);
    // Compares the patch and not the label, so of two programs with one name only the chosen one
    // is ticked, provided their patches differ.
    entry.ticked = program.patch == patch;
    return olvan::draw_menu_row(popup, entry).clicked;
}

void show_program_rows(ui::Region& popup, const PlayerView& view, const player::SoundPatch& patch,
                       std::span<const LocalProgram> programs, std::optional<ProgramChoice>& choice) {
    std::string direct(track_tone_label(view));
    // For a performance that is not the view's own and has an insert, the direct row's label is
    // prefixed with the "trackTone" text.
    if (!is_own_performance(view) && view.insert) direct = joined_label(text_of(view, "trackTone"), direct);
    olvan::MenuEntry direct_entry = olvan::new_menu_entry(direct);
    direct_entry.ticked = std::holds_alternative<player::DirectPatch>(patch);
    // A choice without an entry means the direct sound; a program row below stores its index
    // instead.
    if (olvan::draw_menu_row(popup, direct_entry).clicked) choice = ProgramChoice{};
    const std::vector<ProgramHeader> headers = program_headers(programs);
    // Walks the headers in step with the programs, so they must be sorted by the index they stand
    // before, with at most one for each index.
    auto header = headers.begin();
    for (std::size_t i = 0; i < programs.size(); ++i) {
        if (header != headers.end() && header->before == i) {
            popup_header(popup, text_of(view, header->user ? "yourSounds" : "factorySounds"));
            ++header;
        }
        // Each row in a scope of its own, so two programs of one name keep apart.
        const Rect slot = popup.allocate(popup.available_width(), olvan::menu_row_height);
        ui::Region scope = popup.child_with_id({slot.min, {slot.max.x, slot.max.y}}, popup.id().with_number(i));
        if (show_program_row(scope, programs[i], patch)) choice = ProgramChoice{i};
    }
}

void show_program_list(ui::Region& popup, Rect display, const PlayerView& view, const player::SoundPatch& patch,
                       std::span<const LocalProgram> programs, std::optional<ProgramChoice>& choice) {
    ui::Context& context = popup.context();
    const float width = std::max(display.width(), popup_min_width);
    const float content = program_rows_height(programs);
    // The window is as tall as the rows, up to 228 points; the refresh row is laid out after it
    // and so stays in view while the list scrolls.
    const float visible = std::min(content, popup_scroll_height);
    const Rect window = popup.allocate(width, visible);
    // The list scrolls under the wheel when it is taller than its window.
    const ui::WidgetId scroll_id = popup.id().with("scroll");
    float offset = context.memory().get_temp<float>(scroll_id).value_or(0.0f);
    const auto pointer = context.interaction().pointer();
    // The wheel counts only with the pointer over the window, edges included. A positive wheel
    // step lowers the offset and so moves back towards the top, one row for each unit.
    if (pointer && pointer->x >= window.min.x && pointer->x <= window.max.x && pointer->y >= window.min.y &&
        pointer->y <= window.max.y) {
        for (const ui::InputEvent& e : context.interaction().events()) {
            if (e.kind == ui::InputEvent::Kind::wheel) offset -= e.wheel.y * olvan::menu_row_height;
        }
    }
    // Clamped on every frame, so an offset kept from a longer list is pulled back when the list
    // shrinks. Content of 300 points in a 228-point window allows 0 to 72, and a list that fits
    // allows only 0.
    offset = std::clamp(offset, 0.0f, content - visible);
    context.memory().insert_temp(scroll_id, offset);
    // The whole column is placed higher by the offset and then clipped to the window, so the row
    // code can allocate from the top without knowing about scrolling.
    ui::Region rows =
        popup.child({{window.min.x, window.min.y - offset}, {window.max.x, window.min.y - offset + content}}, "rows");
    rows.set_clip(window);
    show_program_rows(rows, view, patch, programs, choice);

    popup_separator(popup);
    olvan::MenuEntry refresh = olvan::new_menu_entry(text_of(view, "refreshBank"));
    refresh.icon = olvan::Icon::Refresh;
    if (olvan::draw_menu_row(popup, refresh).clicked) {
        // Dropping the handle is the whole refresh: the next frame finds none and starts a scan.
        // The choice is cleared as well, so refreshing changes no setting.
        context.memory().remove<ProgramScanHandle>(program_scan_id(context, view.role));
        choice.reset();
        context.interaction().close_popup(popup.layer());
    }
}

namespace {

// The plug-in layout: display with its popup, encoder and lever; returns the frame's choice.
void show_program_selector(ui::Region& region, ui::Painter& painter, const SoundPanelLayout& l, const PlayerView& view,
                           WorkingSettings& working, ActionSlot& slot) {
    ui::Context& context = region.context();
    ui::Memory& memory = context.memory();
    player::Sound& sound = working.settings.sound;
    const ui::WidgetId scan_id = program_scan_id(context, view.role);
    // The local copy keeps the scan usable for the rest of this frame even if the refresh row
    // removes the stored handle further down.
    ProgramScanHandle scan = memory.get_temp<ProgramScanHandle>(scan_id).value_or(nullptr);
    if (!scan) {
        scan = player::start_local_program_scan(sound_companion(view.role).kind);
        memory.insert_temp(scan_id, scan);
    }
    const bool busy = scanning(*scan);
    // Keeps frames coming while the scan runs, so its result appears without any input from the
    // user.
    if (busy) context.request_repaint_after(0.04);
    // The span below looks into this list, and the choice at the end still indexes that span, so
    // the list has to be held until the function returns.
    const player::ProgramList list = scan->programs();
    const std::span<const LocalProgram> programs(*list);
    const std::size_t count = programs.size();
    // Position 0 is the direct sound and position k + 1 is program k.
    const std::size_t position = encoder_position(programs, sound.patch);
    // When this is set, the lever shows and switches the hosted insert's bypass and leaves the
    // bypass in the working settings alone.
    const InsertStatusView* override_insert = insert_override(view, sound);
    const Color32 accent = accent_colour(view);

    olvan::paint_fitted_label(painter, l.source_line, sound_source_text(view, sound.patch), proportional(12), accent);

    // Display and popup.
    const Rect s = l.display;
    const std::string_view value = sound_value_text(view, programs, sound.patch, busy);
    const ui::Response display = region.interact(s, region.id().with("sound-library"), ui::Sense::clicks_and_focus());
    publish_description(context, display, [&] {
        return ui::AccessNode{.role = ui::AccessRole::combo_box,
                              .label = joined_label(text_of(view, "chooseVoice"), value)};
    });
    {
        // The clip is widened by 4 points on each side of the display, leaving room for what is
        // painted at its rim.
        ui::Painter p = painter.with_clip(s.shrink(-4));
        olvan::paint_display_screen(p, s, accent);
        olvan::paint_fitted_label(p, {{s.min.x + 9, s.min.y + 6}, {s.max.x - 9, s.min.y + 22}},
                                  text_of(view, "chooseVoice"), proportional(11), cream);
        olvan::paint_fitted_label(p, {{s.min.x + 20, s.min.y + 27}, {s.max.x - 20, s.max.y - 5}}, value,
                                  proportional(21), display.hovered || display.has_focus ? hot_amber : display_green);
        const float n = s.max.x - 14, c = (s.min.y + 27 + s.max.y - 5) / 2;
        const Vec2 chevron[] = {{n - 4, c - 2}, {n, c + 2}, {n + 4, c - 2}};
        p.add_path(chevron, false, {}, {1.4f, cream});
    }
    const ui::WidgetId popup_id = display.id.with("popup");
    if (display.clicked) context.interaction().toggle_popup(popup_id, region.layer());
    // Gathered from the popup and then the encoder, and applied only after the lever. If both set
    // it in one frame, the encoder's choice stands.
    std::optional<ProgramChoice> choice;
    ui::show_anchored_popup(region, popup_id, {.opener = s, .offset = 2.0f}, std::max(s.width(), popup_min_width),
                            display.id, [&](ui::Region& popup) {
                                show_program_list(popup, s, view, sound.patch, programs, choice);
                                if (choice) context.interaction().close_popup(popup_id);
                            });
    finish_control(region, display, ui::CursorIcon::pointing_hand, text_of(view, "chooseVoice"));

    // Encoder.
    if (count >= 1) {
        const Rect e = l.encoder;
        const ui::Response encoder =
            region.interact(e, region.id().with("program-encoder"), ui::Sense{true, true, true});
        publish_description(context, encoder, [&] {
            return ui::AccessNode{.role = ui::AccessRole::slider,
                                  .label = std::string(text_of(view, "chooseVoice")),
                                  .number = static_cast<double>(position)};
        });
        {
            ui::Painter p = painter.with_clip(e);
            olvan::paint_dial(context, p, e, l.encoder_diameter,
                              static_cast<float>(position) / static_cast<float>(count), 7, panel_look(view).ink,
                              panel_look(view).light, true);
            if (encoder.has_focus) p.circle(e.center(), l.encoder_diameter / 2 + 2, {}, {1, hot_amber});
        }
        const ui::WidgetId start_id = encoder.id.with("starting-value");
        EncoderInput input;
        input.double_click = encoder.double_clicked;
        input.click = encoder.keyboard_activated || encoder.primary_clicked;
        // A frame that counts as a click is not also treated as a drag, so one gesture cannot move
        // the encoder twice.
        input.dragged = encoder.dragged && !input.click;
        if (input.dragged) {
            // The drag is measured from its origin while the position changes as programs are
            // applied, so the starting position is remembered. A drag from 3 that is worth two
            // steps then gives 5 on every frame, instead of 5 and then 7.
            const std::optional<std::uint64_t> start = memory.get_temp<std::uint64_t>(start_id);
            if (!start) memory.insert_temp<std::uint64_t>(start_id, position);
            input.drag_start = start ? static_cast<std::size_t>(*start) : position;
            if (const auto pointer = context.interaction().pointer()) input.drag = *pointer - encoder.drag_origin;
        } else {
            // Forgets the start once the drag is over, so the next drag begins from the position
            // of that moment.
            memory.remove<std::uint64_t>(start_id);
        }
        if (encoder.has_focus) input.key_delta = olvan::keyboard_value_delta(region, encoder.id);
        const std::size_t next = encoder_step(position, count, input);
        finish_control(region, encoder, ui::CursorIcon::resize_vertical, text_of(view, "chooseVoice"));
        // Turns the position back into a choice: 0 is direct and 5 is entry 4. An unchanged
        // position must not write, or it would replace a popup choice and send a live edit on
        // every frame.
        if (next != position) choice = next == 0 ? ProgramChoice{} : ProgramChoice{next - 1};
    }

    // Bypass lever.
    const bool bypassed = override_insert ? override_insert->bypassed : sound.bypass;
    const ui::Response lever =
        region.interact(l.lever, region.id().with("bypass-program"), ui::Sense::clicks_and_focus());
    publish_description(context, lever, [&] {
        return ui::AccessNode{
            .role = ui::AccessRole::checkbox, .label = std::string(text_of(view, "fxBypass")), .selected = bypassed};
    });
    // Lit only when something processes the sound: a hosted insert, or a patch found among the
    // listed programs. A patch missing from the list leaves the LED dark even with bypass off.
    const bool led = !bypassed && (override_insert || matching_program(programs, sound.patch));
    paint_bypass_lever(painter, l.lever_centre, l.lever_label, text_of(view, "fxBypass"), !bypassed,
                       lever.pointer_down_on, led, lever.hovered || bypassed || lever.has_focus);
    if (lever.clicked) {
        // The hosted insert is changed only by request, so nothing in the working settings moves;
        // without one, the setting is flipped here and announced as a live edit.
        if (override_insert) {
            slot = action::InsertCommand{3};
        } else {
            sound.bypass = !bypassed;
            slot = action::LiveEdit{};
        }
    }
    finish_control(region, lever, ui::CursorIcon::pointing_hand, text_of(view, "fxBypass"));

    // The choice comes last, so its live edit replaces what the lever wrote.
    if (choice) {
        if (choice->entry) {
            sound.patch = programs[*choice->entry].patch;
        } else {
            sound.patch = player::DirectPatch{};
        }
        // Choosing a sound always makes it audible, and this also undoes a lever click from the
        // same frame.
        sound.bypass = false;
        slot = action::LiveEdit{};
    }
}

}  // namespace

void show_sound_panel(ui::Region& region, Rect rect, const PlayerView& view, WorkingSettings& working,
                      ActionSlot& slot) {
    ui::Painter painter = region.painter().with_clip(rect);
    const SoundPanelLayout l = sound_panel_layout(rect);
    paint_frame_and_nameplate(region, painter, rect, view, l);
    // Returns before the selector, so the standalone mode never looks for a scan handle and never
    // starts a scan.
    if (!view.plugin_mode) {
        olvan::paint_fitted_label(painter, l.source_line, "VST3", proportional(12), display_green);
        show_insert_strip(region, l.strip, view, slot);
        return;
    }
    show_program_selector(region, painter, l, view, working, slot);
}

}  // namespace tarvel::player_kit
