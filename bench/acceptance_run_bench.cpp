// The acceptance run from a new player to its report: composing and preparing the opening take on
// the session worker, then rendering four seconds of it offline (reported as times real time).

#include <benchmark/benchmark.h>

#include <chrono>

#include "tarvel/acceptance/smoke_report.hpp"
#include "tarvel/player/player.hpp"
#include "tarvel/player/product_session.hpp"

namespace {

using namespace tarvel;
using Clock = std::chrono::steady_clock;

// Splits each run at two time stamps: start to prepared covers building the player, creating the
// engine and the wait for the worker; prepared to rendered covers the offline render alone. A
// failed step returns at once, so no counters are set from partial sums.
void BM_AcceptanceRun(benchmark::State& state) {
    double prepare_seconds = 0.0, render_seconds = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        auto player = shell::new_player(shell::tarvel_identity, shell::standalone_mode, sync::RepaintNotifier(),
                                        shell::product_session_starter());
        if (!player) return state.SkipWithError(player.error().c_str());
        auto engine = player->session->create_render_engine(player_kit::smoke_sample_rate);
        if (!engine) return state.SkipWithError(engine.error().message.c_str());
        // The preparing time ends only when the session is no longer busy; rendering sooner would
        // move unfinished preparation into the render figure or out of both.
        while (player->session->busy()) {
            player->session->wait_for_outcome(std::chrono::milliseconds(2));
            shell::poll_player_workers(*player);
        }
        const Clock::time_point prepared = Clock::now();
        auto preview = player_kit::render_smoke_preview(*engine, *player->output_level);
        const Clock::time_point rendered = Clock::now();
        if (!preview) return state.SkipWithError(preview.error().c_str());
        // Built after the last stamp, so the report's cost is in neither counter, though it still
        // counts in the benchmark's own time per iteration.
        benchmark::DoNotOptimize(player_kit::smoke_report_json(player_kit::tarvel_engine_identity(),
                                                               player->session->score()->events.size(), preview->peak));
        prepare_seconds += std::chrono::duration<double>(prepared - start).count();
        render_seconds += std::chrono::duration<double>(rendered - prepared).count();
    }
    const double runs = static_cast<double>(state.iterations());
    const double audio_seconds = static_cast<double>(player_kit::smoke_frames) / player_kit::smoke_sample_rate;
    state.counters["prepare_ms"] = 1000.0 * prepare_seconds / runs;
    state.counters["render_ms"] = 1000.0 * render_seconds / runs;
    // Audio seconds rendered over seconds spent: with 4 s of audio, 5 runs and 0.5 s of rendering
    // in total, 4 * 5 / 0.5 gives 40 times real time.
    state.counters["render_x_realtime"] = audio_seconds * runs / render_seconds;
}
BENCHMARK(BM_AcceptanceRun)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
