#pragma once
// What the player surface needs before its first frame: the language, the fonts and the palette,
// and the way worker threads wake the window. The application calls the install once at start,
// the palette switch from the theme action, and hands its repaint notifier to the callback install.

#include <memory>
#include <string_view>

#include "olvan-kit/theme/tokens.hpp"
#include "sync-core/notify/repaint_notifier.hpp"
#include "ui-toolkit/context.hpp"

namespace tarvel::player_kit {

// The player's two palettes, written out (they equal the kit's built-in ones).
inline constexpr olvan::ThemeTokens player_dark_palette{
    .canvas = ui::rgb(0x0E0F14),
    .surface = ui::rgb(0x15171E),
    .raised = ui::rgb(0x1D202A),
    .text = ui::rgb(0xF4F5FA),
    .text_weak = ui::rgb(0x9CA2B2),
    .border = ui::rgb(0x2D313F),
    .accent = ui::rgb(0x4F5DF0),
    .accent_strong = ui::rgb(0x94A3FF),
    .on_accent = ui::rgb(0xFFFFFF),
    .accent_tint = ui::rgb(0x1D213B),
    .control = ui::rgb(0x262A36),
    .danger = ui::rgb(0xFA786C),
    .success = ui::rgb(0x34D399),
    .warning = ui::rgb(0xFBBF24),
    .reduce_motion = false,
    .dark = true,
    .comfortable = true,
};
inline constexpr olvan::ThemeTokens player_light_palette{
    .canvas = ui::rgb(0xF8F9FC),
    .surface = ui::rgb(0xF0F2F7),
    .raised = ui::rgb(0xFFFFFF),
    .text = ui::rgb(0x17191F),
    .text_weak = ui::rgb(0x5C616E),
    .border = ui::rgb(0xDFE3EC),
    .accent = ui::rgb(0x4353FF),
    .accent_strong = ui::rgb(0x3442D4),
    .on_accent = ui::rgb(0xFFFFFF),
    .accent_tint = ui::rgb(0xE2E5F8),
    .control = ui::rgb(0xE8EBF3),
    .danger = ui::rgb(0xB91C1C),
    .success = ui::rgb(0x0A7248),
    .warning = ui::rgb(0xA44800),
    .reduce_motion = false,
    .dark = false,
    .comfortable = true,
};

// Once, before the Player exists: the kit language (saved, else the system's), the kit's UI faces,
// the studio faces, then the dark palette with square corners.
void install_player_fonts_and_theme(ui::Context& context);

// Installs the dark or the light palette, square corners; the next frame draws with it.
void apply_player_theme(ui::Context& context, bool dark);

// Stores in the notifier a callback that owns the context handle and asks it for a repaint; it
// replaces (and releases) an earlier one. A failing repaint request is written to standard error,
// never thrown into the worker that called.
void install_repaint_callback(const sync::RepaintNotifier& notifier, std::shared_ptr<ui::Context> context);

}  // namespace tarvel::player_kit
