/*
 * Builds the dark and light looks as plain values. The dark style is filled in field by field; the
 * light one starts as a copy of it and overwrites what differs. A field set only in the dark
 * function, such as the text styles or the menu corner radius, therefore holds for both, and
 * changing it there changes the light look too.
 */
#include "ui-toolkit/style.hpp"

namespace tarvel::ui {
namespace {

constexpr Color32 grey(std::uint8_t l) { return {l, l, l, 255}; }

// An entry's position decides which text style it belongs to, so the order matters. Fewer entries
// than text_style_count would leave the rest as empty optionals without a compile error.
std::array<std::optional<FontChoice>, text_style_count> default_text_styles() {
    return {FontChoice{9.0f, FontFamily::proportional()}, FontChoice{12.5f, FontFamily::proportional()},
            FontChoice{12.0f, FontFamily::monospace()}, FontChoice{12.5f, FontFamily::proportional()},
            FontChoice{18.0f, FontFamily::proportional()}};
}

}  // namespace

KitStyle default_dark_style() {
    KitStyle style;
    Visuals& v = style.visuals;
    v.dark_mode = true;
    // These lists are positional: reordering the fields of the widget visuals would silently
    // change what the numbers mean.
    v.widgets.noninteractive = {grey(27), grey(27), {1.0f, grey(60)}, CornerRadius::same(2), {1.0f, grey(140)}, 0};
    v.widgets.inactive = {grey(60), grey(60), {0.0f, {}}, CornerRadius::same(2), {1.0f, grey(180)}, 0};
    v.widgets.hovered = {grey(70), grey(70), {1.0f, grey(150)}, CornerRadius::same(3), {1.5f, grey(240)}, 1};
    v.widgets.active = {grey(55), grey(55), {1.0f, grey(255)}, CornerRadius::same(2), {2.0f, grey(255)}, 1};
    v.widgets.open = {grey(45), grey(27), {1.0f, grey(60)}, CornerRadius::same(2), {1.0f, grey(210)}, 0};
    v.selection_bg_fill = {0, 92, 128, 255};
    v.selection_stroke = {1.0f, {192, 222, 255, 255}};
    v.hyperlink_color = {90, 170, 255, 255};
    // Read as a premultiplied colour, alpha 0 with channels of 5 hides nothing and lightens what
    // lies below by 5. The light style keeps this value, where grey 248 would become 253.
    v.faint_bg_color = {5, 5, 5, 0};
    v.extreme_bg_color = grey(10);
    v.code_bg_color = grey(64);
    v.warn_fg_color = {255, 143, 0, 255};
    v.error_fg_color = {255, 0, 0, 255};
    v.window_corner_radius = CornerRadius::same(6);
    v.window_shadow = {{10, 20}, 15, 0, {0, 0, 0, 96}};
    v.window_fill = grey(27);
    v.window_stroke = {1.0f, grey(60)};
    v.menu_corner_radius = CornerRadius::same(6);
    v.panel_fill = grey(27);
    v.popup_shadow = {{6, 10}, 8, 0, {0, 0, 0, 96}};
    v.text_cursor_stroke = {2.0f, {192, 222, 255, 255}};
    v.focus_stroke = {2.0f, {192, 222, 255, 255}};
    v.hint_stroke = {1.0f, grey(140)};
    style.text_styles = default_text_styles();
    return style;
}

KitStyle default_light_style() {
    KitStyle style = default_dark_style();
    Visuals& v = style.visuals;
    // The copy brings true along from the dark style, so it has to be set back.
    v.dark_mode = false;
    v.widgets.noninteractive = {grey(248), grey(248), {1.0f, grey(190)}, CornerRadius::same(2), {1.0f, grey(80)}, 0};
    v.widgets.inactive = {grey(230), grey(230), {0.0f, {}}, CornerRadius::same(2), {1.0f, grey(60)}, 0};
    v.widgets.hovered = {grey(220), grey(220), {1.0f, grey(105)}, CornerRadius::same(3), {1.5f, grey(0)}, 1};
    v.widgets.active = {grey(165), grey(165), {1.0f, grey(0)}, CornerRadius::same(2), {2.0f, grey(0)}, 1};
    v.widgets.open = {grey(220), grey(220), {1.0f, grey(160)}, CornerRadius::same(2), {1.0f, grey(0)}, 0};
    v.selection_bg_fill = {144, 209, 255, 255};
    v.selection_stroke = {1.0f, {0, 83, 125, 255}};
    v.hyperlink_color = {0, 155, 255, 255};
    v.extreme_bg_color = grey(255);
    v.code_bg_color = grey(230);
    v.warn_fg_color = {255, 100, 0, 255};
    v.error_fg_color = {255, 0, 0, 255};
    // Replaces the colour alone; the shadow's other values stay those of the dark style. Alpha
    // falls from 96 to 25, about 38% to 10%.
    v.window_shadow.color = {0, 0, 0, 25};
    v.window_fill = grey(248);
    v.window_stroke = {1.0f, grey(190)};
    v.panel_fill = grey(248);
    v.popup_shadow.color = {0, 0, 0, 25};
    v.text_cursor_stroke = {2.0f, {0, 83, 125, 255}};
    v.focus_stroke = {2.0f, {0, 83, 125, 255}};
    v.hint_stroke = {1.0f, grey(80)};
    return style;
}

}  // namespace tarvel::ui
