/*
 * Builds a guitar part from a song, a style and a setup, and hands it back only once its admission
 * has been proved. A song with comping controls other than rests is first turned into a controlled
 * lane, planned on the lane's song, and given its written chord ids back at the end. Stroke lists
 * are made per harmonic chord, their first strokes anchor the voicing search, and the laid-out
 * strokes become notes. Lists are matched to chords by position, so each walk over the chords must
 * skip explicit no-chords in the same way. The first step to fail returns its error.
 */
#include "arranger-core/strum/planning/catalog_builder.hpp"

#include <algorithm>
#include <cmath>

#include "arranger-core/strum/admission/verify.hpp"
#include "arranger-core/strum/catalog/roles/style_picking.hpp"
#include "arranger-core/strum/catalog/score/notes.hpp"
#include "arranger-core/strum/catalog/score/physical.hpp"
#include "arranger-core/strum/catalog/score/strokes.hpp"
#include "arranger-core/strum/common/detail/planning_inputs.hpp"
#include "arranger-core/strum/common/planning_operations.hpp"
#include "arranger-core/strum/planning/material/detail/shared_material.hpp"
#include "arranger-core/style/id_and_errors/guitar_instruction_error.hpp"
#include "arranger-core/style/id_and_errors/style_registry_error.hpp"
#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::uint32_t catalog_policy_revision = 2;
constexpr std::uint8_t no_chart_pulse_byte = no_chart_pulse;

GuitarError song_input(std::string text) { return GuitarError{GuitarError::SongInput{std::move(text)}}; }

// Comping rests, kind 3, are left out because they become rest ranges and need no lane. A song
// with rests alone is therefore planned directly.
bool is_comping_control(const sequencer::PlaybackInstruction& instruction) {
    return instruction.target == sequencer::PlaybackTarget::Comping && instruction_kind(instruction) != 3;
}

// The first stroke of each harmonic chord, or its start when it has none.
std::vector<std::uint64_t> chord_anchors(const sequencer::Song& song, const StrokeLists& lists) {
    std::vector<std::uint64_t> anchors;
    std::size_t list = 0;
    for (const sequencer::ChordEvent& chord : song.chords) {
        if (is_explicit_no_chord(chord)) continue;
        // The list index advances only for harmonic chords. In C, N.C., F the F reads list 1, not
        // list 2.
        const auto& strokes = lists[list++];
        anchors.push_back(strokes.empty() ? chord.start_tick : strokes.front().tick);
    }
    return anchors;
}

// Gathers silences of two kinds: 0 for explicit no-chords and 3 for comping rests. The
// instructions are normalised first, and a failure there is returned as a guitar error.
std::expected<void, GuitarError> add_rest_ranges(GuitarPerformance& p, const sequencer::Song& song) {
    for (const sequencer::ChordEvent& chord : song.chords) {
        if (is_explicit_no_chord(chord)) {
            p.rests.push_back({chord.start_tick, base::saturating_add(chord.start_tick, chord.length_ticks), 0});
        }
    }
    const auto normalized = guitar_error_from_instruction_error(
        sequencer::normalize_playback_instructions(song.playback_instructions, song.length_ticks));
    if (!normalized) return std::unexpected(normalized.error());
    for (const sequencer::PlaybackInstruction& i : *normalized) {
        if (i.target == sequencer::PlaybackTarget::Comping && instruction_kind(i) == 3) {
            p.rests.push_back({i.start_tick, i.end_tick, 3});
        }
    }
    return {};
}

}  // namespace

std::expected<GuitarPerformance, GuitarError> plan_catalog_guitar(const sequencer::Song& song,
                                                                  const StyleManifest& manifest,
                                                                  const GuitarSetup& setup, std::uint32_t revision,
                                                                  std::uint8_t chart_pulse) {
    if (!std::ranges::any_of(song.playback_instructions, is_comping_control)) {
        return build_catalog_guitar_score(song, manifest, setup, 0, nullptr, revision, chart_pulse);
    }
    auto lane = build_controlled_lane(song);
    if (!lane) return std::unexpected(lane.error());
    // The lane is passed along with its own song because the stroke lists and chord ids are looked
    // up between them. It lives in this function, so the pointer stays valid for the whole call.
    return build_catalog_guitar_score(lane->song, manifest, setup, 0, &*lane, revision, chart_pulse);
}

std::expected<GuitarPerformance, GuitarError> build_catalog_guitar_score(
    const sequencer::Song& song, const StyleManifest& manifest, const GuitarSetup& setup, std::uint8_t meter_factor,
    const ControlledLane* lane, std::uint32_t revision, std::uint8_t chart_pulse) {
    auto validated = validate_planning_inputs(song, manifest, setup);
    if (!validated) return std::unexpected(validated.error());
    const auto texture = guitar_texture_for_style(manifest);
    if (!texture) return std::unexpected(texture.error());

    GuitarSourceRecord source;
    source.manifest = manifest;
    source.setup = *validated;
    source.revision = revision;
    source.chart_pulse = chart_pulse;
    source.meter_factor = meter_factor;
    source.texture = texture->texture;

    // The ceiling is worked out from the source record, so its fields are filled in before this
    // call.
    const float ceiling = source_planning_ceiling(source, catalog_policy_revision);
    // Both limits are inclusive. Testing the negated range also refuses a tempo that is not a
    // number, since its comparisons are false.
    if (!(song.tempo >= manifest.tempo.minimumBpm && song.tempo <= ceiling)) {
        return std::unexpected(song_input(
            "native catalog planning tempo is outside the declared style/ALT ceiling; practice generation must use "
            "its explicit reference-clock policy"));
    }
    // Only the outcome is used here: a song whose meter cannot be split into fragments is refused
    // before strokes are planned.
    if (auto fragments = physical_meter_fragments(song); !fragments) return std::unexpected(fragments.error());
    auto lists = build_stroke_lists(song, source);
    if (!lists) return std::unexpected(lists.error());
    // Each list is replaced by the lane's version, computed from the original. This has to happen
    // before the anchors are taken, or the voicing search would be timed on strokes the part does
    // not play.
    if (lane) {
        std::size_t list = 0;
        for (const sequencer::ChordEvent& chord : song.chords) {
            if (is_explicit_no_chord(chord)) continue;
            (*lists)[list] = lane_stroke_list(*lane, chord, (*lists)[list]);
            ++list;
        }
    }
    const std::vector<std::uint64_t> anchors = chord_anchors(song, *lists);
    auto spans = plan_shared_material(song, source.setup, ceiling, anchors);
    if (!spans) return std::unexpected(spans.error());

    GuitarPerformance p;
    p.spans = std::move(*spans);
    // A chart pulse decides the schema even when there is a lane, giving 3. Without one, a lane
    // gives 2 and a plain song 1.
    p.schema = chart_pulse != no_chart_pulse_byte ? 3 : (lane ? 2 : 1);
    p.meter_points = song.meter_map;
    if (lane) p.instructions = lane->controls;
    // The source is moved into the record, so later code reads it through the record's first
    // source, as the loop count below does.
    p.sources.push_back(std::move(source));
    p.length_ticks = song.length_ticks;
    p.policy_revision = catalog_policy_revision;
    p.tempo_bpm = song.tempo;
    p.numerator = song.time_signature.numerator;
    p.denominator = song.time_signature.denominator;
    p.ticks_per_quarter = song.ticks_per_quarter;
    p.admission.policy_revision = catalog_policy_revision;
    p.admission.planning_tempo = ceiling;
    p.admission.loops = p.sources.front().setup.loops;

    // The rests are in place before the record goes to the stroke layout.
    if (auto rests = add_rest_ranges(p, song); !rests) return std::unexpected(rests.error());
    auto layout = layout_physical_strokes(p, *lists);
    if (!layout) return std::unexpected(layout.error());
    p.admission.omissions = std::move(layout->omissions);
    if (auto notes = write_notes_and_touch(p, layout->strokes, lane ? &*lists : nullptr); !notes) {
        return std::unexpected(notes.error());
    }
    // Ids are mapped back only after notes and omissions exist, since planning on the lane's song
    // gives them lane ids. It comes before admission so that the proof covers the record in the
    // form it is returned.
    if (lane) {
        // The lane holds every chord id it produced, so a missing one is a broken lane.
        const auto written_id = [&](std::string& id) {
            const auto origin = lane->chord_origin.find(id);
            if (origin == lane->chord_origin.end()) base::invariant_failure("controlled lane holds its chord ids");
            id = origin->second;
        };
        for (HarmonicSpan& span : p.spans) written_id(span.chord_id);
        for (GuitarNote& note : p.notes) written_id(note.chord_id);
        for (OmissionRecord& omission : p.admission.omissions) written_id(omission.chord_id);
    }
    // This step comes last because a later change to the record would not be covered by the proof.
    if (auto proven = admit_and_reverify(p); !proven) return std::unexpected(proven.error());
    return p;
}

}  // namespace tarvel::arranger
