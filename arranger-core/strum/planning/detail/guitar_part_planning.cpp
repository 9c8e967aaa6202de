/*
 * Plans a strummed guitar part by running a song, a style manifest and a setup through a fixed
 * chain: checks, a voicing search, a gesture build and a final proof. plan_guitar_part drives the
 * chain and returns the first error it meets, so later steps can rely on what earlier ones
 * accepted. The spans found by the search move into a record made by assemble_record, and the
 * build and the proof then work on that same record. Only a record that passes both reaches the
 * caller.
 */
#include "arranger-core/strum/planning/guitar_part_planning.hpp"

#include <cmath>

#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/strum/catalog/roles/style_picking.hpp"
#include "arranger-core/strum/common/detail/planning_inputs.hpp"
#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/strum/planning/build/detail/gesture_build.hpp"
#include "arranger-core/strum/planning/material/detail/material_planning.hpp"
#include "arranger-core/strum/planning/material/detail/shared_material.hpp"
#include "arranger-core/style/id_and_errors/style_registry_error.hpp"
#include "base-core/checked_math.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::uint32_t legacy_policy_revision = 1;
constexpr std::uint8_t no_meter_factor = 3;
constexpr double release_ms = 10.0;

GuitarError song_input(std::string text) { return GuitarError{GuitarError::SongInput{std::move(text)}}; }

// Fills in what is known before strokes exist: the source, the harmonic spans, the silences and
// the song's metric header. Gestures and notes are not set here. make_harmonic_spans writes source
// 0, which matches the single source pushed below.
GuitarPerformance assemble_record(const sequencer::Song& song, const StyleManifest& manifest, const GuitarSetup& setup,
                                  std::uint8_t family, std::vector<HarmonicSpan> spans) {
    GuitarPerformance p;
    p.admission.policy_revision = legacy_policy_revision;
    p.admission.planning_tempo = manifest.tempo.maximumBpm;
    p.admission.loops = setup.loops;
    p.meter_points = song.meter_map;
    GuitarSourceRecord source;
    source.manifest = manifest;
    source.setup = setup;
    source.chart_pulse = no_chart_pulse;
    source.meter_factor = no_meter_factor;
    source.texture = family;
    p.sources.push_back(std::move(source));
    p.spans = std::move(spans);
    // Silences from no-chord symbols are recorded as kind 0 and those from comping rests as kind
    // 3, so that readers can tell the two apart.
    for (const sequencer::ChordEvent& chord : song.chords) {
        if (is_explicit_no_chord(chord)) {
            p.rests.push_back({chord.start_tick, base::saturating_add(chord.start_tick, chord.length_ticks), 0});
        }
    }
    for (const sequencer::PlaybackInstruction& i : song.playback_instructions) {
        if (i.target == sequencer::PlaybackTarget::Comping && instruction_kind(i) == 3) {
            p.rests.push_back({i.start_tick, i.end_tick, 3});
        }
    }
    p.length_ticks = song.length_ticks;
    p.schema = 1;
    p.policy_revision = legacy_policy_revision;
    p.tempo_bpm = song.tempo;
    p.numerator = song.time_signature.numerator;
    p.denominator = song.time_signature.denominator;
    p.ticks_per_quarter = song.ticks_per_quarter;
    return p;
}

}  // namespace

std::expected<GuitarPerformance, GuitarError> plan_guitar_part(const sequencer::Song& song,
                                                               const StyleManifest& manifest,
                                                               const GuitarSetup& setup) {
    auto validated = validate_planning_inputs(song, manifest, setup);
    if (!validated) return std::unexpected(validated.error());
    if (validated->playing_mode != no_playing_mode) {
        return std::unexpected(GuitarError{GuitarError::Options{"explicit playing modes require catalog planning"}});
    }
    const auto style = admit_planner_style(manifest);
    if (!style) return std::unexpected(style.error());
    const float ceiling = manifest.tempo.maximumBpm;
    // NaN compares false against both bounds, so it would slip through without the finite check.
    // Both bounds themselves are accepted.
    if (!std::isfinite(song.tempo) || song.tempo < manifest.tempo.minimumBpm || song.tempo > ceiling) {
        return std::unexpected(song_input("song tempo outside captured style range"));
    }
    if (auto metric = check_metric_preparation(song); !metric) return std::unexpected(metric.error());
    auto spans =
        search_shared_material(song, *validated, MaterialMode::Constrained, ceiling, shared_material_budget, {});
    if (!spans) return std::unexpected(spans.error());

    GuitarPerformance p = assemble_record(song, manifest, *validated, style->family, std::move(*spans));
    const std::uint16_t tpq = song.ticks_per_quarter;
    // Times turn into ticks at the style's maximum tempo, where a millisecond covers the most
    // ticks, so the lengths also suffice at slower tempos. At 480 ticks per quarter, 10 ms is 9.6
    // ticks at 120 BPM but 4.8 at 60, before rounding.
    const GuitarBuildParameters parameters{*validated,
                                           song,
                                           guitar_ms_to_ticks(validated->min_gate_ms, ceiling, tpq),
                                           guitar_ms_to_ticks(release_ms, ceiling, tpq),
                                           ceiling,
                                           style->family};
    if (auto built = build_guitar_gestures(p, parameters); !built) return std::unexpected(built.error());
    if (auto proven = admit_and_reverify(p); !proven) return std::unexpected(proven.error());
    return p;
}

}  // namespace tarvel::arranger
