// One kit frame on the CPU (NewFrame to Render, no GL) with the bar's File menu and a submenu open,
// the status bar, a split pane, the window chrome, a busy progress bar and every studio control and
// indicator once, on a 1080 × 694 page at 1× and 2× pixels per point; and the cold generation of
// every cap material and panel grain.
#include <benchmark/benchmark.h>

#include <cmath>

#include "olvan-kit/chrome/window_chrome.hpp"
#include "olvan-kit/components/split_pane/widget.hpp"
#include "olvan-kit/components/status_bar/status_bar.hpp"
#include "olvan-kit/fonts/kit_fonts.hpp"
#include "olvan-kit/menu/behavior_bar.hpp"
#include "olvan-kit/menu/behavior_menu.hpp"
#include "olvan-kit/progress/progress_bar.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/indicators/indicators.hpp"
#include "ui-toolkit/frame.hpp"

namespace {

using namespace tarvel;
using olvan::Color32;

// Paints each studio control and indicator at a fixed offset from the region's corner, with
// constant values, so the drawing work stays the same from frame to frame. The calls go straight
// to the painter and return nothing to the page, so no control here reacts to input. The offsets
// reach about 480 points across and 350 down; the right pane of the split has to be at least that
// large to show them all.
void studio_page(ui::Context& context, ui::Region& region) {
    ui::Painter p = region.painter();
    ui::Rect r = region.rect();
    olvan::paint_hardware_panel(context, p, r, ui::rgb(0x3A3F45), 1);
    const Color32 ink = ui::rgb(0xE8E2D0), light = ui::rgb(0xFFB020), green = ui::rgb(0x33FF66);
    float x = r.min.x + 40, y = r.min.y + 50;
    olvan::paint_knob(context, p, {x, y}, 20, false, 3);
    olvan::paint_dial(context, p, {{x + 40, y - 30}, {x + 100, y + 30}}, 40, 0.4f, 6, ink, light, true);
    olvan::paint_fader(p, {{x + 120, y - 40}, {x + 170, y + 140}}, 150, 0.6f, true, ink, ui::rgb(0xFF3020), light);
    olvan::paint_toggle_lever(p, {x + 200, y}, true, false);
    olvan::paint_led(p, {x + 240, y}, 5, green, true);
    olvan::paint_lamp_bar(p, {{x + 260, y - 5}, {x + 320, y + 5}}, light, true);
    olvan::paint_vu_meter(p, {{x, y + 160}, {x + 200, y + 300}}, 0.5f, true);
    olvan::paint_display_screen(p, {{x + 220, y + 160}, {x + 420, y + 220}}, green);
    olvan::paint_recessed_well(p, {{x + 220, y + 240}, {x + 420, y + 300}}, ui::rgb(0x15181B));
    olvan::paint_screw(p, {x + 440, y}, 0.3f);
    // Draws the digits 0 to 3 as characters, 22 points apart, starting at x + 240.
    for (int i = 0; i < 4; ++i) olvan::paint_seven_segment(p, {x + 240 + i * 22.0f, y + 60}, 9, '0' + i, green);
    olvan::paint_fitted_label(p, {{x + 330, y - 10}, {x + 420, y + 10}}, "Kick drum level",
                              {13, ui::FontFamily::proportional()}, ink);
    // The focus state is made up here, because no widget on this page holds the focus and the
    // marker is to be painted all the same.
    olvan::paint_focus_marker(p, {{x + 330, y + 20}, {x + 420, y + 40}}, {.has_focus = true}, light);
}

// Drives the keyboard until File and its submenu are open, checks that they are, and only then
// times frames without input. The setup frames run outside the measured loop, so font and texture
// work done on first use stays out of the figures.
void BM_KitFrame(benchmark::State& state) {
    float ppp = static_cast<float>(state.range(0));
    ui::Context context;
    olvan::install_kit_fonts(context);
    olvan::install_theme(olvan::dark_theme_tokens(), context, true);
    ui::FrameDriver driver(context);
    ui::WidgetId bar = ui::widget_id("bar");
    // Kept outside the body so that the same variable is handed to the pane in each frame. It
    // starts as NaN, which is no width at all, beside the default size of 220 given in the pane's
    // options.
    float split = NAN;
    auto body = [&](ui::Region& root) {
        // The titles have to be drawn between this call and end_menu_bar, with the same bar id in
        // all of them.
        olvan::begin_menu_bar(root, bar);
        float x = 8;
        for (const char* title : {"File", "Edit", "Help"}) {
            // Each title is as wide as its own text needs, and x moves on by that width, so the
            // titles sit side by side without gaps from x = 8.
            float w = olvan::menu_title_width(root, title);
            // The title text also serves as the button's id: the focus request and the popup check
            // below build their ids from "File" under "root". The same rows are given to all three
            // titles, but only File is opened.
            olvan::menu_button(root, {{x, 4}, {x + w, 28}}, title, bar, true, [&](ui::Region& m) {
                olvan::draw_menu_row(m, olvan::new_menu_entry("New"));
                olvan::draw_menu_row(m, olvan::new_menu_entry("Open"));
                olvan::submenu_button(m, olvan::new_menu_entry("Recent"), [&](ui::Region& s) {
                    olvan::draw_menu_row(s, olvan::new_menu_entry("Groove one"));
                    olvan::draw_menu_row(s, olvan::new_menu_entry("Groove two"));
                });
                olvan::draw_menu_row(m, olvan::new_menu_entry("Quit"));
            });
            x += w;
        }
        olvan::end_menu_bar(root, bar);
        ui::Region title = root.child({{1000, 4}, {1070, 30}}, "title");
        olvan::window_controls(title, olvan::chrome_colors_from_style(context), false, true,
                               olvan::window_control_labels(olvan::Language::en));
        olvan::window_resize_edges(context, nullptr);
        // Leaves the top 36 points to the menu bar and the window controls, and the last 29 of the
        // 694 to the status bar.
        ui::Region middle = root.child({{0, 36}, {1080, 665}}, "middle");
        olvan::show_split_pane(
            middle, {.side = olvan::SplitSide::left, .default_size = 220}, split,
            [&](ui::Region& left) { olvan::progress_bar({.label = std::string("Loading"), .busy = true}, left); },
            [&](ui::Region& right) { studio_page(context, right); });
        olvan::show_themed_bar(root, {.message = "Ready", .kind = olvan::StatusKind::info, .summary = "106 BPM · 4/4"});
    };
    double time = 0;
    // Runs one frame with the given events, then moves the clock on by a sixtieth of a second, so
    // the first frame runs at time 0 and no two frames share a time.
    auto frame = [&](std::vector<ui::InputEvent> events) {
        driver.run({.display_size = {1080, 694}, .pixels_per_point = ppp, .time = time, .events = std::move(events)},
                   body);
        time += 1.0 / 60.0;
    };
    // One frame is drawn before the focus is requested, so the File title has already been shown
    // once.
    frame({});
    context.interaction().request_focus(ui::widget_id("root").with("File"));
    frame({});
    // The keys lead from the File title down past New and Open to Recent, and the right arrow then
    // enters its submenu. Adding or moving a row above Recent changes how many down arrows are
    // needed.
    for (ui::Key k : {ui::Key::arrow_down, ui::Key::arrow_down, ui::Key::arrow_down, ui::Key::arrow_right}) {
        // Press and release arrive in one frame. The empty frame after it lets the page draw the
        // result, such as a newly opened popup, before the next key comes.
        frame({ui::InputEvent::key_event(k, true), ui::InputEvent::key_event(k, false)});
        frame({});
    }
    // The submenu's id is nested: the popup of File, then "Recent" within it, then the popup of
    // that. Without this check, a changed id or key path would quietly measure a page with closed
    // menus and report too low a cost.
    if (!context.interaction().popup_open(
            olvan::menu_popup_id(olvan::menu_popup_id(ui::widget_id("root").with("File")).with("Recent")))) {
        state.SkipWithError("the submenu did not open");
        return;
    }
    // No events are sent, so nothing closes the menus, while the advancing clock keeps the busy
    // bar moving.
    for (auto _ : state) frame({});
}
BENCHMARK(BM_KitFrame)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

// One iteration renders the whole set, so the reported time is the sum over all materials and
// surfaces, not the cost of one. No context is passed in that could hold an earlier result.
void BM_ColdMaterials(benchmark::State& state) {
    for (auto _ : state) {
        for (int kind = 0; kind < olvan::rack_material_count; ++kind)
            benchmark::DoNotOptimize(olvan::render_rack_material(static_cast<olvan::RackMaterial>(kind)));
        for (int kind = 0; kind < olvan::panel_surface_count; ++kind)
            benchmark::DoNotOptimize(olvan::render_panel_surface(static_cast<olvan::PanelSurface>(kind)));
    }
}
BENCHMARK(BM_ColdMaterials)->Unit(benchmark::kMillisecond);

}  // namespace
