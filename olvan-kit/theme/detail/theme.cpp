/*
 * Installs theme tokens into the toolkit's context and reads them back for painters. install_theme
 * writes the tokens into a style and stores them beside a snapshot of that style. The resolve
 * functions compare the snapshot with the style now in use, so later style edits show up in the
 * tokens. A theme tagged on a region takes precedence over the stored one.
 */
#include "olvan-kit/theme/theme.hpp"

#include "olvan-kit/memory/kit_memory.hpp"

namespace tarvel::olvan {
namespace {

ui::WidgetId theme_key() { return ui::widget_id(memory_key::theme); }

ThemeTokens resolve_from_memory(const ui::Context& context, const ui::KitStyle& style) {
    if (auto stored = context.memory().get_temp<KitTheme>(theme_key()))
        return refresh_theme_tokens(stored->tokens, *stored->style, style);
    // With no theme installed, the tokens are derived from the style alone.
    return theme_tokens_from_style(style);
}

}  // namespace

void install_theme(const ThemeTokens& tokens, ui::Context& context, bool square_corners) {
    std::optional<KitTheme> stored = context.memory().get_temp<KitTheme>(theme_key());
    std::shared_ptr<const ui::KitStyle> current = context.style();
    ui::Theme wanted = tokens.dark ? ui::Theme::dark : ui::Theme::light;
    // Makes repeated calls cheap. The style is compared by pointer, so a style replaced since the
    // last install fails the test and the tokens are applied again.
    if (context.theme() == wanted && current->visuals.window_corner_radius.is_zero() == square_corners && stored &&
        stored->tokens == tokens && stored->style == current)
        return;
    ui::KitStyle copy = *current;
    apply_theme_tokens(tokens, copy, square_corners);
    context.set_theme(wanted);
    ui::Theme other = tokens.dark ? ui::Theme::light : ui::Theme::dark;
    std::shared_ptr<const ui::KitStyle> other_style = context.style_for(other);
    // Text rendering is carried over to the other theme's style too, so it stays the same when the
    // theme switches.
    if (other_style->visuals.text_rendering != copy.visuals.text_rendering) {
        ui::KitStyle changed = *other_style;
        changed.visuals.text_rendering = copy.visuals.text_rendering;
        context.set_style_for(other, std::make_shared<const ui::KitStyle>(std::move(changed)));
    }
    // The context and the stored KitTheme share this one object; the pointer comparison at the top
    // relies on that.
    auto snapshot = std::make_shared<const ui::KitStyle>(std::move(copy));
    context.set_style_for(wanted, snapshot);
    context.memory().insert_temp(theme_key(), KitTheme{snapshot, tokens});
}

ThemeTokens resolve_ui_theme(const ui::Region& region) {
    // The region's own style is passed as the new one, so a colour changed for this region alone
    // reaches its tokens.
    if (const KitTheme* scoped = region.find_tag<KitTheme>(memory_key::scoped_theme))
        return refresh_theme_tokens(scoped->tokens, *scoped->style, *region.style());
    return resolve_from_memory(region.context(), *region.style());
}

ThemeTokens resolve_ctx_theme(const ui::Context& context) { return resolve_from_memory(context, *context.style()); }

void set_scoped_theme(ui::Region& region, KitTheme theme) {
    region.set_tag(std::string(memory_key::scoped_theme), std::move(theme));
}

ChromeColors chrome_colors_from_style(const ui::Context& context) {
    std::shared_ptr<const ui::KitStyle> style = context.style();
    const ui::Visuals& v = style->visuals;
    // Read from the current style rather than the stored tokens, so this also works before a theme
    // is installed.
    Color32 text = v.override_text_color.value_or(v.widgets.noninteractive.fg_stroke.color);
    Color32 weak = v.weak_text_color.value_or(scale_color(text, v.weak_text_alpha));
    return {v.panel_fill, text, weak, v.selection_bg_fill, v.widgets.noninteractive.bg_stroke.color};
}

void reset_editor_chrome_state(EditorChromeState& state) { state = EditorChromeState{}; }

}  // namespace tarvel::olvan
