// The plug-in editor at 1080 × 670: an idle tick, a pass without change and a pass with the level
// control moving, each split into the toolkit pass, the render and the present, per renderer level;
// and opening a surface-mode editor to its first present; on the product's page, the first frame
// after `attached`, the frame after a resize and the frame after the atlas gained a glyph.
//
// Goals: the moving pass within the 16 ms tick at the scalar level; an unchanged render at most 5 %
// of a cold one; opening to the first present within 0.5 s; on the product's page the first frame
// after `attached` within 100 ms and a resize frame within 30 ms with AVX2. Run under xvfb-run for the window
// present.

#include <benchmark/benchmark.h>

#include <chrono>

#include "plugin-kit/editor/child_window.hpp"
#include "plugin-kit/editor/editor_pass.hpp"
#include "plugin-kit/editor/surface_client.hpp"
#include "raster-kit/imgui/draw_data.hpp"
#include "raster-kit/surface/surface_view.hpp"
#include "tarvel/plugin/engine/engine_binding.hpp"
#include "test-support/vst_editor/editor_host.hpp"
#include "test-support/vst_editor/test_editor_engine.hpp"
#include "test-support/x11_host/x11_host.hpp"
#include "ui-toolkit/ui_lock.hpp"

namespace {

using namespace tarvel;
using namespace tarvel::vst;

constexpr std::uint32_t width = 1080;
constexpr std::uint32_t height = 670;

// The engine an editor draws: the stand-in page, or the product's player with its default document.
struct BenchEngine {
    std::shared_ptr<EngineCell> cell;
    std::shared_ptr<player::OutputLevel> level;
    SharedFlag follow;
    SharedFlag reset;
};

BenchEngine stand_in_engine() {
    auto b = test_support::new_test_editor_binding();
    return {b.cell, b.level, b.follow, b.reset};
}

BenchEngine player_engine() {
    auto b = plugin::construct_engine();
    if (!b) return stand_in_engine();
    return {b->engine, b->level, b->follow, b->reset};
}

// One editor's pass pieces, taken apart so each can be timed alone.
struct EditorBench {
    BenchEngine binding;
    ViewAppAdapter adapter = create_view_app_adapter(binding.cell, binding.level, binding.follow, binding.reset,
                                                     new_host_bridge(), NotifyMode::queued);
    EditorPassState pass;
    std::vector<raster::ClippedPrimitive> primitives;
    raster::TextureUpdates updates;
    double time = 0.0;

    explicit EditorBench(raster::SimdLevel level, BenchEngine engine = stand_in_engine())
        : binding(std::move(engine)), pass(true, width, height) {
        pass.renderer = raster::create_raster_renderer(true, level);
        (void)run_editor_pass(pass, adapter, {{}, 0.0, 1.0f, width, height, true}, EngineWait::wait);
        primitives.clear();
    }

    // The toolkit pass with the engine's frame, under both locks, and its draw data as primitives.
    void ui_pass(std::vector<ui::InputEvent> events) {
        time += 1.0 / 60.0;
        ui::UiPass ui_lock(*pass.context);
        auto engine = binding.cell->mutex.lock();
        prepare_ui_pass(adapter, *pass.context, binding.cell->engine.get());
        ui::FrameInput input;
        input.display_size = {static_cast<float>(width), static_cast<float>(height)};
        input.time = time;
        for (const auto& e : events) {
            if (e.kind == ui::InputEvent::Kind::pointer_moved) input.pointer = e.pos;
        }
        input.primary_down = true;
        input.events = std::move(events);
        const ImDrawData* data = pass.driver.run(
            input, [&](ui::Region& root) { run_frame_update(adapter, root, binding.cell->engine.get()); });
        primitives = raster::primitives_from_draw_data(*data, pass.textures.atlas());
        updates = pass.textures.updates(pass.context->textures());
    }

    void render() {
        render_editor_frame(pass, primitives, updates, width, height, 1.0f);
        updates = {};
    }

    // Presses on the level control and renders that frame, so later passes are a drag.
    void grab_level() {
        ui_pass(
            {ui::InputEvent::moved({100, 115}), ui::InputEvent::pointer(ui::PointerButton::primary, true, {100, 115})});
        render();
    }
    // The pointer's next position along the control, back to its start at the end.
    void drag_step() {
        drag_x = drag_x >= 400 ? 100 : drag_x + 7;
        ui_pass({ui::InputEvent::moved({drag_x, 115.0f})});
    }
    float drag_x = 100;
};

const char* level_name(raster::SimdLevel level) {
    switch (level) {
        case raster::SimdLevel::scalar:
            return "scalar";
        case raster::SimdLevel::sse41:
            return "sse41";
        case raster::SimdLevel::avx2:
            return "avx2";
    }
    return "?";
}

raster::SimdLevel level_of(const benchmark::State& state) { return static_cast<raster::SimdLevel>(state.range(0)); }

bool skip_unsupported(benchmark::State& state) {
    if (raster::simd_level_supported(level_of(state))) return false;
    state.SkipWithError("level not supported here");
    return true;
}

// A tick that finds nothing to draw: the repaint check.
void BM_IdleTick(benchmark::State& state) {
    EditorBench bench(raster::SimdLevel::scalar);
    for (auto _ : state) benchmark::DoNotOptimize(view_needs_repaint(bench.adapter));
}
BENCHMARK(BM_IdleTick);

void BM_UnchangedUiPass(benchmark::State& state) {
    EditorBench bench(raster::SimdLevel::scalar);
    for (auto _ : state) bench.ui_pass({});
}
BENCHMARK(BM_UnchangedUiPass)->Unit(benchmark::kMillisecond);

void BM_MovingUiPass(benchmark::State& state) {
    EditorBench bench(raster::SimdLevel::scalar);
    bench.grab_level();
    for (auto _ : state) bench.drag_step();
}
BENCHMARK(BM_MovingUiPass)->Unit(benchmark::kMillisecond);

// A fresh renderer each time: every layer rendered, every texture uploaded.
void cold_render(benchmark::State& state, BenchEngine engine) {
    if (skip_unsupported(state)) return;
    state.SetLabel(level_name(level_of(state)));
    EditorBench bench(level_of(state), std::move(engine));
    bench.ui_pass({});
    for (auto _ : state) {
        state.PauseTiming();
        bench.pass.renderer = raster::create_raster_renderer(true, level_of(state));
        bench.pass.rendered = false;
        bench.pass.textures = {};
        bench.updates = bench.pass.textures.updates(bench.pass.context->textures());
        state.ResumeTiming();
        bench.render();
    }
}

void BM_ColdRender(benchmark::State& state) { cold_render(state, stand_in_engine()); }
BENCHMARK(BM_ColdRender)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_UnchangedRender(benchmark::State& state) {
    if (skip_unsupported(state)) return;
    state.SetLabel(level_name(level_of(state)));
    EditorBench bench(level_of(state));
    bench.ui_pass({});
    bench.render();
    for (auto _ : state) bench.render();
}
BENCHMARK(BM_UnchangedRender)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_MovingRender(benchmark::State& state) {
    if (skip_unsupported(state)) return;
    state.SetLabel(level_name(level_of(state)));
    EditorBench bench(level_of(state));
    bench.grab_level();
    for (auto _ : state) {
        state.PauseTiming();
        bench.drag_step();
        state.ResumeTiming();
        bench.render();
    }
}
BENCHMARK(BM_MovingRender)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The whole moving pass, toolkit pass and render together, against the 16 ms tick.
void BM_MovingPass(benchmark::State& state) {
    if (skip_unsupported(state)) return;
    state.SetLabel(level_name(level_of(state)));
    EditorBench bench(level_of(state));
    bench.grab_level();
    for (auto _ : state) {
        bench.drag_step();
        bench.render();
    }
}
BENCHMARK(BM_MovingPass)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The product's page with its default document: the toolkit pass, and the render cold and unchanged.
void BM_PlayerPageUiPass(benchmark::State& state) {
    EditorBench bench(raster::SimdLevel::scalar, player_engine());
    for (auto _ : state) bench.ui_pass({});
}
BENCHMARK(BM_PlayerPageUiPass)->Unit(benchmark::kMillisecond);

void BM_PlayerPageColdRender(benchmark::State& state) { cold_render(state, player_engine()); }
BENCHMARK(BM_PlayerPageColdRender)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

void BM_PlayerPageUnchangedRender(benchmark::State& state) {
    if (skip_unsupported(state)) return;
    state.SetLabel(level_name(level_of(state)));
    EditorBench bench(level_of(state), player_engine());
    bench.ui_pass({});
    bench.render();
    for (auto _ : state) {
        state.PauseTiming();
        bench.ui_pass({});
        state.ResumeTiming();
        bench.render();
    }
}
BENCHMARK(BM_PlayerPageUnchangedRender)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// The product's page in the frame after its atlas gained a glyph (as a tooltip's or a typed letter's
// would): the toolkit pass and the render, which keeps every layer drawn before.
void BM_PlayerPageFrameWithNewGlyph(benchmark::State& state) {
    if (skip_unsupported(state)) return;
    state.SetLabel(level_name(level_of(state)));
    EditorBench bench(level_of(state), player_engine());
    bench.ui_pass({});
    bench.render();
    char32_t next = 0x4E00;
    for (auto _ : state) {
        state.PauseTiming();
        {
            ui::UiPass ui_lock(*bench.pass.context);
            (void)bench.pass.context->fonts().has_glyph(ui::FontFamily::proportional(), next++);
        }
        state.ResumeTiming();
        bench.ui_pass({});
        bench.render();
    }
}
BENCHMARK(BM_PlayerPageFrameWithNewGlyph)->Arg(2)->Unit(benchmark::kMillisecond);
// The surface present: the host's copy of one frame.
void BM_SurfacePresent(benchmark::State& state) {
    test_support::TestSurfaceHost host;
    SurfaceAdapter adapter = new_surface_adapter(host.descriptor());
    const std::vector<std::uint32_t> frame(std::size_t{width} * height, 0xFF202020u);
    for (auto _ : state) surface_present(adapter, frame.data(), frame.size(), width, height);
}
BENCHMARK(BM_SurfacePresent)->Unit(benchmark::kMillisecond);

// The window present: the frame by XPutImage into a child of a host window, with the round trip
// that keeps X errors on our connection. Needs a display (run under xvfb-run).
void BM_WindowPresent(benchmark::State& state) {
    auto host = test_support::X11Host::open(static_cast<int>(width), static_cast<int>(height));
    if (!host) {
        state.SkipWithError("no X display");
        return;
    }
    auto window = create_child_window(host->window(), width, height);
    if (!window) {
        state.SkipWithError("no child window");
        return;
    }
    const std::vector<std::uint32_t> frame(std::size_t{width} * height, 0xFF202020u);
    for (auto _ : state) (void)present_frame_to_window(*window, frame);
}
BENCHMARK(BM_WindowPresent)->Unit(benchmark::kMillisecond);

// From attached to the first frame in the host's hands, fonts and renderer included.
void BM_OpenToFirstPresent(benchmark::State& state) {
    for (auto _ : state) {
        test_support::TestSurfaceHost host;
        auto binding = test_support::new_test_editor_binding();
        const auto start = std::chrono::steady_clock::now();
        auto attachment =
            attach_surface_view(create_view_app_adapter(binding.cell, binding.level, binding.follow, binding.reset,
                                                        new_host_bridge(), NotifyMode::queued),
                                new_surface_adapter(host.descriptor()), width, height, 1.0f);
        host.wait_for_frames(1);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        attachment.reset();
    }
}
BENCHMARK(BM_OpenToFirstPresent)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The product's page opened as a host opens it: from `attached` to the first frame in the host's
// hands (the plug-in object and its engine exist already). Argument 0: the object's first open;
// 1: an open after an earlier one closed, which finds the earlier pass state kept. Goal: 100 ms.
void BM_PlayerPageFirstFrameAfterAttach(benchmark::State& state) {
    const bool reopen = state.range(0) == 1;
    state.SetLabel(reopen ? "reopen" : "first open");
    BenchEngine binding;
    std::shared_ptr<PassKeeper> passes;
    const auto open = [&](test_support::TestSurfaceHost& host) {
        ViewAppAdapter adapter = create_view_app_adapter(binding.cell, binding.level, binding.follow, binding.reset,
                                                         new_host_bridge(), NotifyMode::queued);
        adapter.passes = passes;
        return attach_surface_view(std::move(adapter), new_surface_adapter(host.descriptor()), width, height, 1.0f);
    };
    for (auto _ : state) {
        state.PauseTiming();
        test_support::TestSurfaceHost host;
        if (!reopen || !binding.cell) {
            binding = player_engine();
            passes = std::make_shared<PassKeeper>();
        }
        if (reopen) {
            test_support::TestSurfaceHost earlier;
            auto closed = open(earlier);
            earlier.wait_for_frames(1);
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        auto attachment = open(host);
        host.wait_for_frames(1);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        state.PauseTiming();
        attachment.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PlayerPageFirstFrameAfterAttach)
    ->Arg(0)
    ->Arg(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

// The product's page in an editor the host resizes: the pass at the new size, toolkit and render,
// between 1080 × 670 and a tenth larger each way. Goal: 30 ms with AVX2.
void BM_PlayerPageResizeFrame(benchmark::State& state) {
    if (skip_unsupported(state)) return;
    state.SetLabel(level_name(level_of(state)));
    EditorBench bench(level_of(state), player_engine());
    bool larger = false;
    for (auto _ : state) {
        larger = !larger;
        const std::uint32_t w = larger ? width + width / 10 : width;
        const std::uint32_t h = larger ? height + height / 10 : height;
        (void)run_editor_pass(bench.pass, bench.adapter, {{}, bench.time += 1.0 / 60.0, 1.0f, w, h, true},
                              EngineWait::wait);
    }
}
BENCHMARK(BM_PlayerPageResizeFrame)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

}  // namespace
