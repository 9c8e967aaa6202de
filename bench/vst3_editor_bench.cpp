// Plug-in editors on the host side. The embedded path per frame at two editor sizes: the plug-in's
// present (one copy in), the UI's take of the newest frame (one copy out) and the texture upload
// (premultiplying and glTexSubImage2D, when a display is there), beside a bare memcpy of the same
// bytes. And the share of one core the native window's loop takes while its view is idle.

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <SDL_opengl.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <vector>

#include "test-support/vst3-fixtures/fixture_module.hpp"
#include "test-support/vst3-fixtures/plugin_classes.hpp"
#include "vst3-host-core/editor/embedded_editor.hpp"
#include "vst3-host-core/editor/native_editor_window.hpp"

namespace {

using namespace tarvel;

struct FrameSize {
    std::uint32_t width;
    std::uint32_t height;
};
// The benchmark argument is an index into this table. At four bytes per pixel the frames take
// 2,894,400 and 11,577,600 bytes, so the second case moves four times as much as the first.
constexpr FrameSize sizes[] = {{1080, 670}, {2160, 1340}};

// Fills the frame with a pattern that repeats every 256 bytes, or 64 pixels. Alpha varies along
// with the colours (21 in the first pixel, 49 in the second), so premultiplying gets mixed values
// rather than one constant alpha.
std::vector<std::uint8_t> frame_pixels(FrameSize size) {
    std::vector<std::uint8_t> pixels(std::size_t{4} * size.width * size.height);
    for (std::size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<std::uint8_t>(i * 7);
    return pixels;
}

void BM_MemcpyOfAFrame(benchmark::State& state) {
    const FrameSize size = sizes[state.range(0)];
    const auto source = frame_pixels(size);
    // Allocated and zeroed before the loop, so the timing covers the copy alone and not the first
    // touch of the memory.
    std::vector<std::uint8_t> target(source.size());
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), source.size());
        benchmark::DoNotOptimize(target.data());
        // Makes the compiler treat the copied bytes as read, so it can't drop the repeated memcpy.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size()));
}
BENCHMARK(BM_MemcpyOfAFrame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Both halves of the handover run on one thread, so this gives the cost of the copies and of an
// uncontended lock, without any waiting between a plug-in and the UI. The lock ends with each pass
// and is not held during the next submit.
void BM_PresentThenTake(benchmark::State& state) {
    const FrameSize size = sizes[state.range(0)];
    const auto source = frame_pixels(size);
    vst3host::FrameSurfaceState surface;
    std::uint64_t counter = 0;
    vst3host::EmbeddedFrame frame;
    for (auto _ : state) {
        vst3host::surface_submit_frame(&surface, source.data(), size.width, size.height);
        // What take_embedded_frame does under the frame lock.
        std::lock_guard lock(surface.frame_mutex);
        counter = surface.frame_counter;
        // After the first pass the vector already has the capacity, so later passes copy without
        // allocating.
        frame.pixels.assign(surface.pixels.begin(), surface.pixels.end());
        benchmark::DoNotOptimize(frame.pixels.data());
    }
    benchmark::DoNotOptimize(counter);
    // Counts the frame twice, once for the copy in and once for the copy out, which keeps the rate
    // comparable with the bare memcpy.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * source.size() * 2));
}
BENCHMARK(BM_PresentThenTake)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A hidden GL window, when the display allows one.
struct GlWindow {
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
    GlWindow() {
        // On failure both pointers stay null, and the benchmark tests the context to decide
        // whether to skip.
        if (SDL_Init(SDL_INIT_VIDEO) != 0) return;
        window = SDL_CreateWindow("bench", 0, 0, 64, 64, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window != nullptr) context = SDL_GL_CreateContext(window);
    }
    ~GlWindow() {
        // The context goes before the window it was created for, and SDL is shut down last.
        if (context != nullptr) SDL_GL_DeleteContext(context);
        if (window != nullptr) SDL_DestroyWindow(window);
        SDL_Quit();
    }
};

void BM_PremultiplyAndUpload(benchmark::State& state) {
    const FrameSize size = sizes[state.range(0)];
    const auto source = frame_pixels(size);
    GlWindow gl;
    if (gl.context == nullptr) {
        state.SkipWithError("no OpenGL display");
        return;
    }
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    // Reserves the storage once without data, so the loop only replaces the contents.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, size.width, size.height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    std::vector<std::uint8_t> premultiplied(source.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < source.size(); i += 4) {
            const unsigned alpha = source[i + 3];
            // Adding 127 before dividing by 255 rounds to the nearest value. In the first pixel,
            // green 7 with alpha 21 gives (147 + 127) / 255 = 1, where plain division would give
            // 0.
            premultiplied[i] = static_cast<std::uint8_t>((source[i] * alpha + 127) / 255);
            premultiplied[i + 1] = static_cast<std::uint8_t>((source[i + 1] * alpha + 127) / 255);
            premultiplied[i + 2] = static_cast<std::uint8_t>((source[i + 2] * alpha + 127) / 255);
            premultiplied[i + 3] = static_cast<std::uint8_t>(alpha);
        }
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, size.width, size.height, GL_RGBA, GL_UNSIGNED_BYTE,
                        premultiplied.data());
        // Waits until GL has carried out the upload; otherwise the time could cover little more
        // than queueing it.
        glFinish();
    }
    glDeleteTextures(1, &texture);
}
BENCHMARK(BM_PremultiplyAndUpload)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Counts the CPU time of all threads in the process, so work the window does on another thread is
// included.
double process_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec + now.tv_nsec * 1e-9;
}

// The host loop alone: the fixture's view registers no timer or handler and paints nothing.
void BM_NativeWindowIdleCpuShare(benchmark::State& state) {
    auto loaded = vst3fixture::load_class(vst3fixture::fixture_bundle("fixture_editor"));
    auto* control = vst3fixture::loaded_control("fixture_editor");
    if (!loaded.module || control == nullptr) {
        state.SkipWithError("fixture missing");
        return;
    }
    // Set before the editor opens, and set back once the window is closed, because the control
    // belongs to the fixture and outlives this function's use of it.
    control->editor.use_run_loop = false;
    auto instance = vst3host::create_instance(loaded.module, loaded.descriptor, "Tarvel", 48000, 512);
    auto window = vst3host::open_native_editor(vst3host::share_instance(std::move(*instance)), {"Idle", 1.0f});
    if (!window) {
        state.SkipWithError("no X display");
        return;
    }
    // Lets the work of opening the window settle before the idle share is measured.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    double share = 0;
    for (auto _ : state) {
        const double cpu_before = process_cpu_seconds();
        const auto wall_before = std::chrono::steady_clock::now();
        // The measuring thread sleeps and uses almost no CPU itself, so what is counted comes from
        // the rest of the process.
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_before).count();
        // CPU seconds per wall second: 0.005 s used over 1 s is a share of 0.005, reported as 0.5
        // percent. Each pass overwrites the last, so the counter shows the final one.
        share = (process_cpu_seconds() - cpu_before) / wall;
    }
    state.counters["cpu_share_percent"] = share * 100.0;
    (*window)->close();
    control->editor.use_run_loop = true;
}
// Each pass lasts about a second because of the sleep, so the result to read is the counter and
// not the time.
BENCHMARK(BM_NativeWindowIdleCpuShare)->Iterations(2)->Unit(benchmark::kMillisecond);

}  // namespace
