// In a swung or triplet style the bass and the kick swing with the cymbal: a displaced off-beat
// once landed a sixteenth after its straight place, which the swing then put halfway between the
// cymbal's swung off-beat and the next beat, 160 ticks behind the hats. Every style, both takes,
// three tempi: each bass note and kick stroke starts on a beat or a triplet of it (the swung
// off-beat is the last triplet) within the humaniser's spread, and without humanising exactly on
// the cymbal's tick wherever the cymbal plays the same place.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "arranger-core/generate/catalog_composition/detail/catalog_style_profiles.hpp"
#include "arranger-core/generate/catalog_composition/drum_generation.hpp"
#include "arranger-core/generate/engine/engine_bass.hpp"
#include "arranger-core/strum/generation_style.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer/charts.hpp"

namespace tarvel::arranger {
namespace {

constexpr std::uint64_t quarter = 960;
constexpr std::uint64_t triplet = quarter / 3;

// The largest timing offset a humaniser draws: style scale at most 2, times 1/80 of a quarter.
constexpr std::int64_t humaniser_spread = 2 * quarter / 80;

// The nearest beat or triplet of a beat to `tick`.
std::uint64_t nearest_grid_tick(std::uint64_t tick) {
    const std::uint64_t below = tick / triplet * triplet;
    return tick - below <= below + triplet - tick ? below : below + triplet;
}

struct Take {
    std::vector<std::uint64_t> kicks;
    std::vector<std::uint64_t> cymbals;
    std::vector<std::uint64_t> bass;
};

Take compose_take(const StyleManifest& manifest, float tempo, std::uint32_t take, std::uint8_t humanize_off) {
    const sequencer::Song song =
        test_charts::chart_song({.tempo = test_charts::fitted_tempo(manifest, tempo), .bars = 8});
    GenerationOptions options = default_generation_options();
    options.take_offsets.drums = take;
    options.take_offsets.bass = take;
    options.humanize_off = humanize_off;
    const auto resolved = validate_generation_options(options);
    EXPECT_TRUE(resolved.has_value());
    if (!resolved) return {};

    Take composed;
    const GenerationOptions drum_options = part_generation_options(
        *resolved, resolved->take_offsets.drums, resolved->intensity_modes.drums, resolved->part_controls.drums);
    const auto hits =
        generate_section_drums(song, manifest.engine, drum_options, test_charts::supported_chord_indices(song),
                               test_charts::planning_tempo(manifest));
    EXPECT_TRUE(hits.has_value());
    const auto cymbal = static_cast<DrumKind>(
        catalog_style_profile(static_cast<std::uint8_t>(*manifest.engine.catalogRecipe)).cymbal_kind);
    for (const DrumHit& hit : hits.value_or(std::vector<DrumHit>{})) {
        // A fill is its own figure, in whatever subdivision it rolls.
        if (hit.fill != 0) continue;
        if (hit.kind == DrumKind::Kick) composed.kicks.push_back(hit.start);
        if (hit.kind == cymbal) composed.cymbals.push_back(hit.start);
    }

    const GenerationOptions bass_options = part_generation_options(
        *resolved, resolved->take_offsets.bass, resolved->intensity_modes.bass, resolved->part_controls.bass);
    const auto line =
        compose_bass_score(song, test_charts::supported_chords(song), assemble_generation_style(manifest.id, manifest),
                           bass_options, test_charts::bass_planning_tempo(manifest, song.tempo));
    EXPECT_TRUE(line.has_value());
    for (const BassEvent& event : line.value_or(std::vector<BassEvent>{})) {
        composed.bass.push_back(event.start_tick);
    }
    return composed;
}

void expect_on_the_grid(const std::vector<std::uint64_t>& starts, const std::vector<std::uint64_t>& cymbals,
                        std::int64_t spread, const std::string& where) {
    for (const std::uint64_t start : starts) {
        const std::uint64_t grid = nearest_grid_tick(start);
        const auto off = static_cast<std::int64_t>(start) - static_cast<std::int64_t>(grid);
        EXPECT_LE(std::abs(off), spread) << where << ": start " << start << " is off the triplet grid";
        if (spread != 0) continue;
        const auto beside = std::ranges::find_if(
            cymbals, [&](std::uint64_t c) { return (c > start ? c - start : start - c) <= triplet / 2; });
        if (beside != cymbals.end()) {
            EXPECT_EQ(start, *beside) << where << ": start " << start << " misses the cymbal beside it";
        }
    }
}

TEST(SwungStyleGrid, BassAndKickLandOnTheGrooveGridWithTheCymbal) {
    for (const BuiltinStyle style : all_builtin_styles()) {
        const StyleManifest manifest = builtin_style_manifest(style);
        if (!manifest.engine.grooveFeel || manifest.engine.grooveFeel->kind == rhythm::GrooveKind::Straight) {
            continue;
        }
        const float tempi[] = {manifest.tempo.minimumBpm, manifest.tempo.preferredBpm, manifest.tempo.maximumBpm};
        for (const float tempo : tempi) {
            for (const std::uint32_t take : {0u, 1u}) {
                for (const std::uint8_t humanize_off : {std::uint8_t{0}, std::uint8_t{1}}) {
                    const Take composed = compose_take(manifest, tempo, take, humanize_off);
                    const std::int64_t spread = humanize_off != 0 ? 0 : humaniser_spread;
                    const std::string where = fmt::format("{} at {} BPM, take {}, humanised {}",
                                                          builtin_style_id(style), tempo, take, humanize_off == 0);
                    expect_on_the_grid(composed.kicks, composed.cymbals, spread, where + ", kick");
                    expect_on_the_grid(composed.bass, composed.cymbals, spread, where + ", bass");
                }
            }
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
