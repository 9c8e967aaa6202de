/*
 * Defines the built-in dark and light tokens and converts between tokens and toolkit styles in
 * both directions. theme_tokens_from_style reads a full set from a style, and apply_theme_tokens
 * writes one into it. refresh_theme_tokens sits between them: given the style the tokens belong to
 * and a newer one, it takes over what differs. apply_theme_popup_style is a second layer and must
 * run after the tokens are applied, since applying them replaces all visuals.
 */
#include "olvan-kit/theme/tokens.hpp"

#include <cmath>
#include <limits>

namespace tarvel::olvan {
namespace {

using ui::rgb;

// Share of the accent in accent_tint. Deriving and refreshing both use it, and it must match the
// shares written out in the two built-in sets.
float tint_share(bool dark) { return dark ? 0.14f : 0.08f; }

// The text colour as shown: the override wins over the widget stroke. Comparing this result rather
// than the fields means that moving the same colour from one to the other is no change.
Color32 text_of(const ui::KitStyle& s) {
    return s.visuals.override_text_color.value_or(s.visuals.widgets.noninteractive.fg_stroke.color);
}

Color32 weak_text_of(const ui::KitStyle& s) {
    if (s.visuals.weak_text_color) return *s.visuals.weak_text_color;
    // Scales all four channels, so the derived weak text is a translucent form of the text colour.
    return scale_color(text_of(s), s.visuals.weak_text_alpha);
}

}  // namespace

ThemeTokens dark_theme_tokens() {
    // Values are given by position in the order of the struct. The empty tenth one is accent_tint,
    // filled in below because it depends on surface and accent; the flags at the end are
    // reduce_motion, dark and comfortable.
    ThemeTokens t{rgb(0x0E0F14), rgb(0x15171E), rgb(0x1D202A), rgb(0xF4F5FA), rgb(0x9CA2B2),
                  rgb(0x2D313F), rgb(0x4F5DF0), rgb(0x94A3FF), rgb(0xFFFFFF), {},
                  rgb(0x262A36), rgb(0xFA786C), rgb(0x34D399), rgb(0xFBBF24), false,
                  true,          true};
    t.accent_tint = mix_color_opaque(t.surface, t.accent, 0.14f);
    return t;
}

ThemeTokens light_theme_tokens() {
    ThemeTokens t{rgb(0xF8F9FC), rgb(0xF0F2F7), rgb(0xFFFFFF), rgb(0x17191F), rgb(0x5C616E),
                  rgb(0xDFE3EC), rgb(0x4353FF), rgb(0x3442D4), rgb(0xFFFFFF), {},
                  rgb(0xE8EBF3), rgb(0xB91C1C), rgb(0x0A7248), rgb(0xA44800), false,
                  false,         true};
    t.accent_tint = mix_color_opaque(t.surface, t.accent, 0.08f);
    return t;
}

ThemeTokens theme_tokens_from_style(const ui::KitStyle& style) {
    const ui::Visuals& v = style.visuals;
    // Starting from a built-in set gives success a value, as no style field is read for it.
    ThemeTokens t = v.dark_mode ? dark_theme_tokens() : light_theme_tokens();
    t.canvas = v.panel_fill;
    // The faint background may be translucent, so it is flattened onto the canvas, which must be
    // set first.
    t.surface = lay_over(v.faint_bg_color, t.canvas);
    t.raised = v.window_fill;
    t.text = text_of(style);
    t.text_weak = weak_text_of(style);
    t.border = v.widgets.noninteractive.bg_stroke.color;
    t.accent = v.selection_bg_fill;
    t.accent_strong = v.hyperlink_color;
    t.on_accent = v.selection_stroke.color;
    // Scaling the accent by 0.14 also scales its alpha, to 36 for an opaque accent; laying that
    // over the surface yields an opaque tint if the surface is opaque. Needs accent and surface
    // from above.
    t.accent_tint = lay_over(scale_color(t.accent, tint_share(v.dark_mode)), t.surface);
    t.control = v.widgets.hovered.weak_bg_fill;
    t.danger = v.error_fg_color;
    t.warning = v.warn_fg_color;
    t.reduce_motion = style.animation_time <= 0.0f;
    // The limit equals the comfortable row height that apply_theme_tokens writes; compact rows are
    // 24.
    t.comfortable = style.spacing.interact_min_height >= 28.0f;
    return t;
}

// Tokens whose source is equal in both styles keep their value, even one the style cannot express
// exactly. While the mode stays the same, success and comfortable are carried over as they are.
ThemeTokens refresh_theme_tokens(const ThemeTokens& tokens, const ui::KitStyle& old_style,
                                 const ui::KitStyle& new_style) {
    const ui::Visuals& o = old_style.visuals;
    const ui::Visuals& n = new_style.visuals;
    if (o.dark_mode != n.dark_mode) return theme_tokens_from_style(new_style);
    ThemeTokens t = tokens;
    bool panel_changed = o.panel_fill != n.panel_fill;
    bool faint_changed = o.faint_bg_color != n.faint_bg_color;
    bool faint_translucent = n.faint_bg_color.a < 255;
    bool surface_changed = false;
    if (panel_changed) {
        t.canvas = n.panel_fill;
        // An opaque, unchanged faint background hides the panel, so the surface token stays. A
        // translucent one lets the new panel colour through and must be laid over it again.
        if (faint_changed || faint_translucent) t.surface = lay_over(n.faint_bg_color, t.canvas);
        surface_changed = faint_changed;
    } else if (faint_changed) {
        t.surface = lay_over(n.faint_bg_color, n.panel_fill);
        surface_changed = true;
    }
    if (o.window_fill != n.window_fill) t.raised = n.window_fill;
    if (text_of(old_style) != text_of(new_style)) t.text = text_of(new_style);
    if (weak_text_of(old_style) != weak_text_of(new_style)) t.text_weak = weak_text_of(new_style);
    if (o.widgets.noninteractive.bg_stroke.color != n.widgets.noninteractive.bg_stroke.color)
        t.border = n.widgets.noninteractive.bg_stroke.color;
    if (o.hyperlink_color != n.hyperlink_color) t.accent_strong = n.hyperlink_color;
    if (o.selection_stroke.color != n.selection_stroke.color) t.on_accent = n.selection_stroke.color;
    if (o.widgets.hovered.weak_bg_fill != n.widgets.hovered.weak_bg_fill) t.control = n.widgets.hovered.weak_bg_fill;
    if (o.error_fg_color != n.error_fg_color) t.danger = n.error_fg_color;
    if (o.warn_fg_color != n.warn_fg_color) t.warning = n.warn_fg_color;
    // The tint depends on accent and surface, so a change of either recomputes it. The last
    // condition covers a surface that moved because the panel behind a translucent faint
    // background changed. This must run after the surface is settled.
    if (surface_changed || o.selection_bg_fill != n.selection_bg_fill || (panel_changed && faint_translucent)) {
        t.accent = n.selection_bg_fill;
        t.accent_tint = mix_color_opaque(t.surface, t.accent, tint_share(n.dark_mode));
    }
    if (!(old_style.animation_time == new_style.animation_time)) t.reduce_motion = new_style.animation_time <= 0.0f;
    return t;
}

void apply_theme_tokens(const ThemeTokens& tokens, ui::KitStyle& style, bool square_corners) {
    // Text rendering is not a theme matter; it is saved here because the next line replaces all
    // visuals with the toolkit's defaults for the mode.
    ui::TextRendering kept = style.visuals.text_rendering;
    style.visuals = (tokens.dark ? ui::default_dark_style() : ui::default_light_style()).visuals;
    ui::Visuals& v = style.visuals;
    v.text_rendering = kept;
    v.override_text_color = tokens.text;
    v.weak_text_color = tokens.text_weak;
    v.text_edit_bg_color = tokens.raised;
    v.extreme_bg_color = tokens.raised;
    v.window_fill = tokens.raised;
    // Stored opaque when surface is opaque, so reading the style back gives exactly the same
    // surface, whatever the canvas.
    v.faint_bg_color = tokens.surface;
    v.panel_fill = tokens.canvas;
    v.window_stroke = {1.0f, tokens.border};
    v.selection_bg_fill = tokens.accent;
    v.selection_stroke = {1.0f, tokens.on_accent};
    v.hyperlink_color = tokens.accent_strong;
    v.warn_fg_color = tokens.warning;
    v.error_fg_color = tokens.danger;
    // Square corners turn every radius set through this helper into zero, including the window
    // radius that apply_theme_tokens_keep_corners later reads.
    auto radius = [square_corners](float r) { return ui::CornerRadius::same(square_corners ? 0.0f : r); };
    v.window_corner_radius = radius(10);
    v.menu_corner_radius = radius(10);
    Color32 shadow{0, 0, 0, static_cast<std::uint8_t>(tokens.dark ? 0x96 : 0x26)};
    float blur = tokens.dark ? 36.0f : 30.0f;
    v.window_shadow = {{0, 10}, blur, 0, shadow};
    v.popup_shadow = {{0, tokens.dark ? 14.0f : 10.0f}, blur, 0, shadow};
    v.text_cursor_stroke = {1.5f, tokens.accent_strong};
    v.focus_stroke = {1.5f, tokens.accent_strong};
    v.hint_stroke = {1.0f, tokens.text_weak};
    v.slider_handle_circle = true;
    v.slider_trailing_fill = true;
    v.interact_cursor = false;

    auto& w = v.widgets;
    // Set field by field, so the fills of the default visuals remain; the states below are
    // assigned as a whole.
    w.noninteractive.bg_stroke = {1.0f, tokens.border};
    w.noninteractive.fg_stroke = {1.0f, tokens.text};
    w.noninteractive.corner_radius = radius(2);
    w.noninteractive.expansion = 0;
    w.inactive = {tokens.surface,
                  mix_color_opaque(tokens.surface, tokens.control, 0.35f),
                  {1.0f, mix_color_opaque(tokens.surface, tokens.border, 0.55f)},
                  radius(6),
                  {1.25f, tokens.text},
                  0};
    w.hovered = {mix_color_opaque(tokens.surface, tokens.accent, tokens.dark ? 0.14f : 0.06f),
                 mix_color_opaque(tokens.raised, tokens.accent, tokens.dark ? 0.14f : 0.07f),
                 {1.0f, mix_color_opaque(tokens.border, tokens.accent, 0.55f)},
                 radius(6),
                 {1.5f, tokens.accent_strong},
                 0};
    w.active = {tokens.accent_tint, tokens.accent_tint,           {1.0f, tokens.accent},
                radius(6),          {1.5f, tokens.accent_strong}, 0};
    // A copy, so it must come after active is complete.
    w.open = w.active;

    ui::Spacing& s = style.spacing;
    bool c = tokens.comfortable;
    // Spacing is edited in place: fields not named here, such as menu_width, keep the caller's
    // values.
    s.item_spacing = c ? ui::Vec2{8, 8} : ui::Vec2{6, 4};
    s.button_padding = c ? ui::Vec2{10, 5} : ui::Vec2{8, 3};
    s.interact_min_height = c ? 28.0f : 24.0f;
    s.icon_width = c ? 16.0f : 14.0f;
    s.icon_width_inner = c ? 10.0f : 8.0f;
    s.icon_spacing = c ? 8.0f : 6.0f;
    s.menu_margin = ui::Margin::same(5);
    s.slider_rail_height = 3;
    s.tooltip_delay = 0.45f;
    s.scroll = {true, 10, 12, 4, 0, 2, 6, false, 1, 1, 0.6f, 1, 1, 0.6f};

    if (tokens.reduce_motion) {
        style.animation_time = 0.0f;
        // Infinite speed with zero durations makes scrolling jump to its target. Together with the
        // zero animation time this is what reduced motion means in a style.
        style.scroll_animation = {std::numeric_limits<float>::infinity(), 0.0f, 0.0f};
    } else {
        style.animation_time = 0.14f;
        style.scroll_animation = {1000.0f, 0.1f, 0.3f};
    }
}

void apply_theme_tokens_keep_corners(const ThemeTokens& tokens, ui::KitStyle& style) {
    // The radius is read while the argument is evaluated, before the call replaces the visuals
    // that hold it.
    apply_theme_tokens(tokens, style, style.visuals.window_corner_radius.is_zero());
}

void apply_theme_popup_style(ui::KitStyle& style, const ThemeTokens& tokens) {
    auto& w = style.visuals.widgets;
    // Menu rows show their state by fill alone, so the four interactive states lose their outline;
    // noninteractive keeps its own, which carries the border colour.
    for (ui::WidgetVisuals* state : {&w.inactive, &w.hovered, &w.active, &w.open}) state->bg_stroke = {0.0f, {}};
    w.inactive.weak_bg_fill = {};
    // Fixed sizes: popup rows are the same height whether or not the tokens are comfortable.
    style.spacing.interact_min_height = 28;
    style.spacing.button_padding = {8, 4};
    style.spacing.item_spacing.y = 2;
    style.spacing.menu_margin = ui::Margin::same(6);
    style.spacing.menu_width = 232;
    style.visuals.menu_corner_radius = ui::CornerRadius::same(6);
    style.visuals.window_fill = tokens.raised;
    style.visuals.window_stroke = {1.0f, tokens.border};
    style.visuals.popup_shadow =
        tokens.dark ? ui::Shadow{{0, 18}, 44, 0, {0, 0, 0, 168}} : ui::Shadow{{0, 14}, 36, 0, {0, 0, 0, 36}};
    // Hovered rows and open submenus share the tint that active already has from the token step.
    w.hovered.weak_bg_fill = tokens.accent_tint;
    w.open.weak_bg_fill = tokens.accent_tint;
    w.hovered.corner_radius = ui::CornerRadius::same(3);
}

}  // namespace tarvel::olvan
