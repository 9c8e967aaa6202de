#pragma once
// The theme of a toolkit context: the palette installed once per context (and again when the user
// switches dark and light), scoped palettes for nested regions, and how code finds the palette that
// applies where it draws. Readers follow a style someone else edited by refreshing only what changed.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "olvan-kit/theme/tokens.hpp"
#include "ui-toolkit/context.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::olvan {

// A palette with the immutable style snapshot it was made for; stored under "olvan-theme" and as
// the value of the region tag "olvan-scoped-theme".
struct KitTheme {
    std::shared_ptr<const ui::KitStyle> style;
    ThemeTokens tokens;
};

// Colours of the shell's title bar.
struct ChromeColors {
    Color32 canvas, text, text_weak, accent, border;
    friend bool operator==(const ChromeColors&, const ChromeColors&) = default;
};

// What the companion editor viewport keeps: a cached texture and its own state bytes.
struct EditorChromeState {
    std::optional<ui::TextureHandle> texture;
    std::array<std::uint8_t, 22> state{};
    std::array<std::uint8_t, 4> flags{0, 2, 3, 10};
};

// Makes the palette the context's theme; does nothing (and allocates nothing) when it already is.
void install_theme(const ThemeTokens& tokens, ui::Context& context, bool square_corners);
// The palette inside a region: the innermost scoped theme, else the installed one, else derived.
ThemeTokens resolve_ui_theme(const ui::Region& region);
// The palette of the whole context.
ThemeTokens resolve_ctx_theme(const ui::Context& context);
// Tags a region (and everything nested in it) with a palette of its own.
void set_scoped_theme(ui::Region& region, KitTheme theme);
ChromeColors chrome_colors_from_style(const ui::Context& context);
// Frees the cached texture and returns the state to its reset values.
void reset_editor_chrome_state(EditorChromeState& state);

}  // namespace tarvel::olvan
