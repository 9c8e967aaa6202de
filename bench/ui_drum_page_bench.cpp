// The drum product's whole player UI pass, headless: one toolkit frame from NewFrame to Render at
// 1080 × 694 with every panel of the page, the opening take playing at bar 3, textures warm. A
// second case shows the mixer on the voice page. Counters: vertices and draw commands per frame;
// the first frame (fonts, textures and caches made) is measured apart.

#include <benchmark/benchmark.h>

#include <chrono>

#include "player-kit/panel/frame/instrument_frame.hpp"
#include "player-kit/stage/drum_page/drum_page.hpp"
#include "player-kit/surface/player_surface.hpp"
#include "test-support/panel_script/player_views.hpp"
#include "ui-toolkit/frame.hpp"

namespace {

using namespace tarvel;
using namespace tarvel::player_kit;

struct DrumPage {
    ui::Context context;
    ui::FrameDriver driver{context};
    PlayerView view = testing::drum_view();
    WorkingSettings working = testing::drum_settings();
    PerformancePanels panels = drum_page_panels();
    double time = 1.0;

    explicit DrumPage(bool mixer) {
        install_player_fonts_and_theme(context);
        view.score = testing::opening_take();
        view.playing = true;
        view.position_beats = 9.25;  // bar 3
        view.meter = 0.4f;
        if (mixer) context.memory().insert_temp(voice_page_id(context, view.role), true);
    }
    ui::DrawStatistics frame() {
        time += 1.0 / 60.0;
        view.position_beats += 106.0 / 60.0 / 60.0;
        ImDrawData* data = driver.run({.time = time, .pointer = {540, 200}}, [&](ui::Region& root) {
            benchmark::DoNotOptimize(show_instrument_scroll(root, view, working, panels));
        });
        return ui::draw_statistics(data);
    }
};

void drum_page_frame(benchmark::State& state, bool mixer) {
    DrumPage page(mixer);
    auto start = std::chrono::steady_clock::now();
    page.frame();
    double first_us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    for (int i = 0; i < 10; ++i) page.frame();  // textures and glyphs settle
    ui::DrawStatistics stats;
    for (auto _ : state) stats = page.frame();
    state.counters["vertices"] = stats.vertices;
    state.counters["draw_commands"] = stats.commands;
    state.counters["first_frame_us"] = first_us;
}

void BM_DrumPagePlaying(benchmark::State& state) { drum_page_frame(state, false); }
void BM_DrumPageMixer(benchmark::State& state) { drum_page_frame(state, true); }

BENCHMARK(BM_DrumPagePlaying)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_DrumPageMixer)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
