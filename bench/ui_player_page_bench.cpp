// The player page's spine: generating each instrument finish texture (once per kind in a run), and
// one whole toolkit frame at 1080 × 694 (new frame to render, no GL) with the frame, the split,
// the logo, the style drawer, the page button and every panel still a seam.
#include <benchmark/benchmark.h>

#include "player-kit/panel/drawer/logo.hpp"
#include "player-kit/panel/drawer/style_menu.hpp"
#include "player-kit/panel/frame/instrument_frame.hpp"
#include "player-kit/panel/layout/performance_view.hpp"
#include "player-kit/stage/finish/finish_texture.hpp"
#include "player-kit/surface/player_surface.hpp"
#include "player-kit/text/player_catalog.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::player_kit {
namespace {

void BM_FinishTextureGeneration(benchmark::State& state) {
    const auto kind = static_cast<FinishKind>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(generate_finish_pixels(kind));
}
BENCHMARK(BM_FinishTextureGeneration)->DenseRange(0, 7)->Unit(benchmark::kMillisecond)->Iterations(1);

// Where the transport would draw its logo and the mood dial its drawer.
void logo_and_drawer(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                     ActionSlot& slot) {
    draw_logo(region, {rect.min, {rect.min.x + 230.0f, rect.max.y}}, view);
    show_style_button(region, {{rect.max.x - 220.0f, rect.min.y + 30.0f}, {rect.max.x - 20.0f, rect.min.y + 58.0f}},
                      view, working.settings, slot);
}

void BM_SpineFrame(benchmark::State& state) {
    ui::Context context;
    install_player_fonts_and_theme(context);
    ui::FrameDriver driver(context);
    PlayerView view;
    view.catalog = player_catalog(olvan::Language::en);
    view.accent = {255, 119, 103};
    view.display_name = "Tarvel";
    view.model_label = "TR\u201301";
    WorkingSettings working = new_working_settings(player::drum_part_profile);
    PerformancePanels panels;
    panels.transport = logo_and_drawer;
    auto body = [&](ui::Region& root) {
        ui::Region bar = root.child({{0, 0}, {1080, 28}}, "menu-bar");
        show_page_button(bar, view.role, view.catalog);
        ui::Region central = root.child({{0, 28}, {1080, 722}}, "central");
        benchmark::DoNotOptimize(show_instrument_scroll(central, view, working, panels));
    };
    const ui::FrameInput input{.display_size = {1080, 722}};
    driver.run(input, body);
    driver.run(input, body);
    for (auto _ : state) benchmark::DoNotOptimize(driver.run(input, body));
}
BENCHMARK(BM_SpineFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace tarvel::player_kit
