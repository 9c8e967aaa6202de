// The plug-in's software renderer on a busy 1080 × 694 ImGui frame (the demo window with Widgets,
// Basic, Text, Plotting and Tables open), per processor level: a cold frame, an unchanged frame
// (render_tiled and present_tiles apart), a one-widget change under ImGui's own batching, and the
// same draw data through Mesa's llvmpipe. Run the llvmpipe rows with LP_NUM_THREADS=1 and without
// it for the one-thread and the default figures.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <cstdlib>

#include "raster-kit/renderer/renderer.hpp"
#include "test-support/raster_frames/raster_test_frames.hpp"
#include "test-support/raster_imgui/gl_reference.hpp"
#include "test-support/raster_imgui/imgui_frames.hpp"
#include "test-support/raster_imgui/imgui_scenes.hpp"

namespace {

using namespace tarvel;
using raster::SimdLevel;

constexpr float checkbox_x = 58.0f;  // the demo's "checkbox" under Widgets > Basic
constexpr float checkbox_y = 199.0f;

struct BusyFrames {
    test_support::RasterFrame before;  // the checkbox clear
    test_support::RasterFrame after;   // the checkbox ticked
    raster::TextureSet atlas;
};

const BusyFrames& busy_frames() {
    static const BusyFrames frames = [] {
        test_support::HeadlessImGui imgui;
        const auto frame_with_mouse = [&](float x, float y, bool down) {
            imgui.set_mouse(x, y, down);
            imgui.new_frame();
            test_support::draw_busy_demo();
            return test_support::frame_from_draw_data(*imgui.render(), imgui);
        };
        for (int i = 0; i < 3; ++i) (void)frame_with_mouse(1000, 680, false);
        BusyFrames result{frame_with_mouse(1000, 680, false), {}, test_support::font_atlas_set(imgui)};
        (void)frame_with_mouse(checkbox_x, checkbox_y, false);
        (void)frame_with_mouse(checkbox_x, checkbox_y, true);
        (void)frame_with_mouse(checkbox_x, checkbox_y, false);
        result.after = frame_with_mouse(1000, 680, false);
        return result;
    }();
    return frames;
}

SimdLevel level_of(const benchmark::State& state) { return static_cast<SimdLevel>(state.range(0)); }

bool skip_missing_level(benchmark::State& state) {
    if (raster::simd_level_supported(level_of(state))) return false;
    state.SkipWithError("processor lacks this level");
    return true;
}

void render(raster::RasterRenderer& renderer, const test_support::RasterFrame& frame,
            const raster::TextureUpdates& updates) {
    raster::render_tiled(renderer, frame.width, frame.height, frame.primitives, updates, frame.pixels_per_point);
}

void BM_ColdFrame(benchmark::State& state) {
    if (skip_missing_level(state)) return;
    const BusyFrames& frames = busy_frames();
    const raster::TextureUpdates updates{{frames.atlas}, {}};
    std::vector<raster::Pixel> target(std::size_t{frames.before.width} * frames.before.height);
    const auto view =
        raster::make_surface_view(target.data(), target.size(), frames.before.width, frames.before.height);
    raster::RendererCounters counters;
    for (auto _ : state) {
        raster::RasterRenderer renderer = raster::create_raster_renderer(false, level_of(state));
        raster::render_primitives(renderer, view, frames.before.primitives, updates, 1.0f);
        counters = raster::renderer_counters(renderer);
    }
    state.counters["layers"] = static_cast<double>(counters.layers_rendered);
    state.counters["dirty_tiles"] = static_cast<double>(counters.dirty_tiles);
    state.counters["cache_bytes"] = static_cast<double>(counters.cache_bytes);
}

// Every frame cold as well, but in one renderer whose memory is already mapped: a change of one row
// in the frame height clears the cache each time. This is the rasterising and compositing alone.
void BM_ColdFrameReusedMemory(benchmark::State& state) {
    if (skip_missing_level(state)) return;
    const BusyFrames& frames = busy_frames();
    raster::RasterRenderer renderer = raster::create_raster_renderer(false, level_of(state));
    render(renderer, frames.before, {{frames.atlas}, {}});
    std::uint32_t extra_row = 0;
    for (auto _ : state) {
        extra_row ^= 1;
        raster::render_tiled(renderer, frames.before.width, frames.before.height + extra_row, frames.before.primitives,
                             {}, 1.0f);
    }
    state.counters["layers"] = static_cast<double>(renderer.layers_rendered);
}

void BM_UnchangedRenderTiled(benchmark::State& state) {
    if (skip_missing_level(state)) return;
    const BusyFrames& frames = busy_frames();
    raster::RasterRenderer renderer = raster::create_raster_renderer(false, level_of(state));
    render(renderer, frames.before, {{frames.atlas}, {}});
    for (auto _ : state) render(renderer, frames.before, {});
    state.counters["layers"] = static_cast<double>(renderer.layers_rendered);
}

void BM_UnchangedPresentTiles(benchmark::State& state) {
    if (skip_missing_level(state)) return;
    const BusyFrames& frames = busy_frames();
    raster::RasterRenderer renderer = raster::create_raster_renderer(false, level_of(state));
    render(renderer, frames.before, {{frames.atlas}, {}});
    std::vector<raster::Pixel> target(std::size_t{frames.before.width} * frames.before.height,
                                      test_support::frame_backdrop);
    const auto view =
        raster::make_surface_view(target.data(), target.size(), frames.before.width, frames.before.height);
    for (auto _ : state) raster::present_tiles(renderer, view);
    state.counters["covered_tiles"] = static_cast<double>(raster::renderer_counters(renderer).covered_tiles);
}

// Each iteration ticks or clears the checkbox: ImGui batches it with its window, so that window's
// layer is rendered again.
void BM_OneWidgetChange(benchmark::State& state) {
    if (skip_missing_level(state)) return;
    const BusyFrames& frames = busy_frames();
    raster::RasterRenderer renderer = raster::create_raster_renderer(false, level_of(state));
    render(renderer, frames.before, {{frames.atlas}, {}});
    bool ticked = false;
    raster::RendererCounters counters;
    for (auto _ : state) {
        ticked = !ticked;
        render(renderer, ticked ? frames.after : frames.before, {});
        counters = raster::renderer_counters(renderer);
    }
    state.counters["layers"] = static_cast<double>(counters.layers_rendered);
    state.counters["dirty_tiles"] = static_cast<double>(counters.dirty_tiles);
}

// llvmpipe on the same draw data, warm: RenderDrawData and glFinish.
void BM_Llvmpipe(benchmark::State& state) {
    test_support::HeadlessImGui imgui;
    auto gl = test_support::GlReference::open(imgui, 1080, 694);
    if (!gl) {
        state.SkipWithError("no llvmpipe through EGL");
        return;
    }
    imgui.set_mouse(1000, 680, false);
    ImDrawData* data = test_support::settled_draw_data(imgui, test_support::draw_busy_demo);
    gl->draw(data, 0x30343A);
    for (auto _ : state) gl->draw(data, 0x30343A);
    const char* threads = std::getenv("LP_NUM_THREADS");
    state.SetLabel(std::string("LP_NUM_THREADS=") + (threads != nullptr ? threads : "default"));
}

void levels(benchmark::internal::Benchmark* b) { b->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond); }

BENCHMARK(BM_ColdFrame)->Apply(levels);
BENCHMARK(BM_ColdFrameReusedMemory)->Apply(levels);
BENCHMARK(BM_UnchangedRenderTiled)->Apply(levels);
BENCHMARK(BM_UnchangedPresentTiles)->Apply(levels);
BENCHMARK(BM_OneWidgetChange)->Apply(levels);
BENCHMARK(BM_Llvmpipe)->Unit(benchmark::kMillisecond);

}  // namespace
