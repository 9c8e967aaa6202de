// The performance view in a real window with every panel still a seam, dark and light: the frame's
// backing, rails and panel colours, and the first column's role colour. The pictures are saved for
// a person to look at.
#include <gtest/gtest.h>

#include "player-kit/panel/layout/performance_view.hpp"
#include "player-kit/surface/player_surface.hpp"
#include "player-kit/text/player_catalog.hpp"
#include "test-support/ui_screenshot/screenshot_window.hpp"

namespace tarvel::player_kit {
namespace {

using ui::colour_near;
using ui::pixel_at;

TEST(PerformanceScreens, FrameWithSeamsDarkAndLight) {
    struct Case {
        const char* file;
        bool dark;
        std::uint32_t panel;
    };
    for (const Case& c :
         {Case{"performance-view-dark.png", true, 0x303433}, Case{"performance-view-light.png", false, 0xCAC2AC}}) {
        ui::Context context;
        install_player_fonts_and_theme(context);
        apply_player_theme(context, c.dark);
        auto opened = ui::ScreenshotWindow::open(context, 1080, 694);
        if (!opened) GTEST_SKIP() << "no display";
        ui::FrameDriver driver(context);
        PlayerView view;
        view.catalog = player_catalog(olvan::Language::en);
        view.accent = {255, 119, 103};
        view.dark_mode = c.dark;
        WorkingSettings working = new_working_settings(player::drum_part_profile);
        const PerformancePanels seams;
        auto body = [&](ui::Region& root) { (void)show_instrument_scroll(root, view, working, seams); };
        driver.run({.display_size = {1080, 694}}, body);
        const ui::Image shot = (*opened)->capture(driver, {.display_size = {1080, 694}}, body);
        EXPECT_TRUE(ui::write_png(ui::test_output_folder() / c.file, shot));
        ASSERT_EQ(shot.width, 1080);
        ASSERT_EQ(shot.height, 694);

        EXPECT_TRUE(colour_near(pixel_at(shot, 0, 300), ui::rgb(0x080A09), 2))
            << c.file << ": backing at the left edge";
        EXPECT_TRUE(colour_near(pixel_at(shot, 12, 300), ui::rgb(0x080A09), 2))
            << c.file << ": backing between rail and panel";
        EXPECT_TRUE(colour_near(pixel_at(shot, 5, 300), ui::rgb(0x653A21), 40)) << c.file << ": left rail";
        EXPECT_TRUE(colour_near(pixel_at(shot, 1073, 300), ui::rgb(0x653A21), 48)) << c.file << ": right rail";
        // The hardware panel shows wherever a seam drew nothing: the transport band and the columns.
        EXPECT_TRUE(colour_near(pixel_at(shot, 540, 50), ui::rgb(c.panel), 24))
            << c.file << ": panel in the transport band";
        EXPECT_TRUE(colour_near(pixel_at(shot, 400, 430), ui::rgb(c.panel), 24))
            << c.file << ": panel under the gesture column";
        EXPECT_TRUE(colour_near(pixel_at(shot, 130, 430), ui::rgb(0x713527), 24))
            << c.file << ": the drums' first column";
    }
}

}  // namespace
}  // namespace tarvel::player_kit
