// The player UI pass of the pages the product never shows itself, headless from the start of the
// toolkit frame to its draw data at 1080 × 694: the piano, bass and guitar pages with their stage
// (the bass page's chords pane shows its tablature), and the plug-in's sound page with 500
// programs. Goal: at most 2 ms of CPU per frame, as for the drum page.
#include <benchmark/benchmark.h>

#include <optional>

#include "test-support/gallery/pages/gallery_page.hpp"
#include "ui-toolkit/frame.hpp"

namespace {

using namespace tarvel;
using player_kit::gallery::GalleryOptions;

// `click`, when given, is clicked before the measured frames (the sound page's display: its popup).
void run_page(benchmark::State& state, const GalleryOptions& options, std::optional<ui::Vec2> click = {}) {
    ui::Context context;
    player_kit::gallery::GalleryPage page = player_kit::gallery::gallery_page(options);
    player_kit::gallery::prepare_gallery_context(context, page);
    ui::FrameDriver driver(context);
    auto body = [&](ui::Region& root) { benchmark::DoNotOptimize(player_kit::gallery::draw_gallery_page(root, page)); };
    double time = 1.0;
    // A pointer resting on the stage, so the hit test and the hover work every frame.
    const ui::Vec2 pointer{300, 200};
    driver.run({.time = time, .pointer = pointer}, body);  // fonts and textures made once
    if (click) {
        driver.run({.time = time += 0.1, .pointer = *click}, body);
        driver.run({.time = time += 0.1, .pointer = *click, .primary_down = true}, body);
        driver.run({.time = time += 0.1, .pointer = *click}, body);
        driver.run({.time = time += 0.1, .pointer = pointer}, body);
    }
    for (auto _ : state) {
        time += 1.0 / 60.0;
        page.view.position_beats += 1.0 / 60.0;
        benchmark::DoNotOptimize(driver.run({.time = time, .pointer = pointer}, body));
    }
}

void BM_PianoPage(benchmark::State& state) { run_page(state, {.role = player::PartRole::Keys}); }
void BM_BassPageWithTablature(benchmark::State& state) { run_page(state, {.role = player::PartRole::Bass}); }
void BM_GuitarPage(benchmark::State& state) { run_page(state, {.role = player::PartRole::Guitar}); }
void BM_PluginSoundPage500Programs(benchmark::State& state) {
    run_page(state, {.role = player::PartRole::Keys, .voice_page = true, .plugin_mode = true, .programs = 500});
}
// The display of the sound page at 1080 × 694, where a click opens the list of 500 programs.
void BM_PluginSoundPage500ProgramsListOpen(benchmark::State& state) {
    run_page(state, {.role = player::PartRole::Keys, .voice_page = true, .plugin_mode = true, .programs = 500},
             ui::Vec2{536, 416});
}
BENCHMARK(BM_PianoPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BassPageWithTablature)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GuitarPage)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PluginSoundPage500Programs)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PluginSoundPage500ProgramsListOpen)->Unit(benchmark::kMicrosecond);

}  // namespace
