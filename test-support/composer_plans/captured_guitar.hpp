#pragma once
// A captured guitar source at an exact note total, for the tests and benchmarks of the shared note
// budget: real rock parts of two lengths whose note counts share no factor, repeated under their own
// keys ("k00000", ...) until the captures hold exactly the total asked for. The song's part is the
// first of them, played once.

#include <cstdint>
#include <numeric>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/strum/planning/catalog_builder.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "test-support/composer/charts.hpp"

namespace tarvel::arranger::test_plans {

// The captured source, or none when no two planned parts have coprime note counts small enough to
// meet `total` exactly.
inline std::optional<CapturedGuitarSource> captured_source_with_notes(std::uint64_t total) {
    const StyleManifest& rock = lookup_style(global_style_registry(), "rock")->get();
    GuitarConfiguration configuration;
    configuration.setup.playing_mode = 6;
    std::vector<GuitarPerformance> parts;
    for (std::uint64_t bars = 1; bars <= 8; ++bars) {
        test_charts::ChartShape shape;
        shape.bars = bars;
        auto part = build_catalog_guitar_score(test_charts::chart_song(shape), rock, configuration.setup, 0, nullptr, 1,
                                               no_chart_pulse);
        if (part) parts.push_back(std::move(*part));
    }
    const GuitarPerformance* a = nullptr;
    const GuitarPerformance* b = nullptr;
    for (const auto& x : parts) {
        for (const auto& y : parts) {
            // Coprime counts below the total reach every total above their Frobenius number.
            if (!a && std::gcd(x.notes.size(), y.notes.size()) == 1 && x.notes.size() * y.notes.size() <= total) {
                a = &x;
                b = &y;
            }
        }
    }
    if (!a) return std::nullopt;
    std::uint64_t from_b = 0;
    while ((total - from_b * b->notes.size()) % a->notes.size() != 0) ++from_b;
    const std::uint64_t from_a = (total - from_b * b->notes.size()) / a->notes.size();
    CapturedGuitarSource source;
    source.performance = *a;
    source.occurrences = {{"k00000", "k00000", 0, a->length_ticks, 0, a->length_ticks, 0}};
    for (std::uint64_t i = 0; i < from_a + from_b; ++i) {
        const GuitarPerformance& part = i < from_a ? *a : *b;
        source.captures.emplace(fmt::format("k{:05}", i),
                                GuitarSourceCapture{part, configuration, 0, part.length_ticks});
    }
    return source;
}

}  // namespace tarvel::arranger::test_plans
