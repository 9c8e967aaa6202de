// The kit's interactive pieces in a real window: our SDL window's hit test answering each zone with no
// window manager, and screenshots of an open menu with its submenu, the window chrome and the status
// bar, saved as PNG files and checked for sizes, regions, text and token colours.
#include <gtest/gtest.h>

#include <SDL.h>

#include "olvan-kit/chrome/detail/native_drag.hpp"
#include "olvan-kit/chrome/window_chrome.hpp"
#include "olvan-kit/components/status_bar/status_bar.hpp"
#include "olvan-kit/fonts/kit_fonts.hpp"
#include "olvan-kit/memory/kit_memory.hpp"
#include "olvan-kit/menu/behavior_bar.hpp"
#include "olvan-kit/menu/behavior_menu.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "test-support/ui_screenshot/screenshot_window.hpp"
#include "ui-toolkit/sdl_input.hpp"

namespace tarvel::olvan {
namespace {

using ui::InputEvent;
using ui::WidgetId;

// Truncates the coordinates to a whole pixel and looks it up row by row. Nothing checks the range,
// so callers must pass a point inside the image.
ui::Color32 pixel(const ui::Image& image, float x, float y) {
    return image.pixels[static_cast<std::size_t>(y) * image.width + static_cast<std::size_t>(x)];
}

// Compares each colour channel on its own and ignores alpha; the small default tolerance absorbs
// rounding in blending and read-back.
bool near(ui::Color32 a, ui::Color32 b, int tolerance = 2) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

// Pixels in a rectangle that differ clearly from its background: drawn text.
int ink_in(const ui::Image& image, ui::Rect r, ui::Color32 background) {
    int ink = 0;
    // Samples once per point, which equals once per pixel because the capture is as large as the
    // display size. The wide tolerance of 40 leaves out faint antialiased edges, so an empty area
    // counts close to zero.
    for (float y = r.min.y; y < r.max.y; ++y)
        for (float x = r.min.x; x < r.max.x; ++x) ink += !near(pixel(image, x, y), background, 40);
    return ink;
}

TEST(ChromeScreens, OurWindowsHitTestAnswersEveryZone) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no display";
    SDL_Window* window = SDL_CreateWindow("hit test", 0, 0, 800, 600, SDL_WINDOW_HIDDEN | SDL_WINDOW_BORDERLESS);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(install_window_hit_test(window)) << SDL_GetError();
    // The zones overlap on purpose: the buttons lie inside the caption, and the caption touches
    // the top, left and right window edges, so the cases below also fix which zone wins.
    update_window_hit_areas({.content = {{0, 0}, {800, 600}},
                             .caption = ui::Rect{{0, 0}, {800, 36}},
                             .buttons = ui::Rect{{730, 4}, {790, 32}}});
    struct Case {
        ui::Vec2 p;
        SDL_HitTestResult result;
    };
    const Case cases[] = {
        {{4, 4}, SDL_HITTEST_RESIZE_TOPLEFT},
        {{400, 3}, SDL_HITTEST_RESIZE_TOP},
        {{796, 8}, SDL_HITTEST_RESIZE_TOPRIGHT},
        {{797, 300}, SDL_HITTEST_RESIZE_RIGHT},
        {{795, 595}, SDL_HITTEST_RESIZE_BOTTOMRIGHT},
        {{400, 597}, SDL_HITTEST_RESIZE_BOTTOM},
        {{5, 590}, SDL_HITTEST_RESIZE_BOTTOMLEFT},
        {{2, 300}, SDL_HITTEST_RESIZE_LEFT},
        {{300, 20}, SDL_HITTEST_DRAGGABLE},
        {{760, 20}, SDL_HITTEST_NORMAL},
        {{400, 300}, SDL_HITTEST_NORMAL},
    };
    // Resize edges win over the caption, as (400, 3) lies in both and must resize. The buttons win
    // over the caption too: (760, 20) must answer normal, or pressing a button would drag the
    // window.
    for (const Case& c : cases) EXPECT_EQ(window_hit_test(window, c.p), c.result) << c.p.x << "," << c.p.y;
    SDL_Window* other = SDL_CreateWindow("other", 0, 0, 100, 100, SDL_WINDOW_HIDDEN);
    // The same point is the top-left resize corner in the first window, so a normal answer here
    // shows that the areas are tied to the window they were installed for.
    EXPECT_EQ(window_hit_test(other, {4, 4}), SDL_HITTEST_NORMAL) << "another window is never acted on";
    SDL_DestroyWindow(other);
    // Every toolkit cursor becomes an SDL cursor, grab and grabbing drawn by us.
    for (int c = 0; c <= static_cast<int>(ui::CursorIcon::not_allowed); ++c) {
        ui::apply_sdl_cursor(static_cast<ui::CursorIcon>(c));
        EXPECT_NE(SDL_GetCursor(), nullptr) << c;
    }
    ui::apply_sdl_cursor(ui::CursorIcon::grab);
    SDL_Cursor* grab = SDL_GetCursor();
    ui::apply_sdl_cursor(ui::CursorIcon::grabbing);
    // Different pointers show that the two icons do not share one cursor object.
    EXPECT_NE(SDL_GetCursor(), grab);
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

// Drives the File menu and its submenu open with the keyboard, captures one frame, and then probes
// pixels at places taken from the layout of that frame.
TEST(ChromeScreens, MenuWithSubmenuChromeAndStatusBar) {
    ui::Context context;
    install_kit_fonts(context);
    ThemeTokens tokens = dark_theme_tokens();
    install_theme(tokens, context, true);
    auto opened = ui::ScreenshotWindow::open(context, 800, 420);
    if (!opened) GTEST_SKIP() << "no display";
    auto& window = *opened;
    ui::FrameDriver driver(context);
    WidgetId bar = ui::widget_id("bar");
    // The frame body writes these rectangles on every run, and the pixel checks read them after
    // the capture.
    ui::Rect file_title, recent_row;
    ui::Rect buttons;
    double time = 0.0;
    // The same body serves the scripted frames and the capture, so the picture shows the state the
    // key presses led to. The menu button has to sit between the begin and end calls of its bar,
    // which share one id.
    auto body = [&](ui::Region& root) {
        root.painter().rect(root.rect(), 0, tokens.canvas, {});
        begin_menu_bar(root, bar);
        file_title = {{8, 4}, {8 + menu_title_width(root, "File"), 28}};
        menu_button(root, file_title, "File", bar, true, [&](ui::Region& m) {
            draw_menu_row(m, new_menu_entry("New"));
            MenuEntry open = new_menu_entry("Open");
            open.shortcut = Shortcut{{.ctrl = true}, ui::Key::o};
            draw_menu_row(m, open);
            recent_row = submenu_button(m, new_menu_entry("Recent"), [&](ui::Region& s) {
                             draw_menu_row(s, new_menu_entry("Groove one"));
                             draw_menu_row(s, new_menu_entry("Groove two"));
                         }).response.rect;
            MenuEntry quit = new_menu_entry("Quit");
            quit.destructive = true;
            draw_menu_row(m, quit);
        });
        end_menu_bar(root, bar);
        ui::Region title = root.child({{720, 4}, {790, 30}}, "title");
        window_controls(title, chrome_colors_from_style(context), false, true, window_control_labels(Language::en));
        // Must come after the window controls are drawn, since the result is dereferenced without
        // a check.
        buttons = *current_window_controls_rect(context);
        show_themed_bar(root, {.message = "Saved the groove", .kind = StatusKind::success, .summary = "106 BPM · 4/4"});
    };
    auto frame = [&](std::vector<InputEvent> events) {
        // Time moves on only after the run, so the first frame is at 0 and the capture later gets
        // a time no earlier frame has used.
        driver.run({.display_size = {800, 420}, .time = time, .events = std::move(events)}, body);
        time += 1.0 / 60.0;
    };
    frame({});
    // The id is built from the root's id and the button's label, so changing the label "File" in
    // the body means changing it here and in the popup checks too.
    context.interaction().request_focus(ui::widget_id("root").with("File"));
    frame({});
    // Down opens the File menu, two more presses bring the selection to Recent, its third row, and
    // Right opens the submenu. Each key goes down and up within one frame, and an empty frame
    // follows so that the next key meets the updated menu.
    for (ui::Key k : {ui::Key::arrow_down, ui::Key::arrow_down, ui::Key::arrow_down, ui::Key::arrow_right}) {
        frame({InputEvent::key_event(k, true), InputEvent::key_event(k, false)});
        frame({});
    }
    frame({});
    ASSERT_TRUE(context.interaction().popup_open(menu_popup_id(ui::widget_id("root").with("File"))));
    // Popup ids nest: the submenu's id is derived from the popup id of its parent menu and the
    // row's label.
    ASSERT_TRUE(context.interaction().popup_open(
        menu_popup_id(menu_popup_id(ui::widget_id("root").with("File")).with("Recent"))));
    ui::Image shot = window->capture(driver, {.display_size = {800, 420}, .time = time}, body);
    EXPECT_TRUE(ui::write_png(ui::test_output_folder() / "menu-chrome-status.png", shot));
    ASSERT_EQ(shot.width, 800);
    ASSERT_EQ(shot.height, 420);

    // The menu: its rows are 232 wide from below the title, and they carry text.
    ui::Color32 popup_fill = pixel(shot, file_title.min.x + 200, file_title.max.y + 20);
    EXPECT_FALSE(near(popup_fill, tokens.canvas, 1)) << "the popup covers the canvas";
    // The background is sampled in the same row, to the right of the text, so a highlighted row is
    // compared with its own fill and not with the menu's.
    EXPECT_GT(
        ink_in(shot, {{recent_row.min.x + 28, recent_row.min.y + 4}, {recent_row.min.x + 120, recent_row.max.y - 4}},
               pixel(shot, recent_row.max.x - 40, recent_row.min.y + 4)),
        20);
    EXPECT_FLOAT_EQ(recent_row.width(), 232.0f);
    // The submenu opens to the right of its row and shows its first row's text.
    ui::Vec2 sub{recent_row.max.x + 40, recent_row.center().y};
    // The probe lies 190 points right of the row, where canvas would show if the submenu had
    // opened elsewhere.
    EXPECT_FALSE(near(pixel(shot, sub.x + 150, sub.y), tokens.canvas, 1));
    EXPECT_GT(ink_in(shot, {{recent_row.max.x + 36, recent_row.min.y + 8}, {recent_row.max.x + 140, recent_row.max.y}},
                     pixel(shot, recent_row.max.x + 200, recent_row.min.y + 10)),
              20);

    // The window buttons: their colours at their centres.
    float cy = buttons.center().y;
    // The centres lie 21 points apart, counted from the left edge of the title region at 720:
    // 726.5, 747.5 and 768.5.
    EXPECT_TRUE(near(pixel(shot, 720 + 6.5f, cy), ui::rgb(0xFEBC2E)));
    EXPECT_TRUE(near(pixel(shot, 720 + 27.5f, cy), ui::rgb(0x28C840)));
    EXPECT_TRUE(near(pixel(shot, 720 + 48.5f, cy), ui::rgb(0xFF5F57)));

    // The status bar: the surface colour, the border line on top, the message's text.
    EXPECT_TRUE(near(pixel(shot, 400, 420 - 3), tokens.surface));
    // The 1-point line lies across a pixel boundary, so it shows as two half-strength rows.
    ui::Color32 line = pixel(shot, 400, 420 - 29), above = pixel(shot, 400, 420 - 40);
    EXPECT_FALSE(near(line, above, 1)) << "the border line is drawn";
    // Blending keeps the line from matching the border token exactly, so the check only asks that
    // its green is at least as close to the token as the background above it.
    EXPECT_LE(std::abs(line.g - tokens.border.g), std::abs(above.g - tokens.border.g));
    EXPECT_GT(ink_in(shot, {{620, 420 - 22}, {786, 420 - 6}}, tokens.surface), 20) << "the summary";
    // The message is looked for from x = 40 to 154, left of the area searched for the summary.
    EXPECT_GT(ink_in(shot, {{14 + 26, 420 - 22}, {14 + 140, 420 - 6}}, tokens.surface), 20);
}

}  // namespace
}  // namespace tarvel::olvan
