// The plug-in scan's cost: one child process per bundle, probed one at a time. Measures the spawn
// alone (a child that refuses its arguments), one probe of the gain fixture and of ZamVerb (an
// 11 MB module), and a scan of a folder of 32 bundles: the 17 zam-plugins bundles and 15 copies of
// the gain fixture under other names.

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "test-support/vst3-fixtures/fixture_module.hpp"
#include "test-support/vst3-fixtures/temp_tree.hpp"
#include "vst3-host-core/discovery/plugin_scan.hpp"

namespace {

namespace fs = std::filesystem;
using namespace tarvel::vst3host;

const ProbeSettings child{TARVEL_VST3_PROBE_CHILD, default_probe_timeout};

void BM_SpawnOnly(benchmark::State& state) {
    for (auto _ : state) {
        auto reply = run_probe_process(child, {"--vst3-probe", "only-one-argument"});
        if (reply) state.SkipWithError("the child should refuse two arguments");
    }
    state.SetLabel("child exits with 2");
}

void probe_one(benchmark::State& state, const fs::path& bundle) {
    for (auto _ : state) {
        auto probed = probe_bundle(child, bundle);
        if (!probed || probed->size() != 1) state.SkipWithError("probe failed");
    }
}

void BM_ProbeGainFixture(benchmark::State& state) {
    probe_one(state, tarvel::vst3fixture::fixture_bundle("fixture_gain"));
}
void BM_ProbeZamVerb(benchmark::State& state) { probe_one(state, "/usr/lib/vst3/ZamVerb.vst3"); }

void BM_ScanFolderOf32Bundles(benchmark::State& state) {
    tarvel::vst3fixture::TempTree tree;
    const fs::path folder = tree.folder("plugins");
    std::size_t bundles = 0;
    for (const auto& entry : fs::directory_iterator("/usr/lib/vst3")) {
        fs::create_directory_symlink(entry.path(), folder / entry.path().filename());
        ++bundles;
    }
    for (int i = 1; i <= 15; ++i) {
        fs::copy(tarvel::vst3fixture::fixture_bundle("fixture_gain"), folder / ("Gain" + std::to_string(i) + ".vst3"),
                 fs::copy_options::recursive);
        ++bundles;
    }
    std::chrono::duration<double, std::milli> spent{0};
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const ScanResult result = scan_vst3_bundles({folder}, child);
        spent += std::chrono::steady_clock::now() - start;
        if (!result.errors.empty() || result.descriptors.size() != 18) state.SkipWithError("scan failed");
    }
    state.counters["bundles"] = static_cast<double>(bundles);
    state.counters["ms_per_bundle"] = spent.count() / static_cast<double>(state.iterations() * bundles);
}

BENCHMARK(BM_SpawnOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeGainFixture)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProbeZamVerb)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScanFolderOf32Bundles)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
