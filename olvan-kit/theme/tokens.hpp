#pragma once
// The palette every surface of the kit and of the player panels is coloured from: fourteen colours
// and three switches, its dark and light variants, how it is derived from a toolkit style the kit
// did not write, followed when that style changes, and written into a style.

#include "olvan-kit/theme/colors.hpp"
#include "ui-toolkit/style.hpp"

namespace tarvel::olvan {

struct ThemeTokens {
    Color32 canvas;         // window background (panel fill)
    Color32 surface;        // slightly lifted background (cards, inactive controls)
    Color32 raised;         // popups, windows, text-edit background
    Color32 text;           // normal text and strokes
    Color32 text_weak;      // secondary text
    Color32 border;         // separators and borders
    Color32 accent;         // selection and primary accent
    Color32 accent_strong;  // links, hovered/active foreground, text cursor
    Color32 on_accent;      // text drawn on the accent
    Color32 accent_tint;    // accent mixed into the surface; active/open fills
    Color32 control;        // control fill
    Color32 danger;
    Color32 success;
    Color32 warning;
    bool reduce_motion = false;  // animations jump to their targets
    bool dark = true;
    bool comfortable = true;  // comfortable density, else compact
    friend bool operator==(const ThemeTokens&, const ThemeTokens&) = default;
};

ThemeTokens dark_theme_tokens();
ThemeTokens light_theme_tokens();

// The palette derived from any toolkit style.
ThemeTokens theme_tokens_from_style(const ui::KitStyle& style);
// A stored palette followed to a style that changed since `old_style`: only changed sources re-taken.
ThemeTokens refresh_theme_tokens(const ThemeTokens& tokens, const ui::KitStyle& old_style,
                                 const ui::KitStyle& new_style);

// Writes the palette into a style, rebuilt from the toolkit's default visuals of its darkness.
void apply_theme_tokens(const ThemeTokens& tokens, ui::KitStyle& style, bool square_corners);
// As above, square exactly when the style's window corners are all zero.
void apply_theme_tokens_keep_corners(const ThemeTokens& tokens, ui::KitStyle& style);
// The companion editor viewport's popup-oriented adjustments, run after one of the two above.
void apply_theme_popup_style(ui::KitStyle& style, const ThemeTokens& tokens);

}  // namespace tarvel::olvan
