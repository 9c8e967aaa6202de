/*
 * Composes a band accompaniment with a guitar role over one eight-bar chart for each built-in
 * style and prints the note count or the error. A style that yields no options or no plan is
 * reported and skipped, so the loop still reaches the rest. The compiled performance is the only
 * thing asserted; the ok count is just printed.
 */
#include <gtest/gtest.h>

#include "arranger-core/accompaniment/band/compose.hpp"
#include "arranger-core/accompaniment/section_arrangement/plan_validation.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "test-support/composer/charts.hpp"
#include "test-support/composer/guitar_options.hpp"

namespace tarvel::arranger {
namespace {

TEST(BandGuitar, Explore) {
    test_charts::ChartShape shape;
    shape.bars = 8;
    shape.sections = 2;
    const auto song = test_charts::chart_song(shape);
    sequencer::PerformanceSequence sequence;
    // Plays section-1 twice, then section-2, then section-1 again, so each plan has to cover an
    // immediate repeat and a later return.
    sequence.steps = {{"a1", "section-1", 1}, {"a2", "section-1", 1}, {"b", "section-2", 1}, {"a3", "section-1", 1}};
    auto performed = sequencer::compile_performance(song, sequence);
    ASSERT_TRUE(performed.has_value());
    int ok = 0;
    for (std::size_t i = 0; i < builtin_style_count; ++i) {
        const auto& manifest = lookup_style(global_style_registry(), builtin_style_id(static_cast<BuiltinStyle>(i)))->get();
        auto options = test_guitar::guitar_role_options(manifest);
        if (!options) { std::printf("%s: options %s\n", manifest.id.text.c_str(), to_string(options.error()).c_str()); continue; }
        auto plan = compose_band_accompaniment(song, sequence, *performed, manifest, *options, std::nullopt);
        if (!plan) { std::printf("%s: %s\n", manifest.id.text.c_str(), plan.error().c_str()); continue; }
        ++ok;
        std::printf("%s: ok notes %zu\n", manifest.id.text.c_str(), plan->guitar_source->performance.notes.size());
    }
    std::printf("ok %d\n", ok);
}

}  // namespace
}  // namespace tarvel::arranger
