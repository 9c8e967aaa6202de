/*
 * Passes one vector through composing, placing, thinning and lengthening, each step editing what
 * the previous one left. Errors can come from composing and from the playability check, and either
 * ends the run.
 */
#include "arranger-core/generate/chart_meter/chart_meter_bass.hpp"

#include "arranger-core/generate/engine/catalog_bass.hpp"
#include "arranger-core/playability/entry/bass_playability.hpp"

namespace tarvel::arranger {

std::expected<std::vector<BassEvent>, GenerationError> compose_chart_meter_bass(const sequencer::Song& song,
                                                                                const EngineSettings& engine,
                                                                                const GenerationOptions& options,
                                                                                const MeasureGrid& chart_grid,
                                                                                float tempo_ceiling) {
    // Folds the bass take, intensity mode and controls into one set of options, so the other
    // roles' settings have no influence.
    const GenerationOptions bass_options = part_generation_options(
        options, options.take_offsets.bass, options.intensity_modes.bass, options.part_controls.bass);
    auto line = compose_catalog_bass(song, engine, bass_options, chart_grid);
    if (!line) return std::unexpected(line.error());
    // The chart song is the song itself: its measures are the chart's.
    place_chart_bass_line(song, engine, bass_options, *line, chart_grid, song);
    // Runs after placing because humanised starts change the distances between notes, and those
    // decide whether the hand can recover in time.
    const auto playable =
        check_bass_playability(chart_bass_recovery_ms, chart_bass_max_leap, song, *line, tempo_ceiling);
    if (!playable) return std::unexpected(playable.error());
    // Thinning for playability opens gaps; connected notes ring on into them again.
    extend_connected_bass_notes(song, bass_options.intensity, *line);
    return line;
}

}  // namespace tarvel::arranger
