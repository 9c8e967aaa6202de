/*
 * Runs one frame of the stage as a single widget: it reads the pointer, lets the role's drawing
 * report which element is under it, and decides whether that makes a new audition. Two values
 * outlive the frame in the context's memory: the held element under the widget id, which stops
 * repeats, and the last contact under a child id, which drives the flash. The drawing must run
 * before the decision, because it fills input.hit and input.request.
 */
#include "player-kit/stage/widget/stage_widget.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "olvan-kit/animation/transition.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "player-kit/panel/shared/accessible.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::player_kit {
namespace {

constexpr double flash_seconds = 0.18;

// The element a held pointer is on: (pitch, kind byte).
using HeldContact = std::pair<std::uint8_t, std::uint8_t>;

// Kept apart from HeldContact because the flash goes on after the pointer is released.
struct LastContact {
    double time = 0.0;
    sync::AuditionNote note{};
};

bool inside(ui::Rect r, ui::Vec2 p) {
    return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y;  // NaN is never inside
}

// Falls linearly from 1 to 0: 0.09 s after a contact gives 0.5, and from 0.18 s on it stays 0.
float flash_at(const std::optional<LastContact>& last, double now) {
    if (!last) return 0.0f;
    return static_cast<float>(std::clamp(1.0 - (now - last->time) / flash_seconds, 0.0, 1.0));
}

}  // namespace

std::optional<sync::AuditionNote> draw_bench_stage(const StageRecord& record, ui::Region& region, ui::Rect stage,
                                                   ui::WidgetId id) {
    ui::Context& context = region.context();
    ui::Interaction& in = context.interaction();
    ui::Memory& memory = context.memory();
    ui::Painter painter = region.painter();
    painter.rect(stage, 0.0f, ui::rgb(0x0C1012), {});
    // Enter, not Space, auditions from the keyboard; the activation below consumes either.
    bool enter = in.focused() == id && in.key_pressed(ui::Key::enter);
    ui::Response response =
        region.interact(stage, id, {.click = true, .drag = true, .focusable = true, .own_focus_look = true});
    publish_description(context, response, [&] {
        return ui::AccessNode{.role = ui::AccessRole::other,
                              .label = joined_label(record.role_name, record.press_text)};
    });

    bool held = response.pointer_down_on || response.pressed || response.primary_clicked;
    StageInput input;
    if ((held || response.hovered) && in.pointer()) {
        input.pointer = *in.pointer();
        input.inside = inside(stage, input.pointer);
    }
    double now = context.input_time();
    std::optional<LastContact> last = memory.get_temp<LastContact>(id.with("last-contact"));
    if (last) input.last_contact = last->note;
    input.flash = flash_at(last, now);

    draw_role_stage(record, region, painter, stage.shrink(1.0f), input);

    // Forgetting the element on release lets a second press on the same drum sound again.
    if (!held) memory.remove<HeldContact>(id);
    olvan::paint_focus_marker(painter, stage, response, record.accent);
    olvan::animate_transition(context, id.with("down"), input.flash > 0.0f ? 1.0f : 0.0f,
                              input.flash > 0.0f ? static_cast<float>(flash_seconds) : 0.0f, olvan::Easing::linear,
                              false, false);

    if (input.hit) {
        if (response.hovered) in.set_cursor(ui::CursorIcon::pointing_hand);
        if (held) {
            in.request_focus(id);
            HeldContact contact{input.request.key, input.request.string};
            // No stored element compares unequal, so the first contact sounds. Gliding off to bare
            // floor leaves the stored one in place, so coming back to the same drum within one
            // hold is silent.
            if (memory.get_temp<HeldContact>(id) != contact) {
                memory.insert_temp(id, contact);
                // input.last_contact was read before drawing, so the flash starts on the next
                // frame.
                memory.insert_temp(id.with("last-contact"), LastContact{now, input.request});
                return input.request;
            }
        }
    } else {
        ui::show_tooltip(region, response, record.press_text);
    }

    // keyboard_activated alone would let Space through too.
    if (response.keyboard_activated && enter) {
        if (const player::NoteEvent* e = sounding_event_for_drum(record, std::nullopt)) {
            // The velocity is capped at 127, the most an int8_t holds.
            sync::AuditionNote note{500, e->note, e->voice, static_cast<std::int8_t>(std::min<int>(e->velocity, 127)),
                                    0};
            memory.insert_temp(id.with("last-contact"), LastContact{now, note});
            return note;
        }
    }
    return std::nullopt;
}

}  // namespace tarvel::player_kit
