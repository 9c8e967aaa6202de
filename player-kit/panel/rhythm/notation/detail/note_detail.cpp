/*
 * Keeps one on/off flag per view in the interface memory and draws the header button that flips
 * it. The getter and the button build the same id, so both must be called with a region of the
 * same id for them to share the flag.
 */
#include "player-kit/panel/rhythm/notation/note_detail.hpp"

#include "olvan-kit/text/catalog.hpp"
#include "player-kit/panel/record/strokes.hpp"
#include "player-kit/panel/shared/accessible.hpp"
#include "player-kit/panel/shared/panel_look.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::player_kit {
namespace {

constexpr float toggle_width = 37.0f;

// This id serves both as the button's widget id and as the memory key. A view with another display
// name has its own flag, which starts off.
ui::WidgetId flag_id(const ui::Region& region, const PlayerView& view) {
    return region.id().with("note-detail").with(view.display_name);
}

}  // namespace

bool note_detail_flag(const ui::Region& region, const PlayerView& view) {
    return region.context().memory().get_temp<bool>(flag_id(region, view)).value_or(false);
}

ui::Rect show_note_detail_toggle(ui::Region& region, ui::Rect header, const PlayerView& view) {
    ui::WidgetId id = flag_id(region, view);
    ui::Rect toggle{{header.max.x - toggle_width, header.min.y}, header.max};
    bool on = note_detail_flag(region, view);
    ui::Response r = region.interact(toggle, id, ui::Sense::clicks_and_focus());
    // The text names what a click would show, so it is the opposite of the current state.
    std::string_view hover = olvan::catalog_text(view.catalog, on ? "showRhythm" : "showNotes");
    publish_description(region.context(), r, [&] {
        return ui::AccessNode{.role = ui::AccessRole::checkbox, .label = std::string(hover), .selected = on};
    });
    if (r.clicked) {
        on = !on;
        // Stored at once, so a caller that reads the flag after this call sees the new state in
        // the same frame.
        region.context().memory().insert_temp(id, on);
    }
    if (r.hovered) region.context().interaction().set_cursor(ui::CursorIcon::pointing_hand);
    ui::show_tooltip(region, r, hover);

    ui::Painter p = region.painter();
    float sx = header.max.x - toggle_width;
    paint_line(p, {sx, header.min.y + 5}, {sx, header.max.y - 5}, 1.0f, ui::rgb(0x7D7972));
    ui::Vec2 c = toggle.center();
    ui::Color32 colour = r.hovered || r.has_focus || on ? accent_colour(view) : ui::rgb(0xF4E6C7);
    struct Bar {
        float from, to, dy;
    };
    // Three bars, each 2.5 high, climb from lower left to upper right around the button's centre.
    for (Bar b : {Bar{2, 10, -5}, Bar{-4, 1, 0}, Bar{-10, -4, 5}}) {
        p.rect({{c.x + b.from, c.y + b.dy - 1.25f}, {c.x + b.to, c.y + b.dy + 1.25f}}, 1.0f, colour, {});
    }
    // What remains for the rest of the header: a 200 wide header leaves 158 after the button and a
    // gap of 5.
    return {header.min, {header.max.x - toggle_width - 5.0f, header.max.y}};
}

}  // namespace tarvel::player_kit
