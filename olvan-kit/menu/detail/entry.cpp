/*
 * Draws one menu row with its icon, label and shortcut, and tells the enclosing menu about it.
 * draw_menu_row measures the row, reports the width, takes its input and registers it before
 * painting, so the menu knows the row even in a pass that paints nothing. Disabled entries go
 * through menu_item_row, which switches the shared region off, draws the row and restores the
 * region. The menu is found through the MenuRef tag, and without one a row still draws but
 * registers nowhere.
 */
#include "olvan-kit/menu/entry.hpp"

#include <algorithm>
#include <cmath>

#include "olvan-kit/animation/transition.hpp"
#include "olvan-kit/menu/behavior_state.hpp"
#include "olvan-kit/theme/colors.hpp"
#include "olvan-kit/theme/theme.hpp"

namespace tarvel::olvan {
namespace {

// The toolkit has no disabled alpha of its own; half strength is its usual look.
constexpr float disabled_alpha = 0.5f;
const ui::FontChoice label_font{13.0f, ui::FontFamily::proportional()};
const ui::FontChoice shortcut_font{12.0f, ui::FontFamily::proportional()};

Color32 attention_color(const ThemeTokens& t) { return t.dark ? ui::rgb(0xFB923C) : ui::rgb(0xC2410C); }

std::string_view arrow_glyph(ui::Key key) {
    switch (key) {
        case ui::Key::arrow_down:
            return "↓";
        case ui::Key::arrow_left:
            return "←";
        case ui::Key::arrow_right:
            return "→";
        case ui::Key::arrow_up:
            return "↑";
        default:
            return {};
    }
}

static_assert(static_cast<int>(Icon::Check) == 131, "the check mark of ticked rows");

}  // namespace

MenuEntry new_menu_entry(std::string_view label) {
    MenuEntry entry;
    entry.label = label;
    return entry;
}

std::string shortcut_text(const Shortcut& shortcut) {
    std::string formatted = ui::format_shortcut(shortcut.modifiers, shortcut.key);
    std::string_view glyph = arrow_glyph(shortcut.key);
    std::string_view symbol = ui::key_name(shortcut.key);
    // Only the trailing key name is swapped, so modifiers stay as they are: Ctrl with the down
    // arrow becomes Ctrl+↓. If the text does not end in that name it is left unchanged.
    if (!glyph.empty() && formatted.ends_with(symbol)) {
        formatted.replace(formatted.size() - symbol.size(), symbol.size(), glyph);
    }
    return formatted;
}

void register_menu_row(const ui::Region& region, const ui::Response& response) {
    const MenuRef* menu = region.find_tag<MenuRef>(menu_tag);
    if (!menu) return;
    register_menu_row_in(region.context(), menu->menu, {response.id, response.enabled});
}

ui::Response menu_item_row(ui::Region& region, bool enabled, const MenuEntry& entry) {
    // In a region that is already disabled the row is drawn directly, so its opacity is not
    // reduced a second time.
    if (enabled || !region.enabled()) return draw_menu_row(region, entry);
    bool was_enabled = region.enabled();
    float opacity = region.opacity();
    region.set_enabled(false);
    if (region.visible()) region.multiply_opacity(std::clamp(disabled_alpha, 0.0f, 1.0f));
    MenuEntry shown = entry;
    shown.enabled = true;
    ui::Response r = draw_menu_row(region, shown);
    // Later rows share this region, so both values must go back before the return, or those rows
    // would be disabled and dimmed too.
    region.set_enabled(was_enabled);
    region.set_opacity(opacity);
    return r;
}

ui::Response draw_menu_row(ui::Region& region, const MenuEntry& entry) {
    if (!entry.enabled) {
        MenuEntry shown = entry;
        // Needed to end the recursion: in a disabled region menu_item_row hands the entry straight
        // back, and a copy still marked disabled would go round forever.
        shown.enabled = true;
        return menu_item_row(region, false, shown);
    }
    ui::Context& context = region.context();
    ThemeTokens t = resolve_ui_theme(region);
    ui::Painter measure = region.painter();
    float label_w = measure.measure_text(label_font, entry.label).x;
    std::string shortcut = entry.shortcut ? shortcut_text(*entry.shortcut) : std::string();
    float shortcut_w = shortcut.empty() ? 0.0f : measure.measure_text(shortcut_font, shortcut).x;
    // The 64 holds the 30 before the label, the 9 after the shortcut and 25 between them. A label
    // of 100 and a shortcut of 40 need 204; a label of 60 alone needs 124 and gets the minimum of
    // 200.
    float row_w = std::max(label_w + shortcut_w + 64.0f, 200.0f);
    const MenuRef* menu = region.find_tag<MenuRef>(menu_tag);
    if (menu && std::isfinite(row_w)) report_menu_row_width(context, menu->menu, row_w);

    ui::WidgetId id = region.id().with(entry.label);
    ui::Rect rect = region.allocate(std::max(row_w, region.available_width()), menu_row_height);
    ui::Response r = region.interact(rect, id, {.click = true, .focusable = true, .own_focus_look = true});
    register_menu_row(region, r);
    context.interaction().publish({.role = ui::AccessRole::button, .label = entry.label}, r);
    // Returning only here keeps hidden and clipped rows within reach of the keyboard, since they
    // are already registered.
    if (!region.visible() || rect.intersect(region.clip_rect()).width() <= 0) return r;

    float target = r.hovered || r.has_focus ? 1.0f : 0.0f;
    float v = animate_transition(context, id.with("hover"), target, 0.1f, Easing::ease_out_cubic, t.reduce_motion, true)
                  .value;
    ui::Painter p = region.painter();
    ui::Rect fill{{rect.min.x, rect.min.y + 0.5f}, {rect.max.x, rect.max.y - 0.5f}};
    if (v > 0.0f) {
        // The attention tint grows in whole steps of 1/255: halfway through the transition it is
        // 17/255, and at full hover 34/255, about 0.13.
        Color32 c = entry.attention
                        ? scale_color(ui::rgb(0xF59E0B), std::clamp(std::floor(34.0f * v), 0.0f, 255.0f) / 255.0f)
                        : scale_color(t.accent_tint, v);
        p.rect(fill, 3.0f, c, {});
    }
    if (r.has_focus) p.rect(rect.shrink(0.5f), 4.0f, {}, {1.0f, t.accent}, ui::StrokeKind::inside);
    bool live = region.enabled();
    // When an entry sets several flags, disabled wins over destructive, and destructive over
    // attention.
    Color32 fg = !live               ? scale_color(t.text_weak, 0.5f)
                 : entry.destructive ? t.danger
                 : entry.attention   ? attention_color(t)
                                     : t.text;
    float cy = rect.center().y;
    ui::Rect icon_box{{rect.min.x + 7.0f, cy - 8.0f}, {rect.min.x + 23.0f, cy + 8.0f}};
    Icon icon = entry.ticked ? Icon::Check : entry.icon;
    Color32 icon_color = fg;
    if (entry.ticked) icon_color = live ? t.accent_strong : fg;
    else if (live && !entry.destructive && !entry.attention) icon_color = lerp_color32(t.text_weak, t.text, v);
    draw_icon(icon, p, icon_box, icon_color);
    ui::Vec2 label_size = p.measure_text(label_font, entry.label);
    p.text({rect.min.x + 30.0f, cy - label_size.y * 0.5f}, label_font, entry.label, fg);
    if (!shortcut.empty()) {
        ui::Vec2 s = p.measure_text(shortcut_font, shortcut);
        p.text({rect.max.x - 9.0f - s.x, cy - s.y * 0.5f}, shortcut_font, shortcut,
               live ? t.text_weak : scale_color(t.text_weak, 0.5f));
    }
    return r;
}

void paint_menu_focus_ring(const ui::Region& region, const ui::Response& response, const ThemeTokens& tokens,
                           bool popup_was_open) {
    ui::Interaction& in = region.context().interaction();
    // The click that closed the popup also gives up the focus, so no ring is left behind once the
    // pointer moves away.
    if (popup_was_open && response.primary_clicked) in.surrender_focus(response.id);
    if (in.focused() == response.id && !response.hovered && region.visible()) {
        region.painter().rect(response.rect.shrink(0.75f), 5.0f, {}, {1.0f, tokens.accent_strong},
                              ui::StrokeKind::inside);
    }
}

}  // namespace tarvel::olvan
