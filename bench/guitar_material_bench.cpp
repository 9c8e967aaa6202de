// The strum planner's material and planning entries: both entries on a 32-bar chart for one style
// of each planner family (time per bar), the phrase optimiser at capacity (4096 looping spans of
// 24 candidates: edge and path evaluations per second), and the voicing material search at its
// node and leaf caps (nodes per second), and assembly of 4096 occurrences near its scan budget.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <array>
#include <stdexcept>

#include "arranger-core/strum/catalog/roles/style_picking.hpp"
#include "arranger-core/strum/compose/assembly/guitar_assembly.hpp"
#include "arranger-core/strum/planning/catalog_builder.hpp"
#include "arranger-core/strum/planning/guitar_part_planning.hpp"
#include "fret-core/material/voicing_material_search.hpp"
#include "fret-core/phrase/layout/step_ordering.hpp"
#include "fret-core/phrase/search/phrase_search.hpp"
#include "test-support/composer/planner_test_records.hpp"

namespace tarvel::arranger {
namespace {

// Each benchmark prepares its input before the timed loop, runs one planner or search call per
// pass, and then turns the work done into counters. The two planning entries build a fresh chart
// per style, while the phrase and assembly benchmarks share large fixtures held in function-local
// statics, built on first use and only read afterwards. Edge building comes before path search, so
// the path benchmark makes its edges once outside its loop. Planning, phrase and assembly calls
// that return an error inside a loop throw, so a refusal is never reported as a timing.
constexpr std::uint64_t chart_bars = 32;
constexpr std::string_view progression[] = {"C", "Am7", "Fmaj7", "G7", "Em", "Dm7", "Bb", "A7"};

// The benchmark argument is used as an index into this array without a bounds check. Both planning
// benchmarks register 0 to 8, so a change in the number of styles needs the same change in those
// ranges.
constexpr std::array<BuiltinStyle, 9> family_styles = {
    BuiltinStyle::ModernPop, BuiltinStyle::ClassicRock, BuiltinStyle::TraditionalBlues,
    BuiltinStyle::Funk,      BuiltinStyle::Swing,       BuiltinStyle::Folk,
    BuiltinStyle::Reggae,    BuiltinStyle::BossaNova,   BuiltinStyle::Soul,
};

sequencer::Song chart_at(float tempo) {
    planner_test::Chart chart;
    chart.tempo = tempo;
    chart.bars = chart_bars;
    chart.progression = progression;
    return planner_test::chart_song(chart);
}

void per_bar(benchmark::State& state) {
    // The library multiplies the value by the iterations, divides by the elapsed time and then
    // inverts, which gives seconds per bar. For example, 10 passes in 0.32 s are 320 bars at 1000
    // bars per second, shown as 0.001 s.
    state.counters["bar"] = benchmark::Counter(
        static_cast<double>(chart_bars), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PlanCatalogGuitar(benchmark::State& state) {
    const BuiltinStyle style = family_styles[static_cast<std::size_t>(state.range(0))];
    const StyleManifest manifest = builtin_style_manifest(style);
    GuitarSourceRecord source;
    // Only the manifest is filled in, because this record serves just to obtain the tempo ceiling
    // below. The planner gets the manifest and the setup as separate arguments.
    source.manifest = manifest;
    // The chart runs at 100 BPM unless the style's range excludes it: a minimum of 120 would give
    // 120, and a ceiling of 90 would give 90. std::clamp requires the minimum not to exceed the
    // ceiling.
    const sequencer::Song song =
        chart_at(std::clamp(100.0f, manifest.tempo.minimumBpm, source_planning_ceiling(source, 2)));
    const GuitarSetup setup = planner_test::standard_setup(4);
    for (auto _ : state) {
        auto record = plan_catalog_guitar(song, manifest, setup, 1, no_chart_pulse);
        if (!record) throw std::runtime_error(format_guitar_error(record.error()));
        benchmark::DoNotOptimize(record);
    }
    state.SetLabel(std::string(builtin_style_id(style)));
    per_bar(state);
}
BENCHMARK(BM_PlanCatalogGuitar)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

void BM_PlanGuitarPart(benchmark::State& state) {
    const BuiltinStyle style = family_styles[static_cast<std::size_t>(state.range(0))];
    const StyleManifest manifest = builtin_style_manifest(style);
    // Admission is tested once, ahead of the loop, so a style this entry does not take is reported
    // as skipped and the remaining styles still run.
    if (!admit_planner_style(manifest)) {
        state.SkipWithError("style not admitted by the planning entry");
        return;
    }
    // The upper bound here is the manifest's own maximum tempo, not the source planning ceiling
    // used for the catalogue entry.
    const sequencer::Song song = chart_at(std::clamp(100.0f, manifest.tempo.minimumBpm, manifest.tempo.maximumBpm));
    GuitarSetup setup;
    for (auto _ : state) {
        auto record = plan_guitar_part(song, manifest, setup);
        if (!record) throw std::runtime_error(format_guitar_error(record.error()));
        benchmark::DoNotOptimize(record);
    }
    state.SetLabel(std::string(builtin_style_id(style)));
    per_bar(state);
}
BENCHMARK(BM_PlanGuitarPart)->DenseRange(0, 8)->Unit(benchmark::kMillisecond);

// 4096 looping steps of 24 candidates each, drawn from four chords' material.
struct CapacityPhrase {
    std::vector<fret::PhraseStep> steps;
    fret::CandidateTables tables;
    fret::StepOrdering ordering;
    fret::ArrangementBudgets budgets;

    CapacityPhrase() {
        // Pitch classes count semitones from C, so these are the triads C, Am, F and G.
        const std::vector<std::vector<std::uint8_t>> chords = {{0, 4, 7}, {9, 0, 4}, {5, 9, 0}, {7, 11, 2}};
        std::vector<fret::PhraseStep> material;
        for (const auto& tones : chords) {
            fret::VoicingSearchRequest request;
            // Giving the same tones as allowed and required asks for complete triads with no
            // foreign notes.
            request.allowed_pitch_classes = tones;
            request.required_pitch_classes = tones;
            request.candidate_budget = 24;
            // Standard tuning as MIDI note numbers, from low E (40) to high E (64).
            request.open_string_pitches = {40, 45, 50, 55, 59, 64};
            request.allow_inner_mutes = true;
            request.minimum_sounding_strings = 3;
            const auto found = fret::search_voicing_material(request);
            fret::PhraseStep step;
            for (const auto& c : found->candidates) step.candidates.push_back({c.pitches, c.voicing});
            material.push_back(std::move(step));
        }
        // Steps cycle through the four chords, each holding its own copy of the candidates: step 5
        // takes chord 1, and step 4095 takes chord 3, so the loop back to step 0 is again a chord
        // change.
        for (std::size_t s = 0; s < 4096; ++s) steps.push_back(material[s % material.size()]);
        // Both budgets are set to their limits because the phrase is large: 24 candidates on
        // either side make 576 pairings between two neighbouring steps, or 2,359,296 around a loop
        // of 4096 steps.
        budgets.candidate_edges = fret::candidate_edges_budget_limit;
        budgets.path_search = fret::path_search_budget_limit;
        budgets.transition = {4, 48, 2, 3, 6, 2, 2, 2};
        budgets.static_weights = {1, 1, 1};
        // This flag and the last argument of order_phrase_steps both state that the phrase loops,
        // so they have to change together.
        budgets.loop = true;
        // The tables read the finished steps and budgets, and the ordering reads the tables, so
        // this sequence cannot be rearranged.
        tables = *fret::build_candidate_tables(steps, budgets);
        ordering = fret::order_phrase_steps(steps.size(), tables, true);
    }
};

const CapacityPhrase& capacity_phrase() {
    // Construction happens on the first call, which both callers make before their timed loop, and
    // the reference stays valid until the program exits.
    static const CapacityPhrase phrase;
    return phrase;
}

void BM_CandidateEdgesAtCapacity(benchmark::State& state) {
    const CapacityPhrase& p = capacity_phrase();
    std::uint64_t evaluations = 0;
    for (auto _ : state) {
        auto edges = fret::build_candidate_edges(p.tables, p.ordering, p.budgets, nullptr);
        if (!edges) throw std::runtime_error(fret::format_phrase_arrangement_error(edges.error()));
        // Overwritten on each pass rather than summed, since the rate counter below already
        // multiplies by the iterations.
        evaluations = edges->evaluations;
        benchmark::DoNotOptimize(edges);
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);
    state.counters["evaluations_per_s"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_CandidateEdgesAtCapacity)->Unit(benchmark::kMillisecond);

void BM_PathSearchAtCapacity(benchmark::State& state) {
    const CapacityPhrase& p = capacity_phrase();
    // Built from the same tables, ordering and budgets that the search receives, and left outside
    // the loop so that only the search is timed.
    const auto edges = fret::build_candidate_edges(p.tables, p.ordering, p.budgets, nullptr);
    std::uint64_t evaluations = 0;
    for (auto _ : state) {
        auto route = fret::path_search(edges->edges, p.tables, p.ordering, p.budgets);
        if (!route) throw std::runtime_error(fret::format_phrase_arrangement_error(route.error()));
        evaluations = route->evaluations;
        benchmark::DoNotOptimize(route);
    }
    state.counters["evaluations"] = static_cast<double>(evaluations);
    state.counters["evaluations_per_s"] =
        benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PathSearchAtCapacity)->Unit(benchmark::kMillisecond);

void BM_MaterialSearchAtCaps(benchmark::State& state) {
    fret::VoicingSearchRequest request;
    // All twelve pitch classes are allowed and none is required. With frets 0 to 24, a span of 8
    // and a single sounding string being enough, little is ruled out early and the search grows
    // large.
    request.allowed_pitch_classes = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    request.candidate_budget = 256;
    request.open_string_pitches = {40, 45, 50, 55, 59, 64};
    request.lowest_fret = 0;
    request.highest_fret = 24;
    request.maximum_fret_span = 8;
    request.minimum_sounding_strings = 1;
    request.allow_inner_mutes = true;
    std::uint64_t nodes = 0;
    std::uint64_t leaves = 0;
    for (auto _ : state) {
        auto result = fret::search_voicing_material(request);
        nodes = result->nodes_visited;
        leaves = result->leaves_evaluated;
        benchmark::DoNotOptimize(result);
    }
    state.counters["nodes"] = static_cast<double>(nodes);
    state.counters["leaves"] = static_cast<double>(leaves);
    state.counters["nodes_per_s"] =
        benchmark::Counter(static_cast<double>(nodes), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_MaterialSearchAtCaps)->Unit(benchmark::kMillisecond);

// 4096 one-bar occurrences: every other one plays a bar of a 64-bar captured source (each scanning
// the whole source), the others a disabled source.
struct AssemblyAtCapacity {
    CanonicalGuitarSourceMap sources;
    sequencer::Song performed;
    std::vector<SectionOccurrence> occurrences;
    // Items read over one whole assembly: the size of source A added once for each occurrence that
    // plays it, 2048 times in all.
    std::uint64_t scanned = 0;

    AssemblyAtCapacity() {
        planner_test::Chart chart;
        chart.tempo = 100.0f;
        chart.bars = 64;
        chart.progression = progression;
        const sequencer::Song written = planner_test::chart_song(chart);
        auto record = plan_catalog_guitar(written, builtin_style_manifest(BuiltinStyle::ModernPop),
                                          planner_test::standard_setup(4), 1, no_chart_pulse);
        if (!record) throw std::runtime_error(format_guitar_error(record.error()));
        const std::uint64_t bar = written.length_ticks / 64;
        const GuitarPerformance& p = *record;
        // Counted before the record is moved into the map below, as the move takes the contents
        // that p refers to.
        const std::uint64_t items = p.gestures.size() + p.notes.size() + p.spans.size() + p.rests.size();
        sources["A"] = {std::move(*record), 0, written.length_ticks};
        // The disabled source has no performance and takes the single bar straight after A, so the
        // two source ranges do not overlap.
        sources["B"] = {std::nullopt, written.length_ticks, written.length_ticks + bar};
        // Only the length changes for the performed song. Tempo and progression stay as they were,
        // so the bar length taken from the written song is used for its positions too.
        chart.bars = 4096;
        performed = planner_test::chart_song(chart);
        for (std::uint64_t k = 0; k < 4096; ++k) {
            const bool played = k % 2 == 0;
            const std::uint64_t source_bar = k % 64;
            // Occurrence 66 plays source bar 2, from 2 * bar, and lands at 66 * bar in the
            // performed song; occurrence 67 is odd and points at B's only bar. Since only even k
            // play, only the even bars of A are used.
            const std::uint64_t start = played ? source_bar * bar : written.length_ticks;
            occurrences.push_back(
                {fmt::format("o{}", k), played ? "A" : "B", start, start + bar, k * bar, (k + 1) * bar, 0});
            if (played) scanned += items;
        }
    }
};

void BM_AssemblyOf4096Occurrences(benchmark::State& state) {
    // Static because the library may call this function several times while it settles on an
    // iteration count, and planning the source again each time would be slow.
    static const AssemblyAtCapacity fixture;
    for (auto _ : state) {
        auto part =
            assemble_guitar_part(fixture.performed, fixture.sources, fixture.occurrences, AssemblyCheck::Unverified);
        if (!part) throw std::runtime_error(format_guitar_error(part.error()));
        benchmark::DoNotOptimize(part);
    }
    state.counters["scanned_items"] = static_cast<double>(fixture.scanned);
    state.counters["items_per_s"] =
        benchmark::Counter(static_cast<double>(fixture.scanned), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AssemblyOf4096Occurrences)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace tarvel::arranger
