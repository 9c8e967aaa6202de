// The drum page in a real window (SDL2 + OpenGL on llvmpipe under xvfb-run): pictures saved for a
// person, and what can be read from the pixels checked.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>

#include <fmt/format.h>

#include "olvan-kit/i18n/language.hpp"
#include "player-kit/panel/frame/instrument_frame.hpp"
#include "player-kit/stage/drum_page/drum_page.hpp"
#include "player-kit/surface/player_surface.hpp"
#include "plugin-kit/editor/editor_pass.hpp"
#include "raster-kit/imgui/draw_data.hpp"
#include "raster-kit/renderer/renderer.hpp"
#include "raster-kit/surface/surface_view.hpp"
#include "test-support/panel_script/player_views.hpp"
#include "test-support/ui_screenshot/screenshot_window.hpp"

namespace tarvel::player_kit {
namespace {

// The rectangles further down are pixel positions in a page laid out for exactly this size, so a
// change to either number means measuring them again.
constexpr int width = 1080, height = 694;

// What one picture varies. The defaults give the dark, stopped English page with the chart text
// that the chart test expects to show as clean, so a test names only what differs. Designated
// initialisers have to follow this field order.
struct Shot {
    bool dark = true;
    bool playing = false;
    bool mixer = false;
    bool plugin = false;
    std::string chart_text = "G | D/F# | Em C | D";
    olvan::Language language = olvan::Language::en;
};

struct Rgb {
    double r = 0, g = 0, b = 0;
};

// The area is half-open with its bounds cut to whole pixels, and it must lie inside the image
// because no index is checked. It must also hold at least one pixel, since the sums are divided by
// n; the first column margin gives 6 × 40 = 240.
Rgb average(const ui::Image& image, ui::Rect area) {
    Rgb sum;
    int n = 0;
    for (int y = static_cast<int>(area.min.y); y < static_cast<int>(area.max.y); ++y) {
        for (int x = static_cast<int>(area.min.x); x < static_cast<int>(area.max.x); ++x) {
            ui::Color32 c = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            sum.r += c.r, sum.g += c.g, sum.b += c.b;
            ++n;
        }
    }
    return {sum.r / n, sum.g / n, sum.b / n};
}

// Each channel has to be within the tolerance on its own. For amber 0xFFB44B and a tolerance of
// 40, a pixel counts when red is 215 to 255, green 140 to 220 and blue 35 to 115.
int count_near(const ui::Image& image, ui::Rect area, ui::Color32 colour, int tolerance) {
    int n = 0;
    for (int y = static_cast<int>(area.min.y); y < static_cast<int>(area.max.y); ++y) {
        for (int x = static_cast<int>(area.min.x); x < static_cast<int>(area.max.x); ++x) {
            ui::Color32 c = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            n += std::abs(c.r - colour.r) <= tolerance && std::abs(c.g - colour.g) <= tolerance &&
                 std::abs(c.b - colour.b) <= tolerance;
        }
    }
    return n;
}

// One step in one channel is enough to count, so the callers set the sensitivity through their
// thresholds. The width of a indexes both images, which therefore must be of equal size.
int count_different(const ui::Image& a, const ui::Image& b, ui::Rect area) {
    int n = 0;
    for (int y = static_cast<int>(area.min.y); y < static_cast<int>(area.max.y); ++y) {
        for (int x = static_cast<int>(area.min.x); x < static_cast<int>(area.max.x); ++x) {
            std::size_t i = static_cast<std::size_t>(y) * a.width + x;
            n += !(a.pixels[i] == b.pixels[i]);
        }
    }
    return n;
}

// Rows from the first to the last holding a light pixel (the cream captions on the panel).
int ink_height(const ui::Image& image, ui::Rect area) {
    // Both stay -1 until a light row turns up; top is then set once while bottom follows each
    // later light row. Dark rows between two light ones are included in the height.
    int top = -1, bottom = -1;
    for (int y = static_cast<int>(area.min.y); y < static_cast<int>(area.max.y); ++y) {
        for (int x = static_cast<int>(area.min.x); x < static_cast<int>(area.max.x); ++x) {
            ui::Color32 c = image.pixels[static_cast<std::size_t>(y) * image.width + x];
            // The three channels together must exceed 450, a mean above 150. One such pixel
            // settles the row, hence the break.
            if (c.r + c.g + c.b > 3 * 150) {
                if (top < 0) top = y;
                bottom = y;
                break;
            }
        }
    }
    // Light rows 70 to 79 give 10; an area without a light pixel gives 0.
    return top < 0 ? 0 : bottom - top + 1;
}

// The WCAG relative luminance: each sRGB channel is made linear first, then weighted. The weights
// add up to 1, so black gives 0 and white gives 1.
double luminance(Rgb c) {
    auto linear = [](double v) {
        v /= 255.0;
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

// A capture leaves its view, settings and drawing function in the members, and software_frame
// replays exactly those, so it needs a capture before it. GoogleTest builds a new fixture for each
// test, so toolkit memory and the clock do not carry over from one test to the next.
class DrumPageScreens : public ::testing::Test {
protected:
    void SetUp() override {
        install_player_fonts_and_theme(context_);
        auto window = ui::ScreenshotWindow::open(context_, width, height);
        // The skip returns from SetUp and the test body is then not run, so the bodies use window_
        // without checking it.
        if (!window) GTEST_SKIP() << window.error();
        window_ = std::move(*window);
    }

    // The frame the last capture drew, once more through the toolkit and then the software renderer
    // the plug-in editor draws with (nothing moves between the two: no pointer, same time).
    std::vector<raster::Pixel> software_frame() {
        ImDrawData* data = driver_.run({.time = time_, .pointer = {-1, -1}}, last_body_);
        vst::TextureMirror textures;
        raster::TextureUpdates updates = textures.updates(context_.textures());
        std::vector<raster::Pixel> pixels(std::size_t{width} * height, 0);
        raster::RasterRenderer renderer = raster::create_raster_renderer(false);
        raster::render_primitives(renderer, raster::make_surface_view(pixels.data(), pixels.size(), width, height),
                                  raster::primitives_from_draw_data(*data, textures.atlas()), updates, 1.0f);
        return pixels;
    }

    ui::Image capture(const Shot& shot, std::string_view name) {
        apply_player_theme(context_, shot.dark);
        olvan::set_language(context_, shot.language);
        PlayerView view = testing::drum_view(shot.language);
        view.dark_mode = shot.dark;
        view.score = testing::opening_take();
        view.playing = shot.playing;
        // The cast comes before the division so that a loop ending on a fraction of a beat keeps
        // it.
        double loop = static_cast<double>(view.score->length_ticks) / view.score->ticks_per_beat;
        // Adding two whole loops puts the position past the end of the take. With a loop of 16
        // beats it would be 8.6 + 32 = 40.6.
        view.position_beats = shot.playing ? 8.6 + 2 * loop : 0.0;  // bar 3 of the third loop
        view.meter = shot.playing ? 0.5f : 0.0f;
        view.plugin_mode = shot.plugin;
        view.status_key = "idle";
        WorkingSettings working = testing::drum_settings();
        working.chart_text = shot.chart_text;
        // The choice of page lives in toolkit memory and not in the view. It is written for each
        // capture, false included, so a mixer picture does not leave the mixer open for the next
        // one.
        context_.memory().insert_temp(voice_page_id(context_, view.role), shot.mixer);
        view_ = view;
        working_ = working;
        // The function reads the members and not the locals above, because software_frame calls it
        // after this call has returned.
        last_body_ = [this](ui::Region& root) { (void)show_instrument_scroll(root, view_, working_, panels_); };
        ui::Image image;
        // Only the last of the four images is kept. The pointer at -1, -1 lies outside the window,
        // so nothing is drawn as hovered.
        for (int frame = 0; frame < 4; ++frame) {  // fonts, textures and the theme settle
            time_ += 1.0 / 60.0;
            image = window_->capture(driver_, {.time = time_, .pointer = {-1, -1}}, last_body_);
        }
        // The name is the only part of the path that varies, so two captures sharing a name
        // overwrite each other's picture.
        ui::write_png(ui::test_output_folder() / fmt::format("drum-page-{}.png", name), image);
        return image;
    }

    // Members are built in this order and driver_ takes a reference to context_, so context_ has
    // to stand first. It is also destroyed last, after the window and the driver.
    ui::Context context_;
    ui::FrameDriver driver_{context_};
    std::unique_ptr<ui::ScreenshotWindow> window_;
    double time_ = 1.0;
    PlayerView view_;
    WorkingSettings working_;
    PerformancePanels panels_ = drum_page_panels();
    std::function<void(ui::Region&)> last_body_;
};

// Where the page puts things at 1080 × 694.
constexpr ui::Rect first_column_margin{{16, 380}, {22, 420}};
constexpr ui::Rect stage{{26, 111}, {1054, 321}};
constexpr ui::Rect chart_field{{124, 554}, {820, 578}};
// Worked out from the page's proportions: xs is about 371.4 and k about 686.6, so the slot runs
// from x = 672 to x = 803.
const ui::Rect tempo_slot = [] {
    float xs = 14 + 0.335f * 1052 + 5, k = 1066 - 8 - xs;
    return ui::Rect{{xs + 0.438f * k, 20}, {xs + 0.628f * k, 80}};
}();
// The same xs and k as for the tempo slot, with other fractions: x runs from about 816 to 953.
const ui::Rect indicators_slot = [] {
    float xs = 14 + 0.335f * 1052 + 5, k = 1066 - 8 - xs;
    return ui::Rect{{xs + 0.648f * k, 18}, {xs + 0.847f * k, 84}};
}();

TEST_F(DrumPageScreens, DarkPageStoppedAndPlaying) {
    ui::Image stopped = capture({}, "dark-stopped");
    ui::Image playing = capture({.playing = true}, "dark-playing");
    Rgb panel = average(stopped, first_column_margin);
    EXPECT_NEAR(panel.r, 0x71, 14) << "the drums' panel colour under the first column";
    EXPECT_NEAR(panel.g, 0x35, 14);
    EXPECT_NEAR(panel.b, 0x27, 14);
    // The WCAG contrast ratio, where 4.5 is the AA minimum for normal text. A panel of exactly
    // 0x713527 has a luminance near 0.062 and the cream one near 0.80, which gives about 7.6.
    double contrast = (luminance({0xF4, 0xE6, 0xC7}) + 0.05) / (luminance(panel) + 0.05);
    EXPECT_GE(contrast, 4.5) << "cream labels on the panel";
    EXPECT_GT(count_near(stopped, tempo_slot, ui::rgb(0xFFB44B), 40), 60) << "lit amber digits in the tempo well";
    EXPECT_GT(count_different(stopped, playing, stage), 500) << "the kit glows and the pulse screens step";
    EXPECT_GT(count_different(stopped, playing, indicators_slot), 20) << "the ring shows the current step";
}

TEST_F(DrumPageScreens, LightPageAndTheMixer) {
    ui::Image light = capture({.dark = false, .playing = true}, "light-playing");
    ui::Image mixer = capture({.mixer = true}, "dark-mixer");
    // Measured against the same 0x71 as on the dark page, with the same tolerance of 14.
    Rgb panel = average(light, first_column_margin);
    EXPECT_NEAR(panel.r, 0x71, 14) << "the role's panel colour does not follow the theme";
    EXPECT_GT(count_near(mixer, {{30, 336}, {1050, 362}}, ui::rgb(0xE0D3AD), 20), 1000) << "six name buttons";
}

TEST_F(DrumPageScreens, ThePlugInShowsTheStatusStrip) {
    ui::Image plugin = capture({.playing = true, .plugin = true}, "plugin-playing");
    // Only the plugin flag differs between the two captures, so changed pixels in the strip come
    // from that mode.
    ui::Image standalone = capture({.playing = true}, "standalone-playing");
    ui::Rect strip{{14, 667}, {1066, 693}};
    // The area holds 1052 × 26 = 27352 pixels, so a little over 7 % of them must change.
    EXPECT_GT(count_different(plugin, standalone, strip), 2000) << "the strip takes the bottom 26 points";
    EXPECT_GT(count_near(plugin, {{24, 672}, {38, 688}}, ui::rgb(0x7CF4BE), 40), 10) << "a green lamp when all is well";
}

TEST_F(DrumPageScreens, EditedChartIsOrangeACleanOneGreen) {
    ui::Image clean = capture({}, "chart-clean");
    ui::Image edited = capture({.chart_text = "G | D/F# | Em C | D | Am"}, "chart-edited");
    int clean_green = count_near(clean, chart_field, ui::rgb(0x7CF4BE), 50);
    int edited_orange = count_near(edited, chart_field, ui::rgb(0xFFB44B), 50);
    EXPECT_GT(clean_green, 50);
    EXPECT_GT(edited_orange, 50);
    // Each picture may hold the other state's colour only in traces: with 600 green pixels on the
    // clean chart, at most 59 may be near orange. This catches a field that shows both colours at
    // once.
    EXPECT_LT(count_near(clean, chart_field, ui::rgb(0xFFB44B), 50), clean_green / 10);
    EXPECT_LT(count_near(edited, chart_field, ui::rgb(0x7CF4BE), 50), edited_orange / 10);
}

// The page in every language, saved for a reader of that language; each differs from the English
// page where its words are, and the same frame otherwise. The take knob's caption, drawn in the
// interface face (its CJK fallback for Chinese, Japanese and Korean), stands as tall as English.
TEST_F(DrumPageScreens, ThePageInEveryLanguage) {
    ui::Image english = capture({}, "lang-en");
    const ui::Rect bottom_band{{20, 330}, {1060, 530}};
    const ui::Rect take_caption{{470, 64}, {590, 88}};
    // The English height is the yardstick for the other languages, so it is measured once, before
    // the loop.
    const int english_ink = ink_height(english, take_caption);
    for (olvan::Language language :
         {olvan::Language::zh_cn, olvan::Language::zh_hant, olvan::Language::ja, olvan::Language::ko,
          olvan::Language::de, olvan::Language::fr, olvan::Language::es, olvan::Language::pt, olvan::Language::ru}) {
        const std::string tag(olvan::language_tag(language));
        ui::Image page = capture({.language = language}, "lang-" + tag);
        EXPECT_GT(count_different(english, page, bottom_band), 500) << tag << ": the panel labels change";
        // The stage covers 1028 × 210 = 215880 pixels, so under 1 % of it may differ.
        EXPECT_LT(count_different(english, page, stage), 2000) << tag << ": the stage stays the same drawing";
        const int ink = ink_height(page, take_caption);
        std::printf("take caption ink: %s %d px, en %d px\n", tag.c_str(), ink, english_ink);
        EXPECT_GE(ink, english_ink) << tag << ": the caption no shorter than the English capitals";
        // An English height of 9 rows would allow 9 to 13 here.
        EXPECT_LE(ink, english_ink + 4) << tag << ": nor taller than Latin letters with their descenders";
    }
}

// The plug-in editor's look before the plug-in exists: the same draw data through the software
// renderer and through ImGui's OpenGL back end on llvmpipe. They agree within 2 except where a
// gradient runs into a transparent stop (the paper's sheen, the stage's backdrop): the GL back end
// interpolates straight-alpha vertex colours, the software renderer premultiplied ones, so those
// slopes differ by a few units. Most of the frame agrees within 2 and nearly all of it within 16; a
// lost texture or a misplaced layer falls far below both.
TEST_F(DrumPageScreens, TheSoftwareRendererDrawsThePageAsOpenGlDoes) {
    ui::Image gl = capture({.playing = true}, "gl-reference");
    // This has to come straight after the capture, because it draws the body and the time that the
    // capture left behind.
    std::vector<raster::Pixel> ours = software_frame();
    ui::Image software{width, height, {}};
    std::size_t close = 0, near = 0, flat = 0, flat_close = 0;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::size_t i = static_cast<std::size_t>(y) * width + x;
            raster::Pixel p = ours[i];
            ui::Color32 c{static_cast<std::uint8_t>(raster::channel(p, 0)),
                          static_cast<std::uint8_t>(raster::channel(p, 1)),
                          static_cast<std::uint8_t>(raster::channel(p, 2)), 255};
            software.pixels.push_back(c);
            ui::Color32 r = gl.pixels[i];
            // The channel that differs most decides, so a pixel agrees only when all three
            // channels do.
            int worst = std::max({std::abs(c.r - r.r), std::abs(c.g - r.g), std::abs(c.b - r.b)});
            bool agrees = worst <= 2;
            // A pixel within 2 is within 16 as well, so near is never smaller than close.
            near += worst <= 16;
            close += agrees;
            // A pixel is flat when its eight neighbours in the OpenGL picture equal it. Pixels on
            // the border lack some neighbours and start as not flat, which also keeps the loops
            // below from indexing outside the image.
            bool uniform = x > 0 && y > 0 && x + 1 < width && y + 1 < height;
            for (int dy = -1; uniform && dy <= 1; ++dy) {
                for (int dx = -1; uniform && dx <= 1; ++dx) uniform = gl.pixels[i + dy * width + dx] == r;
            }
            flat += uniform;
            flat_close += uniform && agrees;
        }
    }
    ui::write_png(ui::test_output_folder() / "drum-page-software.png", software);
    double overall = 100.0 * static_cast<double>(close) / (width * height);
    // The flat share is only printed. It helps to tell a difference along edges and gradients from
    // one in plain areas; without flat pixels it reads 100 and avoids a division by zero.
    double flat_share = flat == 0 ? 100.0 : 100.0 * static_cast<double>(flat_close) / static_cast<double>(flat);
    double within_16 = 100.0 * static_cast<double>(near) / (width * height);
    std::printf("drum page: %.3f %% of pixels within 2 of llvmpipe (%.3f %% of flat pixels), %.3f %% within 16\n",
                overall, flat_share, within_16);
    // Of the 749520 pixels, at least 599616 must agree within 2, and 712044 within 16.
    EXPECT_GE(overall, 80.0);
    EXPECT_GE(within_16, 95.0);
}

}  // namespace
}  // namespace tarvel::player_kit
