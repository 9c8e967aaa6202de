/*
 * Turns a chord chart into a drums-and-bass plan on its written bars. After the song, options,
 * style and meters are checked, bass and drums are composed on separate measure grids of the same
 * song. The bass is then admitted against a reference line at the style's maximum tempo, the parts
 * are assembled into a plan, and the bass touch is applied last, since it needs both the plan and
 * the admission. A separate path captures the chart source of each section at its place in the
 * written song.
 */
#include "arranger-core/plan/generation_entry/chart_meter_composition.hpp"

#include <fmt/format.h>
#include <algorithm>
#include <cmath>
#include <utility>

#include "arranger-core/generate/catalog_composition/composition_clock.hpp"
#include "arranger-core/generate/catalog_composition/drum_finishing.hpp"
#include "arranger-core/generate/catalog_composition/drum_generation.hpp"
#include "arranger-core/generate/chart_meter/chart_meter_bass.hpp"
#include "arranger-core/generate/engine/engine_bass.hpp"
#include "arranger-core/generate/engine/touch.hpp"
#include "arranger-core/generate/performance/drum_fills.hpp"
#include "arranger-core/generate/shared/unit_hash.hpp"
#include "arranger-core/plan/chart/plan.hpp"
#include "arranger-core/plan/generation_entry/detail/compatibility_adapter.hpp"
#include "arranger-core/plan/generation_entry/generation_entry.hpp"
#include "arranger-core/plan/section_arrangement/section_source.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "base-core/invariant.hpp"
#include "harmony-core/chord_symbol.hpp"
#include "sequencer-core/model/clock.hpp"
#include "sequencer-core/timing/chart_meter.hpp"

namespace tarvel::arranger {
namespace {

// The most written bars the support check will gather, which bounds its work and memory on a very
// long chart.
constexpr std::uint64_t max_supported_chart_bars = 4096;
// Compared with the manifest's recipe revision to allow 5/8. The next constant is a separate
// number handed to plan assembly, so changing one does not call for changing the other.
constexpr std::uint32_t sampled_recipe_revision = 4;
constexpr std::uint32_t chart_sampled_revision = 3;
constexpr std::uint16_t hand_recovery_ms = 55;
constexpr std::uint16_t foot_recovery_ms = 70;

std::unexpected<GenerationError> options_error(std::string_view text) { return std::unexpected(message_error(text)); }

// Used when the written chart itself is at fault, such as its clock, a meter or its harmony;
// options_error covers a request or style that does not fit.
std::unexpected<GenerationError> song_error(std::string text) {
    return std::unexpected(GenerationError{GenerationError::InvalidSong{std::move(text)}});
}

// The policies this composition leaves to the adapters that own them.
std::expected<void, GenerationError> refuse_other_policies(const sequencer::Song& song, const StyleManifest& manifest,
                                                           const GenerationOptions& options) {
    // Revision and pulse arrive as arguments, so a second policy inside the options could
    // contradict them.
    if (options.chart_meter) {
        return options_error(
            "prepare raw chart notes with an explicit policy argument, then capture the complete source clock");
    }
    // The finite test is needed because NaN compares false with both limits and would otherwise
    // pass as in range.
    if (!std::isfinite(song.tempo) || song.tempo < manifest.tempo.minimumBpm ||
        song.tempo > manifest.tempo.maximumBpm) {
        return options_error("chart composition needs an admitted style reference tempo");
    }
    if (options.slow_practice || options.alt_time != AltTime::Off) {
        return options_error("chart ALT and slow-practice policies require explicit source clock composition");
    }
    const TrackLocks& locks = options.locks;
    if (options.keyboard_mode != keyboard_disabled || options.guitar || locks.bass != 0 || locks.drums != 0 ||
        locks.guitar != 0 || locks.keyboard != 0) {
        return options_error("chart guitar and track locks require the source-owned capture adapter");
    }
    // Drum composition later dereferences this recipe, so its presence is settled before any part
    // is composed.
    if (!manifest.engine.catalogRecipe) return options_error("chart composition needs a catalog style recipe");
    return {};
}

// Phrase-end fills inside each section, taken by a seeded draw, and always one at its end.
void place_chart_fills(const sequencer::Song& song, const EngineSettings& engine, const GenerationOptions& drum_options,
                       const MeasureGrid& grid, std::vector<DrumHit>& hits) {
    // Written as a negation so that NaN also returns here. At level 0 even the section-end fill is
    // left out.
    if (!(drum_options.fill_level > 0.0f)) return;
    const FillPositionMap position_map = [&](std::uint64_t tick) {
        return catalog_swing_tick(grid, song, engine, tick);
    };
    for (const sequencer::Section& section : song.sections) {
        // A section of one tick or less has no room for a fill. The test also guarantees an end of
        // at least 2, so taking 1 from it below cannot wrap.
        if (section.end_tick <= section.start_tick + 1) continue;
        std::vector<std::uint64_t> boundaries;
        if (engine.fillProbability > 0.0f) {
            for (const CompositionMeasure& measure : grid.measures) {
                const std::uint64_t end = measure.start + measure.length;
                // Only measures with ordinals 3, 7, 11 and so on can close a phrase. An end equal
                // to the section's end is left out because it is added unconditionally below and
                // would otherwise be filled twice.
                if (measure.ordinal % 4 != 3 || end <= section.start_tick || end >= section.end_tick) continue;
                // The draw depends only on the seed, the boundary tick and the tag, so composing
                // again with the same seed puts the fills in the same places.
                const double draw = unit_hash(drum_options.base_seed, end, draw_tag("FILL"));
                // A larger draw or fill probability lowers the level needed. With probability 0.5
                // and draw 0.5 the threshold is 1 - (0.25 + 0.25) * 0.5 = 0.75, so a fill level of
                // 0.8 takes the fill and 0.7 does not.
                if (drum_options.fill_level >= 1.0 - (0.25 + 0.5 * draw) * engine.fillProbability) {
                    boundaries.push_back(end);
                }
            }
        }
        boundaries.push_back(section.end_tick);
        for (std::uint64_t boundary : boundaries) {
            // A boundary is the first tick after the fill, so the tick before it finds the measure
            // being closed. The boundary itself belongs to the next measure, or lies past the
            // song's end.
            const CompositionMeasure measure = measure_at_tick(grid, boundary - 1);
            plan_fill_with_policy(song, engine, drum_options, hits, FillRequest{section, boundary, measure.beat_ticks},
                                  position_map);
        }
    }
}

// Builds the drum part in a fixed order: score, fills, stroke adaptation, humanizing, reconciling,
// thinning, touch. Fills go in early so that the later steps treat them like the rest of the part.
std::expected<std::vector<DrumHit>, GenerationError> compose_chart_drums(const sequencer::Song& song,
                                                                         const EngineSettings& engine,
                                                                         const GenerationOptions& options,
                                                                         const MeasureGrid& grid, float ceiling) {
    const GenerationOptions drum_options = part_generation_options(
        options, options.take_offsets.drums, options.intensity_modes.drums, options.part_controls.drums);
    auto hits = compose_catalog_drum_score(song, engine, drum_options, grid);
    if (!hits) return std::unexpected(message_error(hits.error()));
    place_chart_fills(song, engine, drum_options, grid, *hits);
    // The composition has already refused styles without a recipe, so this can only trip if that
    // check is lost; it guards the dereference on the next line.
    if (!engine.catalogRecipe) base::invariant_failure("catalog checked");
    adapt_catalog_fill_strokes(static_cast<std::uint8_t>(*engine.catalogRecipe), *hits);
    humanize_chart_drum_hits(song, engine, drum_options, *hits, grid, song);
    reconcile_drum_hits(*hits);
    // Thinning is given the style's maximum tempo because the same gap in ticks lasts less time
    // when played faster: an eighth note takes 250 ms at 120 BPM but 125 ms at 240. The hand time
    // is passed before the foot time.
    if (auto thinned = thin_drum_hits_for_recovery(hand_recovery_ms, foot_recovery_ms, song, *hits, ceiling);
        !thinned) {
        return std::unexpected(thinned.error());
    }
    apply_drum_touch(song, options, *hits);
    return std::move(*hits);
}

// Apart from the 5/8 allowance, numerator and denominator must both match a listed signature, so a
// style that lists 3/4 does not thereby play 6/8.
bool style_plays_meter(const StyleManifest& manifest, std::uint8_t numerator, std::uint8_t denominator) {
    if (manifest.recipeRevision == sampled_recipe_revision && numerator == 5 && denominator == 8) return true;
    return std::ranges::find(manifest.supportedTimeSignatures, sequencer::TimeSignature{numerator, denominator}) !=
           manifest.supportedTimeSignatures.end();
}

}  // namespace

GenerationError chart_bass_admission_error(std::string_view style_id, const BassRealizationError& error) {
    return message_error(
        fmt::format("style {} chart bass admission failed: {}", style_id, format_bass_realization_error(error)));
}

std::expected<void, GenerationError> check_chart_meter_support(const sequencer::Song& song,
                                                               const StyleManifest& manifest,
                                                               std::uint32_t chart_meter_revision,
                                                               sequencer::SwingFeel pulse) {
    // Repeated here because this check can also be called on its own, without the composition's
    // earlier refusals.
    if (!manifest.engine.catalogRecipe) return options_error("chart meter support requires a declared catalog style");
    auto clock = sequencer::song_clock(song);
    if (!clock) return song_error(clock.error().message);
    std::vector<sequencer::ClockSpan> bars;
    auto spans = sequencer::clock_spans(*clock, 0, song.length_ticks);
    while (auto span = spans.next_clock_span()) {
        // The size is tested before adding, so 4096 bars pass and one more is refused. Gathering
        // all bars before admitting any means an overlong chart is reported as such, whatever
        // meters it holds.
        if (bars.size() == max_supported_chart_bars) {
            return options_error("chart meter support exceeds the bounded source bar count");
        }
        bars.push_back(*span);
    }
    for (const sequencer::ClockSpan& span : bars) {
        auto admitted =
            sequencer::admit_chart_meter(span.meter.numerator, span.meter.denominator, song.ticks_per_quarter,
                                         span.beat_groups, chart_meter_revision, pulse);
        if (!admitted) return song_error(sequencer::to_string(admitted.error()));
        // The style is asked about the bar's composition units, not the written meter itself. One
        // unit it cannot play refuses the whole song.
        for (const sequencer::CompositionUnit& unit : admitted->units) {
            if (!style_plays_meter(manifest, unit.numerator, unit.denominator)) {
                return options_error(fmt::format("style `{}` does not support chart component {}/{}", manifest.id.text,
                                                 unit.numerator, unit.denominator));
            }
        }
    }
    return {};
}

// Runs the cheap refusals before composing anything, and returns the first failure, so a caller
// never receives a partial composition.
std::expected<ChartMeterComposition, GenerationError> compose_chart_meter(
    const sequencer::Song& song, const StyleId& style_id, const GenerationOptions& options,
    std::uint32_t chart_meter_revision, sequencer::SwingFeel pulse, const StyleRegistry& registry) {
    if (auto valid = sequencer::validate_song(song); !valid) {
        return std::unexpected(song_generation_error(valid.error()));
    }
    // From here on the resolved options are used instead of the raw ones, so every part is
    // composed from the same validated settings.
    auto resolved = validate_generation_options(options);
    if (!resolved) return std::unexpected(resolved.error());
    auto looked_up = lookup_style(registry, style_id);
    if (!looked_up) return std::unexpected(GenerationError{GenerationError::Style{looked_up.error()}});
    const StyleManifest& manifest = looked_up->get();
    if (auto refused = refuse_other_policies(song, manifest, *resolved); !refused) {
        return std::unexpected(refused.error());
    }
    const EngineSettings engine = effective_engine_settings(manifest.engine, resolved->groove_override);
    // Both grids come from the same song, revision and pulse but treat eighth-note beats
    // differently: doubled for the bass, as written for the drums. Swapping them would put each
    // part on the other's beats.
    auto bass_grid = chart_measure_grid(song, chart_meter_revision, pulse, EighthBeats::Doubled);
    if (!bass_grid) return options_error(bass_grid.error());
    auto drum_grid = chart_measure_grid(song, chart_meter_revision, pulse, EighthBeats::Written);
    if (!drum_grid) return options_error(drum_grid.error());
    if (auto supported = check_chart_meter_support(song, manifest, chart_meter_revision, pulse); !supported) {
        return std::unexpected(supported.error());
    }
    // The song-scope harmony of a catalog style: supported chords, or nothing but explicit N.C.
    auto harmony = collect_supported_harmony(song, engine, GenerationScope::Song);
    if (!harmony) return song_error("chart composition needs supported harmony or explicit N.C.");
    const float ceiling = manifest.tempo.maximumBpm;
    auto bass = compose_chart_meter_bass(song, engine, *resolved, *bass_grid, ceiling);
    if (!bass) return std::unexpected(bass.error());
    auto drums = compose_chart_drums(song, engine, *resolved, *drum_grid, ceiling);
    if (!drums) return std::unexpected(drums.error());

    const BassTechnique technique = manifest.timbre.bassTechnique;
    // At the maximum tempo, or with a synth bass, the line serves as its own reference and no
    // second composition is needed.
    std::vector<BassEvent> reference = *bass;
    if (song.tempo != ceiling && technique != BassTechnique::Synth) {
        sequencer::Song fastest = song;
        // Only the tempo changes in the copy; its ticks and meters stay the same, so the bass grid
        // built from the written song still fits.
        fastest.tempo = ceiling;
        auto fast = compose_chart_meter_bass(fastest, engine, *resolved, *bass_grid, ceiling);
        if (!fast) return std::unexpected(fast.error());
        reference = std::move(*fast);
    }
    // Admission reads the bass line, so it has to run before the line is moved into the plan
    // below.
    auto admission = admit_catalog_bass(song, technique, *bass, reference, ceiling, fixed_bass_hand_profile());
    if (!admission) return std::unexpected(chart_bass_admission_error(style_id.text, admission.error()));

    // Bass, drums and harmony warnings are moved out here and must not be read afterwards. The
    // meter points and playback instructions are copied from the written song, which stays
    // unchanged.
    ChartMeterComposition composition{
        assemble_generated_plan(song, assemble_generation_style(style_id, manifest), *resolved,
                                PolicyParts{std::move(*bass), std::move(*drums)}, std::move(harmony->warnings),
                                chart_sampled_revision),
        song.meter_map,
        song.playback_instructions,
        admission,
        chart_meter_revision,
        pulse};
    if (auto touched = apply_bass_touch(song, composition.plan, *admission); !touched) {
        return std::unexpected(touched.error());
    }
    return composition;
}

std::expected<std::vector<CapturedChartSource>, GenerationError> capture_performed_chart_sources(
    const sequencer::Song& song, const std::map<std::string, SectionArrangement>& sections) {
    std::vector<CapturedChartSource> sources;
    // The map is walked in key order, so the n-th source belongs to the n-th section; callers
    // pairing the two rely on this. No sections give an empty list.
    for (const auto& [key, arrangement] : sections) {
        auto section = find_band_source_section(song, key);
        if (!section) return std::unexpected(section.error());
        auto source_song = extract_section_source_song(song, key);
        if (!source_song) return std::unexpected(source_song.error());
        const auto& interpretation = arrangement.options.chart_meter;
        // A missing policy is refused instead of replaced by a default, which would record a pulse
        // the section never asked for.
        if (!interpretation) return options_error("performed chart source is missing its explicit pulse policy");
        // The section's start serves as the address: a section starting at tick 7680 whose source
        // song lasts 7680 ticks is captured as 7680 to 15360.
        auto source = capture_chart_source(*source_song, section->start_tick, interpretation->revision,
                                           static_cast<std::uint8_t>(interpretation->pulse));
        if (!source) return std::unexpected(source.error());
        sources.push_back(std::move(*source));
    }
    return sources;
}

}  // namespace tarvel::arranger
