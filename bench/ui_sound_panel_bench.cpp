// "Refresh presets" drops the panel's last hold on the program scan on the UI thread, which then
// waits for the scan thread to stop: at most the file the scan is reading. Measured with the real
// scan over a folder of the largest preset files the piano's companion accepts (32 MiB each), the
// handle dropped while the thread is inside a file; and with a scripted scan blocked in a slow read.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "player-core/hosting/programs/local_program_scan.hpp"
#include "ui-toolkit/memory.hpp"

namespace {

using namespace tarvel;
namespace fs = std::filesystem;

constexpr std::size_t preset_bytes = 32u << 20;

// A data home holding four distinct 32 MiB presets of the piano's companion.
struct PresetHome {
    fs::path root = fs::temp_directory_path() / "tarvel-refresh-presets-bench";
    PresetHome() {
        const fs::path folder = root / "Nemvar" / "data" / "presets";
        fs::create_directories(folder);
        std::string bytes(preset_bytes, '\0');
        for (int i = 0; i < 4; ++i) {
            const fs::path file = folder / ("grand-" + std::to_string(i) + ".mspreset");
            if (fs::exists(file) && fs::file_size(file) == preset_bytes) continue;
            for (std::size_t b = 0; b < bytes.size(); b += 4096) bytes[b] = static_cast<char>(i + b / 4096);
            std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    }
    player::EnvironmentLookup environment() const {
        return [home = root.string()](std::string_view name) -> std::optional<std::string> {
            if (name == "XDG_DATA_HOME") return home;
            return std::nullopt;
        };
    }
};

void BM_RefreshPresetsStall(benchmark::State& state) {
    static PresetHome home;
    const auto delay = std::chrono::milliseconds(state.range(0));
    double worst = 0;
    for (auto _ : state) {
        ui::Memory memory;
        const ui::WidgetId id = ui::widget_id("presets");
        memory.insert_temp(id, player::start_local_program_scan(player::CompanionKind::Nemvar, home.environment()));
        std::this_thread::sleep_for(delay);  // the scan is somewhere inside a file now
        const auto start = std::chrono::steady_clock::now();
        memory.remove<std::shared_ptr<player::LocalProgramScan>>(id);  // what "Refresh presets" does
        const std::chrono::duration<double> stall = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(stall.count());
        worst = std::max(worst, stall.count());
    }
    state.counters["worst_ms"] = worst * 1e3;
}
BENCHMARK(BM_RefreshPresetsStall)
    ->Arg(1)
    ->Arg(7)
    ->Arg(23)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(12);

// A scan blocked in a slow read: each file takes `read_ms` and the stop flag is looked at between
// files, as the real scan does; the drop waits for the rest of the read in progress.
void BM_RefreshPresetsStallBlockedRead(benchmark::State& state) {
    const auto read = std::chrono::milliseconds(state.range(0));
    double worst = 0;
    for (auto _ : state) {
        ui::Memory memory;
        const ui::WidgetId id = ui::widget_id("presets");
        memory.insert_temp(id, player::start_program_scan_job([read](const std::atomic<bool>& stop) {
                               for (int file = 0; file < 1000 && !stop.load(); ++file)
                                   std::this_thread::sleep_for(read);
                               return std::vector<player::LocalProgram>{};
                           }));
        std::this_thread::sleep_for(read * 5 / 2);  // halfway through the third file
        const auto start = std::chrono::steady_clock::now();
        memory.remove<std::shared_ptr<player::LocalProgramScan>>(id);
        const std::chrono::duration<double> stall = std::chrono::steady_clock::now() - start;
        state.SetIterationTime(stall.count());
        worst = std::max(worst, stall.count());
    }
    state.counters["worst_ms"] = worst * 1e3;
}
BENCHMARK(BM_RefreshPresetsStallBlockedRead)
    ->Arg(20)
    ->Arg(100)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace
