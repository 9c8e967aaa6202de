/*
 * Builds a take as a chain of steps, each returning a finished text on failure, so the first
 * failing step decides what the user reads. The style is settled first, then the options, and only
 * then is the chart parsed and its tempo compared with the style's range. Options start from one
 * common set of defaults, and the branch for the profile's part overwrites what that part needs
 * before they are resolved. The chart's tempo is saved before the song is lowered to the style's
 * maximum, because song and plan must both carry it again on return.
 */
#include "player-core/compose/chart_compose.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <fmt/format.h>

#include "arranger-core/band/compose.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "arranger-core/strum/catalog/roles/style_picking.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "base-core/unit_range.hpp"
#include "player-core/chart/chord_chart.hpp"
#include "sequencer-core/timing/compiled_performance.hpp"

namespace tarvel::player {
namespace {

using arranger::GenerationOptions;

// The drum fill level of a take cycles through these factors, so consecutive takes differ.
constexpr std::array<float, 4> take_fill_factors = {1.0f, 0.5f, 0.83f, 0.67f};

using base::in_unit_range;

// The lower bound of each class belongs to it: 0.334 gives 0, 0.335 gives 1 and 0.67 gives 2. A
// NaN would fail both comparisons and land in 2, so the range check in build_generation_options
// has to run first.
std::uint8_t density_class(float density) {
    if (density < 0.335f) return 0;
    if (density < 0.67f) return 1;
    return 2;
}

// The keyboard's hand code for a hand position: natural, first, second, third.
std::uint8_t keyboard_hand_code(HandPosition hand) {
    // Only the first two codes are swapped: position 0 becomes 1 and position 1 becomes 0. The
    // mask keeps the index inside the table, but it would fold 9 onto 1, so larger values must be
    // refused before this call.
    constexpr std::array<std::uint8_t, 4> codes = {1, 0, 2, 3};
    return codes[static_cast<std::size_t>(hand) & 3];
}

// The setup is the same for every guitar take except for the hand position and the playing mode.
// The seed is the plain base seed, since the take number travels separately in
// take_offsets.guitar.
arranger::GuitarConfiguration take_guitar(const Settings& settings, bool texture) {
    arranger::GuitarConfiguration configuration;
    auto& setup = configuration.setup;
    setup.groove_feel.reset();
    setup.seed = arranger::generation_base_seed;
    setup.barre_allowed = 1;
    setup.open_strings = {40, 45, 50, 55, 59, 64};
    setup.capo = 0;
    setup.lowest_fret = 0;
    setup.highest_fret = 12;
    setup.max_fret_span = 4;
    setup.min_voiced_strings = 3;
    setup.intensity = 0.82f;
    setup.fill = 0.35f;
    setup.min_gate_ms = 60;
    setup.sweep_ms_per_string = 6;
    setup.recovery_ms = 45;
    setup.recovery_ms_per_string = 3;
    setup.shift_ms_per_fret = 18;
    setup.finger_change_ms = 8;
    setup.preparation_ms = 8;
    setup.loops = 1;
    setup.hand_position = static_cast<std::uint8_t>(settings.hand);
    // Built from 4, plus 1 for a style with a guitar texture, plus 2 for an even take. Take 0 with
    // a texture gives 7, take 1 without one gives 4.
    setup.playing_mode = static_cast<std::uint8_t>(4 + (texture ? 1 : 0) + (settings.take % 2 == 0 ? 2 : 0));
    configuration.revision = 2;
    configuration.renderer = 2;
    return configuration;
}

// Goes through the arranger's own formatter, so the text reads like its other refusals: "style"
// becomes "invalid generation options: style out of range".
std::string byte_out_of_range(std::string_view field) {
    return arranger::format_generation_error(arranger::message_error(fmt::format("{} out of range", field)));
}

// The {:g} format drops trailing zeros, so a maximum of 140 prints as "140" and 132.5 keeps its
// fraction.
std::string guitar_too_fast(const arranger::StyleManifest& style) {
    return fmt::format(
        "Guitar plays {} up to {:g} BPM. Your chart is retained. Lower the tempo or choose a faster "
        "style before generating the guitar.",
        style.metadata.displayName, style.tempo.maximumBpm);
}

// Clears every optional override and sets the bass and drum levels to Medium, so a part that is
// not the session's own keeps these values. Effort and density are used as they come, so the
// caller checks them first.
GenerationOptions take_defaults(const Settings& settings) {
    GenerationOptions options = arranger::default_generation_options();
    options.slow_practice.reset();
    options.groove_override.reset();
    options.guitar.reset();
    options.part_controls = {};
    options.chart_meter.reset();
    options.base_seed = arranger::generation_base_seed;
    options.take_offsets = {};
    options.locks = {};
    options.intensity_modes = {1, 1, 1, 1};
    options.intensity = settings.effort;
    options.fill_level = settings.density;
    // Less effort gives more humanizing: effort 1 yields 0.16, effort 0.4 yields 0.268 and effort
    // 0 yields 0.34.
    options.humanize = (1.0f - settings.effort) * 0.18f + 0.16f;
    options.drum_chord_accent = 0;
    options.humanize_off = 0;
    options.bass_pattern_level = arranger::PatternLevel::Medium;
    options.drum_pattern_level = arranger::PatternLevel::Medium;
    options.alt_time = arranger::AltTime::Off;
    options.bass_touch_mode = 0;
    options.drum_touch_mode = 0;
    options.keyboard_mode = arranger::keyboard_disabled;
    return options;
}

}  // namespace

std::expected<GenerationOptions, std::string> build_generation_options(const PartProfile& profile,
                                                                       const Settings& settings,
                                                                       const arranger::StyleManifest& manifest) {
    // Checked before anything is derived, because the density class, the fill product and the hand
    // codes below all rely on these ranges. The hand is compared as a number since a stored byte
    // can hold a value with no enumerator.
    if (!in_unit_range(settings.density) || !in_unit_range(settings.effort) ||
        static_cast<std::uint8_t>(settings.hand) > static_cast<std::uint8_t>(HandPosition::Third)) {
        return std::unexpected(std::string("Invalid hand position"));
    }
    GenerationOptions options = take_defaults(settings);
    const auto level = density_class(settings.density);
    const auto hand = static_cast<std::uint8_t>(settings.hand);
    switch (profile.part) {
        case PartRole::Bass:
            options.take_offsets.bass = settings.take;
            options.bass_touch_mode = hand;
            options.bass_pattern_level = static_cast<arranger::PatternLevel>(level);
            break;
        case PartRole::Drums:
            options.take_offsets.drums = settings.take;
            options.drum_touch_mode = hand;
            options.drum_chord_accent = 1;
            options.drum_pattern_level = static_cast<arranger::PatternLevel>(level);
            // Replaces the default fill level, which was the bare density. With density 0.6, take
            // 5 picks factor 5 % 4 = 1, so 0.6 * 0.5 = 0.3.
            options.fill_level = settings.density * take_fill_factors[settings.take % 4];
            break;
        case PartRole::Guitar: {
            options.take_offsets.guitar = settings.take;
            const auto support = arranger::guitar_support_for_style(manifest);
            // This tests for a failed lookup, not for a missing texture: a style without one
            // arrives as a false value and still gets a guitar, with a different playing mode.
            if (!support) return std::unexpected(arranger::format_guitar_error(support.error()));
            options.guitar = take_guitar(settings, *support);
            break;
        }
        case PartRole::Keys:
        default:
            // The default label shares this branch, so a part byte without an enumerator ends up
            // here and is refused before any keyboard option is set.
            if (profile.part != PartRole::Keys) return std::unexpected(byte_out_of_range("part role"));
            // Keys take a fixed overall intensity; the effort goes into the keyboard's own dial
            // instead, scaled to a byte, so 0.4 becomes 102.
            options.intensity = 0.5f;
            options.take_offsets.keyboard = settings.take;
            options.part_controls.keyboard.intensity_dial =
                static_cast<std::uint8_t>(std::clamp(std::round(settings.effort * 255.0f), 0.0f, 255.0f));
            // Overwrites keyboard_disabled from the defaults with the density class 0 to 2; no
            // other branch turns the keyboard on.
            options.keyboard_mode = level;
            options.keyboard_hand = keyboard_hand_code(settings.hand);
            options.keyboard_flag = 0;
            break;
    }
    return arranger::resolve_generation_options(options);
}

std::expected<std::pair<sequencer::Song, arranger::AccompanimentPlan>, std::string> compose_chart_accompaniment(
    const PartProfile& profile, const Settings& settings) {
    // The style byte is judged only when the scene is valid. With scene 3 and style 200 this check
    // is skipped, so the answer is "Unknown scene" from the step below.
    if (settings.scene <= 2 && settings.style &&
        static_cast<std::size_t>(*settings.style) >= arranger::builtin_style_count) {
        return std::unexpected(byte_out_of_range("style"));
    }
    const auto style_text = effective_style_id(settings, profile);
    if (!style_text) return std::unexpected(std::string("Unknown scene"));
    const auto& registry = arranger::global_style_registry();
    const auto style_id = arranger::parse_style_id(*style_text);
    if (!style_id) return std::unexpected(arranger::format_style_registry_error(style_id.error()));
    const auto manifest = arranger::lookup_style(registry, *style_id);
    if (!manifest) return std::unexpected(arranger::format_style_registry_error(manifest.error()));
    // A reference to the registry's manifest, not a copy; the options, the tempo limits and the
    // composer all read this one.
    const arranger::StyleManifest& style = manifest->get();

    // Built before the chart is parsed, so a bad density or hand is reported even when the chart
    // is empty too.
    auto options = build_generation_options(profile, settings, style);
    if (!options) return std::unexpected(std::move(options.error()));
    auto song = parse_chord_chart(settings.chart, settings.bpm);
    if (!song) return std::unexpected(std::move(song.error()));

    // Must be read before the tempo is lowered below, or the chart's own value would be lost.
    const float chart_tempo = song->tempo;
    // A slow chart is only marked, never sped up. For a style of 90 to 140 BPM, a chart at 60 is
    // composed at 60 as slow practice, while one at 160 is composed at 140.
    if (song->tempo < style.tempo.minimumBpm) {
        options->slow_practice = arranger::slow_practice_revision;
    }
    // The guitar is proven playable only up to the style's maximum, and its clock must be the
    // plan's: above it no plan with a guitar holds together.
    if (options->guitar && song->tempo > style.tempo.maximumBpm) {
        return std::unexpected(guitar_too_fast(style));
    }
    // Has to follow the guitar check, which needs the unlowered tempo: after this line no song is
    // above the maximum.
    song->tempo = std::min(song->tempo, style.tempo.maximumBpm);

    // Sequence and performance are both taken from the song after its tempo is fitted, so the
    // composer gets three inputs that agree.
    const auto sequence = sequencer::default_performance_sequence(*song);
    auto performed = sequencer::compile_performance(*song, sequence);
    if (!performed) return std::unexpected(sequencer::to_string(performed.error()));

    // The last argument is the previous plan of a regeneration; a take is composed afresh and has
    // none.
    auto plan = arranger::compose_band_accompaniment(*song, sequence, *performed, style, *options, std::nullopt);
    if (!plan) return std::unexpected(std::move(plan.error()));
    // An exact comparison is enough, since std::min returns one of its operands unchanged. The two
    // differ only when the style's maximum took effect.
    if (song->tempo == chart_tempo) return std::pair{std::move(*song), std::move(*plan)};
    // Composed at the style's maximum, handed back at the chart's tempo and checked again.
    song->tempo = chart_tempo;
    // Song and plan change together, and the plan is validated again because the composer only saw
    // it at the lower tempo.
    plan->tempo = chart_tempo;
    if (auto valid = arranger::validate_accompaniment_plan(*plan); !valid) {
        return std::unexpected(arranger::format_generation_error(valid.error()));
    }
    return std::pair{std::move(*song), std::move(*plan)};
}

}  // namespace tarvel::player
