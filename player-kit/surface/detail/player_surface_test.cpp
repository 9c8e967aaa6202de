/*
 * Checks the palettes, the start-up install and the repaint callback on real contexts. Use counts
 * show which callback still owns a context, and counting wakers show which context a notification
 * reached.
 */
#include "player-kit/surface/player_surface.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "olvan-kit/i18n/language.hpp"
#include "olvan-kit/theme/theme.hpp"

namespace tarvel::player_kit {
namespace {

TEST(PlayerSurface, PalettesAreTheKitsBuiltInOnes) {
    EXPECT_EQ(player_dark_palette, olvan::dark_theme_tokens());
    EXPECT_EQ(player_light_palette, olvan::light_theme_tokens());
}

TEST(PlayerSurface, SwitchingTwiceReturnsToTheFirstPalette) {
    ui::Context context;
    apply_player_theme(context, true);
    const olvan::ThemeTokens first = olvan::resolve_ctx_theme(context);
    // Copied by value, so the later switches cannot change what the last lines compare with.
    const ui::KitStyle first_style = *context.style();
    EXPECT_EQ(first, player_dark_palette);
    apply_player_theme(context, false);
    EXPECT_EQ(olvan::resolve_ctx_theme(context), player_light_palette);
    EXPECT_FALSE(context.style()->visuals.dark_mode);
    apply_player_theme(context, true);
    EXPECT_EQ(olvan::resolve_ctx_theme(context), first);
    // Compares the whole style, so a value left over from the light palette would show.
    EXPECT_EQ(*context.style(), first_style);
}

TEST(PlayerSurface, RepaintCallbackReplacesTheFirstAndSurvivesAFailingWake) {
    sync::RepaintNotifier notifier;
    auto first = std::make_shared<ui::Context>();
    auto second = std::make_shared<ui::Context>();
    int first_wakes = 0, second_wakes = 0;
    first->set_repaint_waker([&] { ++first_wakes; });
    second->set_repaint_waker([&] { ++second_wakes; });
    install_repaint_callback(notifier, first);
    // One for the local handle, one for the copy in the callback.
    EXPECT_EQ(first.use_count(), 2) << "the callback owns a handle";
    notify_repaint(notifier);
    install_repaint_callback(notifier, second);
    EXPECT_EQ(first.use_count(), 1) << "the first callback was dropped";
    EXPECT_EQ(second.use_count(), 2);
    notify_repaint(notifier);
    notify_repaint(notifier);
    EXPECT_EQ(first_wakes, 1);
    EXPECT_EQ(second_wakes, 2);

    // The waker's exception leaves through request_repaint inside the callback, which must stop it
    // there.
    second->set_repaint_waker([] { throw std::runtime_error("window gone"); });
    EXPECT_NO_THROW(notify_repaint(notifier));
}

TEST(PlayerSurface, WorkersWakeWhileTheCallbackIsReplaced) {
    sync::RepaintNotifier notifier;
    auto context = std::make_shared<ui::Context>();
    std::atomic<int> wakes{0};
    context->set_repaint_waker([&] { wakes.fetch_add(1); });
    install_repaint_callback(notifier, context);
    std::vector<std::jthread> workers;
    // 3 threads × 200 calls make the 600 wakes expected below; each callback installed meanwhile
    // wakes the same context, so a replacement may not lose a call.
    for (int w = 0; w < 3; ++w) {
        workers.emplace_back([&] {
            for (int i = 0; i < 200; ++i) notify_repaint(notifier);
        });
    }
    for (int i = 0; i < 50; ++i) install_repaint_callback(notifier, context);
    // Destroying a jthread joins it, so the counts below are final.
    workers.clear();
    EXPECT_EQ(wakes.load(), 600);
    EXPECT_EQ(context.use_count(), 2) << "only the last callback holds the context";
}

TEST(PlayerSurface, InstallSetsLanguageFontsAndTheDarkSquarePalette) {
    ui::Context context;
    install_player_fonts_and_theme(context);
    // The language depends on the machine, so any one but unset passes.
    EXPECT_NE(olvan::active_language(context), olvan::Language::unset);
    EXPECT_TRUE(context.fonts().has_family(ui::FontFamily::named("barlow")));
    EXPECT_EQ(olvan::resolve_ctx_theme(context), player_dark_palette);
    EXPECT_TRUE(context.style()->visuals.widgets.inactive.corner_radius.is_zero());
}

}  // namespace
}  // namespace tarvel::player_kit
