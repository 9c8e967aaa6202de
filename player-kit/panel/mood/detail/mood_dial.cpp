/*
 * Draws the three-position mood dial with its scale, lamps and labels, and under it either the
 * style button or the host's style name. Labels, dial clicks and dial drags do not touch the
 * settings themselves; they note a chosen scene, with a later control in the frame replacing an
 * earlier one. The last line passes that choice to select_scene, which copies the preset's density
 * and effort, and a live edit is published if the scene really changed. A drag keeps its
 * fractional position in the context's temporary memory between frames.
 */
#include "player-kit/panel/mood/mood_dial.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "olvan-kit/text/catalog.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/indicators/indicators.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/panel/drawer/style_menu.hpp"
#include "player-kit/panel/record/drag_delta.hpp"
#include "player-kit/panel/record/strokes.hpp"
#include "player-kit/panel/shared/accessible.hpp"
#include "player-kit/panel/shared/panel_look.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Color32 cream = ui::rgb(0xF4E6C7);
constexpr float pi = std::numbers::pi_v<float>;

// Dial position during a drag, in detents from 0 to 2. The setting holds whole scenes, so the part
// of a step already travelled is kept here.
struct Detent {
    float value;
};

// Scene 1 points straight up, since y grows downwards and −π/2 is therefore the top. Scenes 0 and
// 2 lie 1.21 radians to its left and right.
float scene_angle(int scene) { return static_cast<float>(scene - 1) * 1.21f - pi / 2; }

ui::Vec2 at_angle(ui::Vec2 c, float radius, float angle) {
    return {c.x + radius * std::cos(angle), c.y + radius * std::sin(angle)};
}

}  // namespace

float dragged_detent(float value, ui::Vec2 delta) {
    // The overshoot past either end is dropped, so turning back takes effect at once. Left and
    // down count as backwards.
    return std::clamp(value + (delta.x - delta.y) / 20.0f, 0.0f, 2.0f);
}

std::string_view mood_key(std::uint8_t mood) {
    constexpr std::string_view keys[] = {"warm", "lilt", "lift"};
    // A mood above 2 reads as the last key, which keeps the index inside the table.
    return keys[std::min<std::uint8_t>(mood, 2)];
}

bool select_scene(WorkingSettings& working, const player::PartProfile& profile, std::uint8_t scene) {
    // The range check comes before the presets are indexed. Returning false for the current scene
    // keeps density and effort as the user may have set them since.
    if (scene > 2 || scene == working.settings.scene) return false;
    working.settings.scene = scene;
    working.settings.density = profile.scenes[scene].density;
    working.settings.effort = profile.scenes[scene].effort;
    return true;
}

void show_mood_dial(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                    ActionSlot& slot) {
    ui::Painter p = region.painter();
    PanelLook look = panel_look(view);
    ui::Color32 accent = accent_colour(view);
    // The dial area ends 34 points above the bottom edge, which leaves room for the style row.
    float xl = rect.min.x + 10, xr = rect.max.x - 10, yt = rect.min.y + 5, yb = rect.max.y - 5 - 29;
    float wd = xr - xl, hd = yb - yt, mid = (yt + yb) / 2;
    ui::Vec2 c{(xl + xr) / 2, mid + 0.13f * hd};
    // Limited by height and width alike, so the ring and labels fit narrow and flat columns. A
    // column of 236.7 by 203.3 gives the smaller of 35.65 and 35.97.
    float r = std::min(0.217f * hd, 0.166f * wd);
    // Lamps, labels and knob are drawn from this value, and the choice is applied at the end, so
    // one frame shows one scene throughout.
    int scene_at_start = working.settings.scene;
    std::optional<std::uint8_t> chosen;

    for (int i = 0; i <= 24; ++i) {
        // The ticks start at scene 0's angle and span 2 × 1.21 radians, so the long ticks at i =
        // 0, 12 and 24 meet the three knob positions. Changing the angle in scene_angle means
        // changing both numbers here.
        float a = -2.7807965f + 2.42f * static_cast<float>(i) / 24.0f;
        bool major = i % 12 == 0;
        ui::Vec2 outer = at_angle(c, 1.34f * r, a), inner = at_angle(c, 1.34f * r - (major ? 0.29f : 0.076f) * r, a);
        paint_line(p, outer, inner, major ? 2.0f : 0.8f, cream);
    }
    ui::FontChoice font{13, ui::FontFamily::named(std::string(look.label_family))};
    for (std::uint8_t k = 0; k < 3; ++k) {
        // The middle label sits above the dial; the outer two are centred 36.9% of the width to
        // either side.
        ui::Rect label = k == 1 ? ui::Rect{{xl + 0.25f * wd, yt + 0.07f * hd}, {xr - 0.25f * wd, yt + 0.07f * hd + 22}}
                                : ui::Rect{{c.x + (k == 0 ? -0.369f : 0.369f) * wd - 0.13f * wd, mid - 14.5f},
                                           {c.x + (k == 0 ? -0.369f : 0.369f) * wd + 0.13f * wd, mid + 10.5f}};
        // The word follows the preset's mood byte, not the position, so a profile may put its
        // moods in another order.
        std::string_view text = olvan::catalog_text(view.catalog, mood_key(view.profile.scenes[k].preset_code));
        ui::Response rk =
            region.interact(label, region.id().with("scene").with_number(k), ui::Sense::clicks_and_focus());
        publish_description(region.context(), rk, [&] {
            return ui::AccessNode{.role = ui::AccessRole::radio_button, .label = std::string(text)};
        });
        if (rk.hovered) region.context().interaction().set_cursor(ui::CursorIcon::pointing_hand);
        if (rk.clicked) chosen = k;
        bool current = k == scene_at_start;
        olvan::paint_fitted_label(p, label, text, font, current ? accent : cream);
        olvan::paint_led(p, at_angle(c, 1.5f * r, scene_angle(k)), 2.7f, look.light, current);
    }

    ui::WidgetId dial_id = region.id().with("mood-dial");
    float half = 1.075f * r;
    ui::Response dial = region.interact({{c.x - half, c.y - half}, {c.x + half, c.y + half}}, dial_id,
                                        {.click = true, .drag = true, .focusable = true});
    std::string_view mood = olvan::catalog_text(view.catalog, "mood");
    publish_description(region.context(), dial,
                        [&] { return ui::AccessNode{.role = ui::AccessRole::slider, .label = std::string(mood)}; });
    ui::show_tooltip(region, dial, mood);
    ui::Vec2 delta = drag_delta(region, dial, dial_id);
    if (dial.clicked) {
        // A click steps on and wraps round: 0, 1, 2, then 0 again.
        chosen = static_cast<std::uint8_t>((working.settings.scene + 1) % 3);
    } else if (dial.dragged) {
        ui::Memory& memory = region.context().memory();
        ui::WidgetId detent_id = dial_id.with("detent");
        // A new drag starts from the current scene and later frames go on from the stored
        // position. Without it, small motions would be rounded back to the scene in each frame and
        // never add up to a step.
        float v = dial.drag_started
                      ? working.settings.scene
                      : memory.get_temp<Detent>(detent_id).value_or(Detent{float(working.settings.scene)}).value;
        v = dragged_detent(v, delta);
        memory.insert_temp(detent_id, Detent{v});
        // Rounds to the nearest detent: 0.4 stays at scene 0, while 0.5 already gives scene 1.
        chosen = static_cast<std::uint8_t>(std::lround(v));
    }
    float angle = scene_angle(scene_at_start);
    olvan::paint_knob_cap(region.context(), p, c, r, look.cap, {std::cos(angle), std::sin(angle)}, look.indicator);

    ui::Rect row{{xl, rect.max.y - 31}, {xr, rect.max.y - 7}};
    // A player's own performance can pick a style here; otherwise the row just displays the host's
    // style and senses hover for the tooltip.
    if (is_own_performance(view)) {
        show_style_button(region, row, view, working.settings, slot);
    } else {
        olvan::paint_recessed_well(p, row, ui::rgb(0x151A1B));
        olvan::paint_fitted_label(p, row.shrink(3), view.part_scope.host_style, {13, ui::FontFamily::proportional()},
                                  accent);
        ui::show_tooltip(region, region.interact(row, region.id().with("host-style"), ui::Sense::hover()),
                         view.part_scope.host_style);
    }
    // Comes last, so a scene change replaces whatever the style button may have put into the slot
    // in this frame.
    if (chosen && select_scene(working, view.profile, *chosen)) slot = action::LiveEdit{};
}

}  // namespace tarvel::player_kit
