// Cost of building the style registry (the 54 built-in manifests and the compatibility styles,
// each validated and copied in) and of looking a style up in the built registry.

#include <benchmark/benchmark.h>

#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"

namespace {

using namespace tarvel::arranger;

// A fresh registry each iteration, from the manifest lists.
void BM_BuildStyleRegistry(benchmark::State& state) {
    for (auto _ : state) {
        StyleRegistry registry = build_style_registry();
        benchmark::DoNotOptimize(registry);
    }
}
BENCHMARK(BM_BuildStyleRegistry);

// The 54 built-in manifests built from the catalogue tables.
void BM_BuildBuiltinManifests(benchmark::State& state) {
    for (auto _ : state) {
        for (BuiltinStyle style : all_builtin_styles()) {
            StyleManifest manifest = builtin_style_manifest(style);
            benchmark::DoNotOptimize(manifest);
        }
    }
}
BENCHMARK(BM_BuildBuiltinManifests);

// A registered id, a compatibility id (searched after the registered map) and an unknown id.
void BM_LookupStyle(benchmark::State& state, std::string_view id) {
    const StyleRegistry& registry = global_style_registry();
    for (auto _ : state) {
        auto found = lookup_style(registry, id);
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK_CAPTURE(BM_LookupStyle, registered, std::string_view("rock"));
BENCHMARK_CAPTURE(BM_LookupStyle, compatibility, std::string_view("jazz-ballad"));
BENCHMARK_CAPTURE(BM_LookupStyle, unknown, std::string_view("polka"));

}  // namespace
