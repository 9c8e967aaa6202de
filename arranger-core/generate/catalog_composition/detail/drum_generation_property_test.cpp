// The drum part of every built-in style and of the family and compatibility styles over charts of
// several meters, tempi and section layouts: what the player, the solvers and the score rely on.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "arranger-core/generate/catalog_composition/drum_generation.hpp"
#include "arranger-core/playability/drum_kit/drum_limb_solver.hpp"
#include "arranger-core/playability/drum_recovery/drum_recovery_witness.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer/charts.hpp"
#include "test-support/composer/styles.hpp"

namespace tarvel::arranger {
namespace {

using sequencer::Song;
using test_charts::ChartShape;

struct Chart {
    const char* name;
    ChartShape shape;
};

const Chart charts[] = {
    {"4/4, one section, 8 bars", {.numerator = 4, .denominator = 4, .tempo = 120.0f, .bars = 8}},
    {"3/4, two sections, 12 bars", {.numerator = 3, .denominator = 4, .tempo = 96.0f, .bars = 12, .sections = 2}},
    {"6/8, three sections, 16 bars", {.numerator = 6, .denominator = 8, .tempo = 132.0f, .bars = 16, .sections = 3}},
    {"7/8, one section, 4 bars", {.numerator = 7, .denominator = 8, .tempo = 150.0f, .bars = 4}},
    {"2/4, two sections, 9 bars", {.numerator = 2, .denominator = 4, .tempo = 100.0f, .bars = 9, .sections = 2}},
    {"4/4 fast, four sections, 32 bars",
     {.numerator = 4, .denominator = 4, .tempo = 180.0f, .bars = 32, .sections = 4}},
};

// A style's drum part on one chart, at the tempo the chart is fitted to for that style.
struct Composed {
    Song song;
    float ceiling = 0.0f;
    std::expected<std::vector<DrumHit>, GenerationError> hits;
};

Composed compose(const StyleManifest& manifest, const ChartShape& shape, const GenerationOptions& options) {
    ChartShape fitted = shape;
    fitted.tempo = test_charts::fitted_tempo(manifest, shape.tempo);
    Composed out{test_charts::chart_song(fitted), test_charts::planning_tempo(manifest), {}};
    const auto chords = test_charts::all_chord_indices(out.song);
    out.hits = generate_section_drums(out.song, manifest.engine, options, chords, out.ceiling);
    return out;
}

const sequencer::Section* section_at(const Song& song, std::uint64_t tick) {
    for (const auto& section : song.sections) {
        if (tick >= section.start_tick && tick < section.end_tick) return &section;
    }
    return nullptr;
}

const sequencer::ChordEvent* chord_at(const Song& song, std::uint64_t tick) {
    for (const auto& chord : song.chords) {
        if (tick >= chord.start_tick && tick < chord.start_tick + chord.length_ticks) return &chord;
    }
    return nullptr;
}

// What every finished part must hold: part order, strokes inside the song, lengths and velocities
// the player accepts, and the chord, section and level of the place where each stroke sounds.
void expect_well_formed(const Song& song, const std::vector<DrumHit>& hits) {
    for (std::size_t i = 0; i < hits.size(); ++i) {
        const DrumHit& hit = hits[i];
        SCOPED_TRACE(fmt::format("hit {} at {} kind {}", i, hit.start, int(hit.kind)));
        if (i > 0) {
            const DrumHit& before = hits[i - 1];
            ASSERT_TRUE(before.start < hit.start || (before.start == hit.start && before.kind <= hit.kind));
        }
        ASSERT_GE(hit.duration, 1u);
        ASSERT_LE(hit.start + hit.duration, song.length_ticks);
        ASSERT_GE(hit.velocity, 1);
        ASSERT_LE(hit.velocity, 127);
        ASSERT_LE(static_cast<int>(hit.kind), 9);
        ASSERT_NE(hit.articulation, drum_articulation::choke);
        const auto* section = section_at(song, hit.start);
        ASSERT_NE(section, nullptr);
        EXPECT_EQ(hit.section_id, section->id);
        EXPECT_EQ(hit.level, section->velocity_level);
        const auto* chord = chord_at(song, hit.start);
        ASSERT_NE(chord, nullptr);
        EXPECT_EQ(hit.chord_id, chord->id);
    }
}

// The band composer's quick proof: two hands and two feet recover in time, and the witness
// re-verifies.
void expect_recoverable(const Song& song, const std::vector<DrumHit>& hits, float ceiling) {
    const auto witness = find_drum_recovery_witness(55, 70, song, hits, ceiling);
    ASSERT_TRUE(witness.has_value()) << format_generation_error(witness.error());
    const auto verified = verify_drum_recovery_witness(55, 70, song, hits, ceiling, *witness);
    EXPECT_TRUE(verified.has_value()) << format_generation_error(verified.error());
}

TEST(DrumGenerationProperties, EveryBuiltInStyleGivesAWellFormedRecoverablePart) {
    const auto options = test_charts::default_drum_options();
    for (const StyleManifest& manifest : builtin_style_manifests()) {
        for (const Chart& chart : charts) {
            SCOPED_TRACE(fmt::format("{}: {}", manifest.id.text, chart.name));
            const Composed part = compose(manifest, chart.shape, options);
            ASSERT_TRUE(part.hits.has_value()) << format_generation_error(part.hits.error());
            expect_well_formed(part.song, *part.hits);
            // Thinning ran at the planning tempo; the part must also pass at the song's own.
            expect_recoverable(part.song, *part.hits, part.ceiling);
            expect_recoverable(part.song, *part.hits, part.song.tempo);
        }
    }
}

TEST(DrumGenerationProperties, EveryBuiltInStyleAtEveryLevelAndTouchIsDeterministic) {
    for (std::uint8_t level = 0; level <= 2; ++level) {
        for (std::uint8_t touch = 0; touch <= 1; ++touch) {
            const auto options = test_charts::drum_options_with([&](GenerationOptions& o) {
                o.drum_pattern_level = static_cast<PatternLevel>(level);
                o.drum_touch_mode = touch;
                o.fill_level = 0.8f;
            });
            for (const StyleManifest& manifest : builtin_style_manifests()) {
                SCOPED_TRACE(fmt::format("{} level {} touch {}", manifest.id.text, level, touch));
                const ChartShape shape = {.bars = 8, .sections = 2};
                const Composed first = compose(manifest, shape, options);
                const Composed second = compose(manifest, shape, options);
                ASSERT_TRUE(first.hits.has_value()) << format_generation_error(first.hits.error());
                EXPECT_EQ(first.hits, second.hits);
                expect_well_formed(first.song, *first.hits);
                expect_recoverable(first.song, *first.hits, first.ceiling);
            }
        }
    }
}

TEST(DrumGenerationProperties, DifferentTakesOfOneStyleDiffer) {
    // The take offset moves the seed: variation, displacement and fills must follow it.
    const auto take = [](std::uint32_t offset) {
        return test_charts::drum_options_with([&](GenerationOptions& o) { o.take_offsets.drums = offset; });
    };
    const StyleManifest& pop = builtin_style_manifests()[0];
    const Composed a = compose(pop, {.bars = 16}, take(0));
    const Composed b = compose(pop, {.bars = 16}, take(1));
    ASSERT_TRUE(a.hits && b.hits);
    EXPECT_NE(*a.hits, *b.hits);
}

// The drummer the played rhythm controls prove a part for, at the song's own tempo.
DrummerSetup control_drummer() { return default_drummer_setup(); }

TEST(DrumGenerationProperties, ShortBuiltInPartsHaveAVerifiedLimbPlan) {
    // The limb solver tests every pair of required hits against its work budget, so this proof
    // runs on short charts. The recovery thinning lets either foot take a kick, but this drummer
    // kicks with the right foot only: a displaced kick a 32nd before the next (groove metal) is
    // too fast for it, and where beats are eighths a fill's open hat can start inside the hold
    // of the groove's closed hat. The solver may refuse such parts, but only physically.
    struct LimbChart {
        Chart chart;
        bool must_solve;
    };
    const LimbChart limb_charts[] = {
        {{"4/4, 4 bars", {.bars = 4}}, true},
        {{"4/4, 8 bars, two sections", {.bars = 8, .sections = 2}}, false},
        {{"2/4, 4 bars", {.numerator = 2, .bars = 4}}, true},
        {{"3/4, 4 bars, two sections", {.numerator = 3, .bars = 4, .sections = 2}}, false},
        {{"6/8, 4 bars", {.numerator = 6, .denominator = 8, .bars = 4}}, false},
        {{"7/8, 4 bars", {.numerator = 7, .denominator = 8, .tempo = 150.0f, .bars = 4}}, false},
    };
    const auto options = test_charts::default_drum_options();
    for (const StyleManifest& manifest : builtin_style_manifests()) {
        for (const LimbChart& limb_chart : limb_charts) {
            SCOPED_TRACE(fmt::format("{}: {}", manifest.id.text, limb_chart.chart.name));
            const Composed part = compose(manifest, limb_chart.chart.shape, options);
            ASSERT_TRUE(part.hits.has_value());
            const float ceiling = part.song.tempo;
            const auto plan = solve_drum_limbs(control_drummer(), part.song, *part.hits, ceiling);
            if (!plan) {
                EXPECT_FALSE(limb_chart.must_solve) << to_string(plan.error());
                EXPECT_EQ(plan.error().kind, DrumKitError::Kind::NoWitness) << to_string(plan.error());
                continue;
            }
            const auto verified = verify_drum_limb_plan(control_drummer(), part.song, *part.hits, ceiling, *plan);
            EXPECT_TRUE(verified.has_value()) << to_string(verified.error());
        }
    }
}

TEST(DrumGenerationProperties, EngineStylesGiveWellFormedDeterministicParts) {
    for (std::uint8_t level = 0; level <= 2; ++level) {
        const auto options = test_charts::drum_options_with([&](GenerationOptions& o) {
            o.drum_pattern_level = static_cast<PatternLevel>(level);
            o.take_offsets.drums = 1;  // a take whose seed wakes the legacy embellisher
        });
        for (const StyleManifest& manifest : test_styles::engine_path_styles()) {
            ASSERT_FALSE(manifest.engine.catalogRecipe.has_value());
            for (const Chart& chart : charts) {
                SCOPED_TRACE(fmt::format("{} (program {}) level {}: {}", manifest.id.text,
                                         int(manifest.engine.styleCodeB), level, chart.name));
                const Composed part = compose(manifest, chart.shape, options);
                ASSERT_TRUE(part.hits.has_value()) << format_generation_error(part.hits.error());
                EXPECT_FALSE(part.hits->empty());
                expect_well_formed(part.song, *part.hits);
                const Composed again = compose(manifest, chart.shape, options);
                EXPECT_EQ(part.hits, again.hits);
            }
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
