/*
 * Turns a section's style and generation options into the settings its keyboard is arranged with.
 * A control set on the keyboard part wins over the general option, and a missing groove or
 * technique comes from the style. keyboard_comping_settings works out each value on its own and
 * asks keyboard_technique_for_style only when the options name no technique.
 */
#include "arranger-core/keys/comping_settings.hpp"

#include <array>
#include <limits>

#include "arranger-core/style/assembly/builtin_style.hpp"

namespace tarvel::arranger {
namespace {

struct GroupTechnique {
    GenreGroup group;
    std::uint8_t technique;
};

// Groups not listed (Rock, Pop, Other styles) comp with technique 1.
constexpr std::array<GroupTechnique, 11> group_techniques{{
    {GenreGroup::Jazz, 3},
    {GenreGroup::Blues, 1},
    {GenreGroup::Funk, 3},
    {GenreGroup::Metal, 4},
    {GenreGroup::Country, 2},
    {GenreGroup::BluesAndSoul, 1},
    {GenreGroup::HipHopAndRnB, 3},
    {GenreGroup::Electronic, 1},
    {GenreGroup::FolkAndCountry, 2},
    {GenreGroup::LatinAndReggae, 3},
    {GenreGroup::CinematicAndTraditional, 4},
}};

constexpr std::array<float, 3> rate_factors{1.0f, 0.5f, 2.0f};
constexpr std::array<float, 3> mode_register_bias{-0.68f, 0.0f, 0.62f};
constexpr std::uint8_t neutral_dial = 128;

float register_bias(const GenerationOptions& options) {
    if (const auto dial = options.part_controls.keyboard.intensity_dial) {
        // The formula below has no exact zero: 128 would give 128 / 255 * 2 - 1, about 0.004, so
        // the neutral position is returned as 0 by itself.
        if (*dial == neutral_dial) return 0.0f;
        return static_cast<float>(*dial) / 255.0f * 2.0f - 1.0f;
    }
    const std::uint8_t mode = options.intensity_modes.keyboard;
    // A mode past the table reads as the last entry, 0.62, which also keeps the index in range.
    return mode_register_bias[mode < mode_register_bias.size() ? mode : 2];
}

}  // namespace

std::uint8_t keyboard_technique_for_style(std::string_view style_id, const StyleManifest& manifest) {
    // Tested before the group, so a ballad id in the Metal group gets 2 and not 4.
    if (style_id.find("ballad") != std::string_view::npos) return 2;
    const GenreGroup group = manifest_genre_group(manifest);
    for (const GroupTechnique& row : group_techniques) {
        if (row.group == group) return row.technique;
    }
    return 1;
}

KeyboardCompingSettings keyboard_comping_settings(std::string_view style_id, const StyleManifest& manifest,
                                                  const GenerationOptions& options) {
    const PartControls& controls = options.part_controls.keyboard;
    KeyboardCompingSettings settings;
    const auto groove = options.groove_override ? options.groove_override : manifest.engine.grooveFeel;
    // Both sources may be empty; the defaults then stay, straight with ratio 1.
    if (groove) {
        settings.groove_kind = static_cast<std::uint32_t>(groove->kind);
        settings.groove_ratio = groove->ratio;
    }
    settings.seed = options.base_seed + options.take_offsets.keyboard;
    settings.intensity = scale_level_by_dial(controls, options.intensity_modes.keyboard, options.intensity);
    settings.register_bias = register_bias(options);
    settings.fill_level = controls.fill ? static_cast<float>(*controls.fill) / 255.0f : options.fill_level;
    settings.humanize = options.humanize;
    const std::uint8_t rate = controls.extra_a.value_or(0);
    // The size check comes first because a byte of 3 would read past the table.
    settings.rate_factor = rate < rate_factors.size() ? rate_factors[rate] : std::numeric_limits<float>::quiet_NaN();
    settings.timing_flag = controls.extra_b.value_or(0);
    settings.hand_position = options.keyboard_hand;
    // 0 is the unset value here, since techniques start at 1.
    settings.technique =
        options.keyboard_flag != 0 ? options.keyboard_flag : keyboard_technique_for_style(style_id, manifest);
    settings.keyboard_mode = options.keyboard_mode;
    return settings;
}

}  // namespace tarvel::arranger
