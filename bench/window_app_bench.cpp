// The standalone's App in its real window (run by hand under xvfb-run; Mesa's llvmpipe renders):
// from opening the window to the first swapped frame, the frame time idle and while playing, and the
// resident memory once the kit is loaded and after ten seconds of play.
//
//   xvfb-run -a -s "-screen 0 1400x900x24" build/release/bench/window_app_bench
//
// With BENCH_NO_FONTS set the kit's fonts are left out, to tell their share of time and memory.
// BM_PlayerFontBake bakes the player's fonts alone (no display needed): the atlas's share of the
// start and its size.

#include <benchmark/benchmark.h>

#include <SDL.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include <imgui.h>

#include "player-kit/surface/player_surface.hpp"
#include "tarvel/app/app.hpp"
#include "tarvel/app/window_heap.hpp"
#include "tarvel/player/product_session.hpp"
#include "tarvel/window/native/native_window.hpp"
#include "test-support/fake_audio/fake_audio_host.hpp"

namespace {

using namespace tarvel;

// CPU seconds of the calling thread (the window's): what a frame costs, whatever paces the frames.
double thread_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// CPU seconds of the whole process: the window's thread, the renderer's and the audio threads.
double process_cpu_seconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Seconds since the kernel started this process: the first frame counted from exec, as a person
// starting the program waits for it (the start time has the clock tick's resolution, 10 ms).
double seconds_since_exec() {
    std::ifstream stat("/proc/self/stat");
    std::string line;
    std::getline(stat, line);
    // The fields after the command's closing parenthesis; the start time is the 22nd field.
    std::istringstream fields(line.substr(line.rfind(')') + 2));
    std::string field;
    for (int i = 3; i < 22; ++i) fields >> field;
    unsigned long long start_ticks = 0;
    fields >> start_ticks;
    timespec boot{};
    clock_gettime(CLOCK_BOOTTIME, &boot);
    const double since_boot = static_cast<double>(boot.tv_sec) + static_cast<double>(boot.tv_nsec) * 1e-9;
    return since_boot - static_cast<double>(start_ticks) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double resident_megabytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return static_cast<double>(resident) * static_cast<double>(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

class BenchClient final : public window::WindowClient {
public:
    explicit BenchClient(std::unique_ptr<shell::App> app) : app(std::move(app)) {}
    void logic(ui::Context& context) override { shell::run_app_logic(*app, context); }
    void draw(ui::Region& root) override { shell::draw_app_ui(*app, root); }
    window::ClearColour clear_colour() const override { return shell::app_clear_colour(); }
    std::unique_ptr<shell::App> app;
};

// The product's session and kit, played through a scripted device in real time.
shell::AppServices product_services() {
    shell::AppServices services;
    services.start_session = shell::product_session_starter();
    if (std::getenv("BENCH_NO_FONTS")) services.install_fonts_and_theme = [](ui::Context&) {};
    services.audio_host = [] {
        test_support::FakeHostScript script;
        test_support::FakeDeviceScript device;
        device.pacing = test_support::FakePacing::real_time;
        device.keep_output = false;  // a real device keeps nothing it played
        script.devices = {device};
        return std::make_shared<test_support::FakeAudioHost>(script);
    };
    return services;
}

struct Measured {
    double first_frame_seconds = 0.0;
    double first_frame_mb = 0.0;
    double idle_frame_ms = 0.0;
    double playing_frame_ms = 0.0;
    double idle_frame_cpu_ms = 0.0;
    double playing_frame_cpu_ms = 0.0;
    double kit_loaded_mb = 0.0;
    double after_play_mb = 0.0;
};

// A window event: one more frame, as a moving pointer would cause. A move loses none of what the
// window shows, so the frame shows only what changed.
void force_frame(window::FrameProbe& probe) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_MOVED;
    e.window.windowID = probe.sdl_window_id();
    SDL_PushEvent(&e);
}

// Frames are forced one after another (a window event after each), as while the pointer moves.
Measured run_window_measurements(double play_seconds) {
    Measured m;
    shell::App* app = nullptr;
    enum class Phase { starting, idle, playing } phase = Phase::starting;
    double phase_start = 0.0;
    double phase_cpu = 0.0;
    std::uint64_t phase_frames = 0;
    auto creator = [&](ui::Context& context) -> std::expected<std::unique_ptr<window::WindowClient>, std::string> {
        auto made = shell::create_app(context, shell::tarvel_identity, {}, product_services());
        if (!made) return std::unexpected(made.error());
        app = made->get();
        return std::make_unique<BenchClient>(std::move(*made));
    };
    auto script = [&](window::FrameProbe& probe) {
        const double now = probe.seconds_since_start();
        if (probe.frames() == 1) {
            m.first_frame_seconds = now;
            m.first_frame_mb = resident_megabytes();
        }
        switch (phase) {
            case Phase::starting:
                if (app->player->session->audio_port() != nullptr && !app->player->session->busy()) {
                    m.kit_loaded_mb = resident_megabytes();
                    phase = Phase::idle;
                    phase_start = now;
                    phase_cpu = thread_cpu_seconds();
                    phase_frames = 0;
                }
                break;
            case Phase::idle:
                if (++phase_frames == 200) {
                    m.idle_frame_ms = (now - phase_start) * 1000.0 / 200.0;
                    m.idle_frame_cpu_ms = (thread_cpu_seconds() - phase_cpu) * 1000.0 / 200.0;
                    app->player->output_level->set_playing(true);
                    phase = Phase::playing;
                    phase_start = now;
                    phase_cpu = thread_cpu_seconds();
                    phase_frames = 0;
                }
                break;
            case Phase::playing:
                ++phase_frames;
                if (now - phase_start >= play_seconds) {
                    m.playing_frame_ms = (now - phase_start) * 1000.0 / static_cast<double>(phase_frames);
                    m.playing_frame_cpu_ms =
                        (thread_cpu_seconds() - phase_cpu) * 1000.0 / static_cast<double>(phase_frames);
                    m.after_play_mb = resident_megabytes();
                    return false;
                }
                break;
        }
        if (now > 120.0) return false;
        force_frame(probe);
        return true;
    };
    const window::WindowOptions options{.title = "Tarvel", .app_id = "com.morveksoftware.tarvel"};
    shell::keep_large_blocks_mapped();  // as the program does before its window
    (void)window::run_native_window(options, {}, creator, script);
    return m;
}

void BM_StandaloneWindow(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs a display: run under xvfb-run");
        return;
    }
    Measured m;
    for (auto _ : state) m = run_window_measurements(10.0);
    state.counters["first_frame_s"] = m.first_frame_seconds;
    state.counters["idle_frame_ms"] = m.idle_frame_ms;
    state.counters["playing_frame_ms"] = m.playing_frame_ms;
    state.counters["idle_frame_cpu_ms"] = m.idle_frame_cpu_ms;
    state.counters["playing_frame_cpu_ms"] = m.playing_frame_cpu_ms;
    state.counters["first_frame_MB"] = m.first_frame_mb;
    state.counters["kit_loaded_MB"] = m.kit_loaded_mb;
    state.counters["after_10s_play_MB"] = m.after_play_mb;
}
BENCHMARK(BM_StandaloneWindow)->Iterations(1)->Unit(benchmark::kSecond);

// Playing with nothing forcing frames: the frames the program asks for itself, and what the whole
// process spends on them (100 % is one core); the first frame from exec and the resident memory
// after ten seconds of play. Run the program once a figure of the first frame is wanted.
void BM_StandaloneWindowPlaying(benchmark::State& state) {
    if (std::getenv("DISPLAY") == nullptr) {
        state.SkipWithError("needs a display: run under xvfb-run");
        return;
    }
    constexpr double warm_up_seconds = 2.0, measured_seconds = 8.0;
    double cpu_percent = 0.0, frames_per_second = 0.0, playing_mb = 0.0, playing_peak_mb = 0.0,
           first_frame_from_exec = 0.0;
    for (auto _ : state) {
        shell::App* app = nullptr;
        auto creator = [&](ui::Context& context) -> std::expected<std::unique_ptr<window::WindowClient>, std::string> {
            auto made = shell::create_app(context, shell::tarvel_identity, {}, product_services());
            if (!made) return std::unexpected(made.error());
            app = made->get();
            return std::make_unique<BenchClient>(std::move(*made));
        };
        std::optional<double> playing_since, measuring_since;
        double cpu_start = 0.0;
        std::uint64_t frames_start = 0;
        auto script = [&](window::FrameProbe& probe) {
            const double now = probe.seconds_since_start();
            if (probe.frames() == 1 && first_frame_from_exec == 0.0) first_frame_from_exec = seconds_since_exec();
            if (now > 120.0) return false;
            if (!playing_since) {
                if (app->player->session->audio_port() == nullptr || app->player->session->busy()) {
                    force_frame(probe);
                    return true;
                }
                app->player->output_level->set_playing(true);
                playing_since = now;
                return true;
            }
            if (!measuring_since && now - *playing_since >= warm_up_seconds) {
                measuring_since = now;
                cpu_start = process_cpu_seconds();
                frames_start = probe.frames();
            }
            // The resident set swings with what each frame hands the GL, so its highest point
            // while playing is shown beside the one reading at the end.
            if (measuring_since && probe.frames() % 8 == 0)
                playing_peak_mb = std::max(playing_peak_mb, resident_megabytes());
            if (measuring_since && now - *measuring_since >= measured_seconds) {
                const double wall = now - *measuring_since;
                cpu_percent = (process_cpu_seconds() - cpu_start) * 100.0 / wall;
                frames_per_second = static_cast<double>(probe.frames() - frames_start) / wall;
                playing_mb = resident_megabytes();
                return false;
            }
            return true;
        };
        const window::WindowOptions options{.title = "Tarvel", .app_id = "com.morveksoftware.tarvel"};
        shell::keep_large_blocks_mapped();  // as the program does before its window
        (void)window::run_native_window(options, {}, creator, script);
    }
    state.counters["playing_cpu_percent"] = cpu_percent;
    state.counters["playing_frames_per_s"] = frames_per_second;
    state.counters["after_10s_play_MB"] = playing_mb;
    state.counters["playing_peak_MB"] = playing_peak_mb;
    state.counters["first_frame_from_exec_s"] = first_frame_from_exec;
}
BENCHMARK(BM_StandaloneWindowPlaying)->Iterations(1)->Unit(benchmark::kSecond);

void BM_PlayerFontBake(benchmark::State& state) {
    ui::Context context;
    player_kit::install_player_fonts_and_theme(context);
    ui::TextureStore textures;
    for (auto _ : state) {
        ImFontAtlas atlas;
        if (!context.fonts().build(atlas, textures, 1.0f)) state.SkipWithError("the bake failed");
        state.counters["atlas_width"] = atlas.TexWidth;
        state.counters["atlas_height"] = atlas.TexHeight;
        state.counters["fonts"] = atlas.Fonts.Size;
        // ImGui's per-font lookup tables reach each font's highest code point.
        double lookup_bytes = 0.0;
        for (const ImFont* font : atlas.Fonts)
            lookup_bytes += font->IndexLookup.size_in_bytes() + font->IndexAdvanceX.size_in_bytes();
        state.counters["lookup_MB"] = lookup_bytes / (1024.0 * 1024.0);
    }
}
BENCHMARK(BM_PlayerFontBake)->Unit(benchmark::kMillisecond);

}  // namespace
