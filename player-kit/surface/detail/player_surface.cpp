/*
 * Sets up the look of a context and links a repaint notifier to it. Installing ends in the same
 * palette function that later theme switches use, so both give square corners.
 */
#include "player-kit/surface/player_surface.hpp"

#include <cstdio>
#include <exception>

#include "olvan-kit/fonts/kit_fonts.hpp"
#include "olvan-kit/i18n/language.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "olvan-studio-kit/fonts/studio_fonts.hpp"

namespace tarvel::player_kit {

void install_player_fonts_and_theme(ui::Context& context) {
    olvan::init_language(context);
    olvan::install_kit_fonts(context);
    olvan::install_studio_fonts(context);
    apply_player_theme(context, true);
}

void apply_player_theme(ui::Context& context, bool dark) {
    olvan::install_theme(dark ? player_dark_palette : player_light_palette, context, true);
}

void install_repaint_callback(const sync::RepaintNotifier& notifier, std::shared_ptr<ui::Context> context) {
    // Capturing the shared_ptr by value keeps the context alive for as long as the notifier holds
    // the callback.
    notifier.install([context = std::move(context)] {
        try {
            context->request_repaint();
        } catch (const std::exception& failure) {
            std::fprintf(stderr, "repaint request failed: %s\n", failure.what());
        }
    });
}

}  // namespace tarvel::player_kit
