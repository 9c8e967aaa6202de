#pragma once
// The style record of a context. ImGui's own ImGuiStyle receives what it can express (colours of
// its widgets, radii, paddings, scroll bars); the rest lives only here and is read by the kit's own
// painters: shadows, the open widget state, weak fills, expansion, named text styles, scroll motion.
// A context keeps one dark and one light style and shares each as an immutable snapshot.

#include <array>
#include <optional>
#include <string>

#include "ui-toolkit/geometry.hpp"

namespace tarvel::ui {

// A line width and colour.
struct Stroke {
    float width = 0.0f;
    Color32 color;
    friend bool operator==(const Stroke&, const Stroke&) = default;
};

// A drop shadow under a window or popup.
struct Shadow {
    Vec2 offset;
    float blur = 0.0f;
    float spread = 0.0f;
    Color32 color;
    friend bool operator==(const Shadow&, const Shadow&) = default;
};

// Radii of the four corners of a rounded rectangle.
struct CornerRadius {
    float nw = 0.0f, ne = 0.0f, sw = 0.0f, se = 0.0f;
    static constexpr CornerRadius same(float r) { return {r, r, r, r}; }
    bool is_zero() const { return nw == 0.0f && ne == 0.0f && sw == 0.0f && se == 0.0f; }
    friend bool operator==(const CornerRadius&, const CornerRadius&) = default;
};

// Margins on the four sides.
struct Margin {
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    static constexpr Margin same(float m) { return {m, m, m, m}; }
    friend bool operator==(const Margin&, const Margin&) = default;
};

// How a widget looks in one interaction state.
struct WidgetVisuals {
    Color32 bg_fill;
    Color32 weak_bg_fill;
    Stroke bg_stroke;
    CornerRadius corner_radius;
    Stroke fg_stroke;
    float expansion = 0.0f;
    friend bool operator==(const WidgetVisuals&, const WidgetVisuals&) = default;
};

// The five interaction states.
struct WidgetStates {
    WidgetVisuals noninteractive, inactive, hovered, active, open;
    friend bool operator==(const WidgetStates&, const WidgetStates&) = default;
};

// Options of the glyph rasterizer that a theme change must carry over unchanged.
struct TextRendering {
    bool hinting = true;
    float rasterizer_multiply = 1.0f;
    friend bool operator==(const TextRendering&, const TextRendering&) = default;
};

enum class FamilyKind : std::uint8_t { proportional, monospace, named };

// A font family: the toolkit's proportional or monospace family, or a family by name.
struct FontFamily {
    FamilyKind kind = FamilyKind::proportional;
    std::string name;
    static FontFamily proportional() { return {}; }
    static FontFamily monospace() { return {FamilyKind::monospace, {}}; }
    static FontFamily named(std::string n) { return {FamilyKind::named, std::move(n)}; }
    friend bool operator==(const FontFamily&, const FontFamily&) = default;
};

// A font at a size in points.
struct FontChoice {
    float size = 14.0f;
    FontFamily family;
    friend bool operator==(const FontChoice&, const FontChoice&) = default;
};

enum class TextStyle : std::uint8_t { small, body, monospace, button, heading };
inline constexpr std::size_t text_style_count = 5;

struct Visuals {
    bool dark_mode = true;
    std::optional<Color32> override_text_color;
    std::optional<Color32> weak_text_color;
    float weak_text_alpha = 0.6f;
    WidgetStates widgets;
    Color32 selection_bg_fill;
    Stroke selection_stroke;
    Color32 hyperlink_color;
    Color32 faint_bg_color;
    Color32 extreme_bg_color;
    std::optional<Color32> text_edit_bg_color;
    Color32 code_bg_color;
    Color32 warn_fg_color;
    Color32 error_fg_color;
    CornerRadius window_corner_radius;
    Shadow window_shadow;
    Color32 window_fill;
    Stroke window_stroke;
    CornerRadius menu_corner_radius;
    Color32 panel_fill;
    Shadow popup_shadow;
    Stroke text_cursor_stroke;
    // The two strokes the kit draws beside a text cursor: the focused field's outline and its hint.
    Stroke focus_stroke;
    Stroke hint_stroke;
    bool slider_handle_circle = false;
    bool slider_trailing_fill = false;
    bool interact_cursor = false;
    TextRendering text_rendering;
    friend bool operator==(const Visuals&, const Visuals&) = default;
};

struct ScrollBars {
    bool floating = true;
    float bar_width = 10.0f;
    float handle_min_length = 12.0f;
    float bar_inner_margin = 4.0f;
    float bar_outer_margin = 0.0f;
    float floating_width = 2.0f;
    float floating_allocated_width = 0.0f;
    bool foreground_color = true;
    float dormant_background_opacity = 0.0f, active_background_opacity = 0.4f, interact_background_opacity = 0.7f;
    float dormant_handle_opacity = 0.0f, active_handle_opacity = 0.6f, interact_handle_opacity = 1.0f;
    friend bool operator==(const ScrollBars&, const ScrollBars&) = default;
};

struct Spacing {
    Vec2 item_spacing{8.0f, 3.0f};
    Vec2 button_padding{4.0f, 1.0f};
    Margin menu_margin = Margin::same(6.0f);
    float menu_width = 400.0f;
    float interact_min_height = 18.0f;
    float icon_width = 14.0f;
    float icon_width_inner = 8.0f;
    float icon_spacing = 4.0f;
    float slider_rail_height = 8.0f;
    float tooltip_delay = 0.5f;
    ScrollBars scroll;
    friend bool operator==(const Spacing&, const Spacing&) = default;
};

struct ScrollAnimation {
    float points_per_second = 1000.0f;
    float min_duration = 0.1f;
    float max_duration = 0.3f;
    friend bool operator==(const ScrollAnimation&, const ScrollAnimation&) = default;
};

// The whole style of one theme of a context.
struct KitStyle {
    Visuals visuals;
    Spacing spacing;
    std::array<std::optional<FontChoice>, text_style_count> text_styles;
    std::optional<FontChoice> override_font;
    float animation_time = 1.0f / 12.0f;
    ScrollAnimation scroll_animation;
    friend bool operator==(const KitStyle&, const KitStyle&) = default;

    std::optional<FontChoice>& text_style(TextStyle s) { return text_styles[static_cast<std::size_t>(s)]; }
    const std::optional<FontChoice>& text_style(TextStyle s) const { return text_styles[static_cast<std::size_t>(s)]; }
};

// The toolkit's default dark and light styles: the starting point of every theme.
KitStyle default_dark_style();
KitStyle default_light_style();

}  // namespace tarvel::ui
