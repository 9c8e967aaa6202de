// The style drawer in a real window, opened by a click: its popup shows "Follow mood" ticked (the
// automatic style) above the ten genre rows. The picture is saved for a person to look at.
#include <gtest/gtest.h>

#include "olvan-kit/theme/theme.hpp"
#include "player-kit/panel/drawer/style_menu.hpp"
#include "player-kit/surface/player_surface.hpp"
#include "player-kit/text/player_catalog.hpp"
#include "test-support/ui_screenshot/screenshot_window.hpp"

namespace tarvel::player_kit {
namespace {

using ui::colour_near;
using ui::pixel_at;

TEST(DrawerScreens, PopupWithTheTickedRow) {
    ui::Context context;
    install_player_fonts_and_theme(context);
    auto opened = ui::ScreenshotWindow::open(context, 480, 460);
    if (!opened) GTEST_SKIP() << "no display";
    ui::FrameDriver driver(context);
    PlayerView view;
    view.catalog = player_catalog(olvan::Language::en);
    view.accent = {255, 119, 103};
    const player::Settings settings = player::new_default_settings(player::drum_part_profile);
    ActionSlot slot;
    const ui::Rect button{{40, 20}, {240, 48}};
    auto body = [&](ui::Region& root) {
        root.painter().rect(root.rect(), 0, ui::rgb(0x713527), {});
        show_style_button(root, button, view, settings, slot);
    };
    const ui::Vec2 at = button.center();
    for (bool down : {false, true, false, false, false, false}) {
        driver.run({.display_size = {480, 460}, .pointer = {at.x, at.y}, .primary_down = down}, body);
    }
    ASSERT_TRUE(context.interaction().popup_open(ui::widget_id("root").with("style-drawer").with("popup")));
    ui::Rect follow{};
    for (const ui::AccessNode& node : context.interaction().access_tree()) {
        if (node.label == "Follow mood") follow = node.rect;
    }
    ASSERT_GT(follow.width(), 0.0f);
    const ui::Image shot = (*opened)->capture(driver, {.display_size = {480, 460}, .pointer = {at.x, at.y}}, body);
    EXPECT_TRUE(ui::write_png(ui::test_output_folder() / "style-drawer-popup.png", shot));
    // The check mark of the ticked row is drawn in the palette's strong accent.
    const ui::Color32 strong = player_dark_palette.accent_strong;
    int marked = 0;
    for (float y = follow.min.y; y < follow.max.y; ++y) {
        for (float x = follow.min.x; x < follow.min.x + 32; ++x)
            marked += colour_near(pixel_at(shot, x, y), strong, 40);
    }
    EXPECT_GT(marked, 5) << "the check mark beside Follow mood";
    EXPECT_FALSE(colour_near(pixel_at(shot, follow.max.x - 20, follow.max.y + 60), ui::rgb(0x713527), 8))
        << "the popup covers";
}

}  // namespace
}  // namespace tarvel::player_kit
