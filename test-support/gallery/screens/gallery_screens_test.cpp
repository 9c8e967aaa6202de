// The piano, bass and guitar pages in a real window at 1080 × 694, with the stage, the sound panel
// in both layouts and the bass tablature; each saved as a PNG for a person to look at.
#include <gtest/gtest.h>

#include <set>

#include "test-support/gallery/pages/gallery_page.hpp"
#include "test-support/ui_screenshot/screenshot_window.hpp"

namespace tarvel::player_kit::gallery {
namespace {

struct Shot {
    const char* file;
    GalleryOptions options;
    ui::Rect probe;      // where the page must show
    ui::Color32 colour;  // this colour
    const char* meaning;
};

constexpr ui::Rect stage_area{{40, 120}, {1040, 320}};
constexpr ui::Rect chords_pane{{40, 560}, {1040, 690}};
constexpr ui::Rect bottom_band{{20, 330}, {1060, 530}};

// The number of distinct colours in a rectangle of the picture: a drawn instrument has many.
std::size_t colours_in(const ui::Image& image, ui::Rect r) {
    std::set<std::uint32_t> seen;
    for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); y += 2) {
        for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); x += 2) {
            const ui::Color32 c = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            seen.insert(c.r | c.g << 8 | c.b << 16);
        }
    }
    return seen.size();
}

// Whether some pixel of the rectangle is within `tolerance` of the colour.
bool shows_colour(const ui::Image& image, ui::Rect r, ui::Color32 colour, int tolerance) {
    for (int y = static_cast<int>(r.min.y); y < static_cast<int>(r.max.y); ++y) {
        for (int x = static_cast<int>(r.min.x); x < static_cast<int>(r.max.x); ++x) {
            const ui::Color32 c = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            if (std::abs(c.r - colour.r) <= tolerance && std::abs(c.g - colour.g) <= tolerance &&
                std::abs(c.b - colour.b) <= tolerance) {
                return true;
            }
        }
    }
    return false;
}

ui::Image capture(const GalleryOptions& options, std::string& error) {
    ui::Context context;
    GalleryPage page = gallery_page(options);
    prepare_gallery_context(context, page);
    auto window = ui::ScreenshotWindow::open(context, 1080, 694);
    if (!window) {
        error = window.error();
        return {};
    }
    ui::FrameDriver driver(context);
    auto body = [&](ui::Region& root) { (void)draw_gallery_page(root, page); };
    driver.run({}, body);
    driver.run({.time = 0.05}, body);
    return (*window)->capture(driver, {.time = 0.1}, body);
}

TEST(GalleryScreens, PagesOfThePianoBassAndGuitarRoles) {
    const Shot shots[] = {
        {"player-page-piano.png",
         {.role = player::PartRole::Keys},
         stage_area,
         ui::rgb(0x72E0BB),
         "right-hand keys glow green"},
        {"player-page-bass.png",
         {.role = player::PartRole::Bass},
         chords_pane,
         ui::rgb(0x9E321D),
         "the tablature's sounding box"},
        {"player-page-guitar.png",
         {.role = player::PartRole::Guitar},
         stage_area,
         ui::rgb(0xFFBB5C),
         "the guitar's lit frets"},
        {"sound-panel-standalone.png",
         {.role = player::PartRole::Bass, .voice_page = true},
         bottom_band,
         ui::rgb(0x7CF4BE),
         "the well's value and the VST3 line"},
        {"sound-panel-plugin.png",
         {.role = player::PartRole::Keys, .voice_page = true, .plugin_mode = true, .programs = 5},
         bottom_band,
         ui::rgb(0x7CF4BE),
         "the display's program name"},
    };
    for (const Shot& shot : shots) {
        std::string error;
        const ui::Image image = capture(shot.options, error);
        if (!error.empty()) GTEST_SKIP() << error;
        ASSERT_EQ(image.width, 1080);
        EXPECT_TRUE(ui::write_png(ui::test_output_folder() / shot.file, image)) << shot.file;
        EXPECT_GT(colours_in(image, stage_area), 200u) << shot.file << ": the stage is drawn";
        EXPECT_TRUE(shows_colour(image, shot.probe, shot.colour, 12)) << shot.file << ": " << shot.meaning;
    }
}

}  // namespace
}  // namespace tarvel::player_kit::gallery
