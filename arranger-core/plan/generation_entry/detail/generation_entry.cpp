/*
 * Resolves a style, composes a song's bass and drums through the compatibility adapter and has the
 * bass finished. The whole-song entries meet in generate_with_adapters, while the section entry
 * stops after the compatibility plan. The remaining functions are building blocks that the adapter
 * calls back: harmony is collected first, the parts are composed from it, and the assembled plan
 * gets the song's clock and the resolved options. Locked tracks are copied from a previous plan,
 * which the adapter must have checked before the parts are composed.
 */
#include "arranger-core/plan/generation_entry/generation_entry.hpp"

#include <utility>

#include "arranger-core/generate/catalog_composition/drum_generation.hpp"
#include "arranger-core/generate/engine/engine_bass.hpp"
#include "arranger-core/generate/engine/touch.hpp"
#include "arranger-core/plan/generation_entry/detail/compatibility_adapter.hpp"
#include "base-core/invariant.hpp"
#include "harmony-core/chord_symbol.hpp"

namespace tarvel::arranger {
namespace {

// Catalog styles of this recipe revision record how their performance was sampled.
constexpr std::uint32_t sampled_recipe_revision = 4;
// Written into plans whose notes are newly composed. Plans that keep a locked track may carry an
// older number, as sampled_performance_revision decides.
constexpr std::uint32_t current_sampled_revision = 3;

bool has_track_lock(const GenerationOptions& options) { return options.locks.bass != 0 || options.locks.drums != 0; }

std::expected<GenerationStyle, GenerationError> looked_up_style(const sequencer::Song& song, const StyleId& style_id,
                                                                const StyleRegistry& registry) {
    auto manifest = lookup_style(registry, style_id);
    if (!manifest) return std::unexpected(GenerationError{GenerationError::Style{manifest.error()}});
    // The style is checked against the song before anything is assembled, so an unsupported song
    // fails here and not during composition.
    if (auto supported = check_style_supports_song(song, manifest->get()); !supported) {
        return std::unexpected(supported.error());
    }
    return assemble_generation_style(style_id, manifest->get());
}

std::expected<AccompanimentPlan, GenerationError> generate_with_adapters(
    const sequencer::Song& song, const StyleId& style_id, const GenerationOptions& options,
    const std::optional<AccompanimentPlan>& previous, const StyleRegistry& registry) {
    auto style = looked_up_style(song, style_id, registry);
    if (!style) return std::unexpected(style.error());
    auto plan = compose_compatibility_plan(song, *style, options, previous, GenerationScope::Song, 1.0f);
    if (!plan) return plan;
    // The bass is finished in place. If that fails, the caller gets the error and the composed
    // plan is dropped.
    if (auto finished = finish_catalog_bass(song, *plan, style->manifest); !finished) {
        return std::unexpected(finished.error());
    }
    return plan;
}

// Returns a reference into the caller's optional, so the parts have to copy what they take from
// it.
const AccompanimentPlan& locked_previous(const std::optional<AccompanimentPlan>& previous) {
    // The adapters refuse a lock without a previous plan before any part is composed.
    if (!previous) base::invariant_failure("lock checked with previous plan");
    return *previous;
}

}  // namespace

std::expected<AccompanimentPlan, GenerationError> generate_accompaniment_for_style(const sequencer::Song& song,
                                                                                   const StyleId& style_id,
                                                                                   const GenerationOptions& options,
                                                                                   const StyleRegistry& registry) {
    // Without this check check_locks would refuse the lock as well, but with a text that does not
    // name the entry to use.
    if (has_track_lock(options)) {
        return std::unexpected(
            message_error("track locks require regenerate_accompaniment_for_style and a previous plan"));
    }
    return generate_with_adapters(song, style_id, options, std::nullopt, registry);
}

std::expected<AccompanimentPlan, GenerationError> regenerate_accompaniment_for_style(const sequencer::Song& song,
                                                                                     const StyleId& style_id,
                                                                                     const GenerationOptions& options,
                                                                                     const AccompanimentPlan& previous,
                                                                                     const StyleRegistry& registry) {
    // The plan is copied into an optional here. Even with no track locked it is validated, and it
    // can still cause a refusal, for example when it carries a chart clock.
    return generate_with_adapters(song, style_id, options, previous, registry);
}

std::expected<AccompanimentPlan, GenerationError> generate_section_for_style(
    const sequencer::Song& song, const StyleManifest& manifest, const GenerationOptions& options,
    const std::optional<AccompanimentPlan>& previous) {
    if (auto supported = check_style_supports_song(song, manifest); !supported) {
        return std::unexpected(supported.error());
    }
    const GenerationStyle style = assemble_generation_style(manifest.id, manifest);
    // finish_catalog_bass is not called here, so the bass comes back without admission or touch.
    // The drums already had theirs in compose_policy_parts.
    return compose_compatibility_plan(song, style, options, previous, GenerationScope::Section, 1.0f);
}

std::expected<SupportedHarmony, GenerationError> collect_supported_harmony(const sequencer::Song& song,
                                                                           const EngineSettings& engine,
                                                                           GenerationScope scope) {
    SupportedHarmony harmony;
    // Stays true for an empty chord list, which the section rule below treats the same way as a
    // list of free labels.
    bool all_free_labels = true;
    for (std::size_t index = 0; index < song.chords.size(); ++index) {
        const sequencer::ChordEvent& chord = song.chords[index];
        all_free_labels = all_free_labels && chord.kind == sequencer::ChordKind::FreeLabel;
        // A symbol that cannot be parsed does not fail the request. The chord is left out of the
        // generation input and named in a warning, and the song itself is not changed.
        if (!harmony::parse_chord_symbol(chord.symbol)) {
            harmony.warnings.push_back("chord " + chord.id + " (" + chord.symbol +
                                       ") was retained in the song but omitted from generation");
            continue;
        }
        harmony.chords.push_back(chord);
        // Positions refer to the song's full chord list. If the second of three chords is dropped,
        // the indices are 0 and 2.
        harmony.chord_indices.push_back(index);
    }
    const bool section = scope == GenerationScope::Section;
    const bool catalog = engine.catalogRecipe.has_value();
    // A section made up only of free labels counts as having no harmony even if some of them
    // parse. For a whole song the number of parsed chords decides.
    const std::size_t supported = section && (all_free_labels || song.chords.empty()) ? 0 : harmony.chords.size();
    const bool explicit_no_chord = catalog && !song.chords.empty() && all_explicit_no_chord(song.chords);
    // A whole song needs at least one parsed chord, unless a catalog style is given nothing but
    // explicit no-chords. A section is never refused here and gets a warning instead.
    if (!section && !explicit_no_chord && supported == 0) {
        return std::unexpected(GenerationError{
            GenerationError::InvalidSong{"at least one supported chord is required to generate accompaniment"}});
    }
    if (section && supported == 0 && !explicit_no_chord) {
        // The two texts match what compose_policy_parts does without harmony: catalog styles still
        // get drums, other styles get neither part.
        harmony.warnings.push_back(
            catalog ? "This section has no supported harmony; bass stays silent while the written drum part continues."
                    : "This section has no supported harmony; its legacy band part stays silent.");
    }
    // This can be true only for a section. A catalog song of explicit no-chords keeps it false and
    // still goes through bass composition unless the bass is locked.
    harmony.no_harmony = section && supported == 0;
    return harmony;
}

std::expected<PolicyParts, GenerationError> compose_policy_parts(
    const sequencer::Song& song, const GenerationStyle& style, const GenerationOptions& options,
    const std::optional<AccompanimentPlan>& previous, const SupportedHarmony& harmony, float planning_tempo) {
    PolicyParts parts;
    // The lock is tested before the harmony, so a locked bass is kept even in a section without
    // chords.
    if (options.locks.bass != 0) {
        parts.bass = locked_previous(previous).bass;
    } else if (!harmony.no_harmony) {
        // The take offset, intensity mode and controls of this part are merged into the shared
        // options, so bass and drums can vary independently.
        const GenerationOptions bass_options = part_generation_options(
            options, options.take_offsets.bass, options.intensity_modes.bass, options.part_controls.bass);
        auto bass = compose_bass_score(song, harmony.chords, style, bass_options, planning_tempo);
        if (!bass) return std::unexpected(bass.error());
        parts.bass = std::move(*bass);
    }
    const bool catalog = style.engine.catalogRecipe.has_value();
    if (options.locks.drums != 0) {
        parts.drums = locked_previous(previous).drums;
    } else if (!harmony.no_harmony || catalog) {
        const GenerationOptions drum_options = part_generation_options(
            options, options.take_offsets.drums, options.intensity_modes.drums, options.part_controls.drums);
        // The groove override is taken from the drum part's merged options, not from the shared
        // ones.
        const EngineSettings engine = effective_engine_settings(style.engine, drum_options.groove_override);
        // Drums receive the positions of the usable chords and not the chords themselves, so the
        // indices must refer to this same song.
        auto drums = generate_section_drums(song, engine, drum_options, harmony.chord_indices, planning_tempo);
        if (!drums) return std::unexpected(drums.error());
        parts.drums = std::move(*drums);
    }
    // Touch runs for locked and empty drums too, and it is given the full options, locks included.
    apply_drum_touch(song, options, parts.drums);
    return parts;
}

AccompanimentPlan assemble_generated_plan(const sequencer::Song& song, const GenerationStyle& style,
                                          const GenerationOptions& options, PolicyParts parts,
                                          std::vector<std::string> warnings,
                                          std::optional<std::uint32_t> sampled_revision) {
    AccompanimentPlan plan;
    plan.bass = std::move(parts.bass);
    plan.drums = std::move(parts.drums);
    plan.explanations = std::move(warnings);
    plan.style_id = style.id.text;
    plan.style_manifest = style.manifest;
    // Without a revision both sampled fields keep their defaults, which readers take as not
    // sampled because they test for 1.
    if (sampled_revision) {
        plan.sampled_performance = 1;
        plan.sampled_performance_revision = *sampled_revision;
    }
    // finish_catalog_bass and apply_bass_touch read locks, ALT TIME and touch mode from the plan,
    // so the resolved options have to be stored here.
    plan.options = options;
    plan.length_ticks = song.length_ticks;
    // The bass technique used for admission comes from this timbre; a plan of the admitted recipe
    // without one is refused there.
    plan.timbre = style.timbre;
    plan.schema_version = plan_schema::plain;
    plan.tempo = song.tempo;
    plan.numerator = song.time_signature.numerator;
    plan.denominator = song.time_signature.denominator;
    plan.ticks_per_quarter = song.ticks_per_quarter;
    plan.style_family = static_cast<std::uint8_t>(style.family);
    return plan;
}

// Chooses the revision by which notes are kept. If the previous plan recorded 2, a bass lock or a
// drum lock gives 2 and no lock gives 3. If it recorded nothing, a bass lock gives no revision and
// a drum lock alone gives 1.
std::optional<std::uint32_t> sampled_performance_revision(const StyleManifest& manifest,
                                                          const GenerationOptions& options,
                                                          const std::optional<AccompanimentPlan>& previous) {
    const bool sampled_recipe =
        manifest.engine.catalogRecipe.has_value() && manifest.recipeRevision == sampled_recipe_revision;
    const auto recorded = [](const AccompanimentPlan& plan) -> std::optional<std::uint32_t> {
        if (plan.sampled_performance != 1) return std::nullopt;
        return plan.sampled_performance_revision;
    };
    if (!previous || !sampled_recipe) {
        return sampled_recipe ? std::optional<std::uint32_t>(current_sampled_revision) : std::nullopt;
    }
    // The bass lock is tested first, so it also decides when both tracks are locked.
    if (options.locks.bass != 0) return recorded(*previous);
    if (options.locks.drums == 0) return current_sampled_revision;
    return recorded(*previous).value_or(1);
}

}  // namespace tarvel::arranger
