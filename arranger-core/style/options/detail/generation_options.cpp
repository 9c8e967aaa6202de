/*
 * Checks the options of a generation run and folds the player's controls into plain levels and
 * seeds. Validation judges the raw options, resolves them into the guitar setup, judges the
 * resolved levels and setup, and returns that resolved copy. The first check to fail decides the
 * message, so the order of checks is visible to the user. The guitar setup and the options cut for
 * a single part go through the same level, fill and seed rules, so both read the controls alike.
 */
#include "arranger-core/style/options/generation_options.hpp"

#include <cmath>
#include <string>

#include "base-core/unit_range.hpp"

namespace tarvel::arranger {

namespace {

constexpr std::uint8_t max_player_scene = 2;

float fill_level_for(const PartControls& controls, float fill_level) {
    if (controls.fill) return static_cast<float>(*controls.fill) / 255.0f;
    return fill_level;
}

std::uint64_t part_seed(std::uint64_t base_seed, std::uint32_t take_offset) {
    return base_seed + static_cast<std::uint64_t>(take_offset);  // wraps by design
}

using base::in_unit_range;

std::unexpected<GenerationError> options_failure(std::string_view text) { return std::unexpected(message_error(text)); }

std::expected<void, GenerationError> check_guitar(const GenerationOptions& options) {
    if (!options.guitar) return {};
    if (auto valid = validate_guitar_configuration(*options.guitar); !valid) {
        return options_failure(valid.error());
    }
    return {};
}

// A coded byte of the options and the highest value its code defines.
struct CodedByte {
    std::string_view name;
    unsigned value;
    unsigned highest;
};

}  // namespace

// Bytes and enums are widened to unsigned so that one table can hold both; its limits are
// inclusive. An absent optional counts as 0 and passes. With several values out of range, the
// earliest table entry is the one reported.
std::expected<void, GenerationError> check_generation_option_bytes(const GenerationOptions& options) {
    const auto code = [](auto value) { return static_cast<unsigned>(value); };
    const CodedByte bytes[] = {
        {"intensity_modes.bass", options.intensity_modes.bass, 2},
        {"intensity_modes.drums", options.intensity_modes.drums, 2},
        {"intensity_modes.guitar", options.intensity_modes.guitar, 2},
        {"intensity_modes.keyboard", options.intensity_modes.keyboard, 2},
        {"bass_pattern_level", code(options.bass_pattern_level), 2},
        {"drum_pattern_level", code(options.drum_pattern_level), 2},
        {"alt_time", code(options.alt_time), 2},
        {"bass_touch_mode", options.bass_touch_mode, 3},
        {"drum_touch_mode", options.drum_touch_mode, 3},
        {"keyboard_mode", options.keyboard_mode, keyboard_disabled},
        {"keyboard_hand", options.keyboard_hand, 3},
        {"groove_override.kind", options.groove_override ? code(options.groove_override->kind) : 0, 2},
        {"chart_meter.pulse", options.chart_meter ? code(options.chart_meter->pulse) : 0, 1},
        {"guitar.hand_position", options.guitar ? code(options.guitar->setup.hand_position) : 0, 3},
        {"guitar.playing_mode", options.guitar ? code(options.guitar->setup.playing_mode) : 0, no_playing_mode},
        {"drum_chord_accent", options.drum_chord_accent, 1},
        {"guitar.barre_allowed", options.guitar ? code(options.guitar->setup.barre_allowed) : 0, 1},
        {"guitar.loops", options.guitar ? code(options.guitar->setup.loops) : 0, 1},
        // The keyboard's rate byte (1.0, 0.5 or 2.0 times) and its technique (0: the style's own).
        {"part_controls.keyboard.extra_a", options.part_controls.keyboard.extra_a.value_or(0), 2},
        {"keyboard_flag", options.keyboard_flag, 4},
    };
    for (const CodedByte& byte : bytes) {
        if (byte.value > byte.highest) return options_failure(std::string(byte.name) + " out of range");
    }
    return {};
}

GenerationOptions default_generation_options() { return GenerationOptions{}; }

// A set dial overrides the mode. Dial 128 is neutral, since 128 * 0.86 / 128 + 0.14 = 1. Higher
// values close up to 94% of the gap to 1, lower ones shrink the level to no less than 14%: level
// 0.5 becomes 0.97 at dial 255 and 0.07 at dial 0.
float scale_level_by_dial(const PartControls& controls, std::uint8_t mode, float level) {
    if (controls.intensity_dial) {
        const std::uint8_t dial = *controls.intensity_dial;
        if (dial >= 129) {
            return level + static_cast<float>(dial - 128) * ((1.0f - level) * 0.94f) / 127.0f;
        }
        return level * (static_cast<float>(dial) * 0.86f * 0.0078125f + 0.14f);
    }
    // Without a dial, level 0.5 becomes 0.29 in mode 0, stays in mode 1 and becomes 0.79 in any
    // other mode.
    if (mode == 0) return level * 0.58f;
    if (mode == 1) return level;
    return level + (1.0f - level) * 0.58f;
}

// Every value written to the setup comes from the general options, not from the setup itself, so
// resolving twice gives the same result as once. An absent groove override also clears the feel
// the setup held.
GenerationOptions resolve_generation_options(const GenerationOptions& options) {
    GenerationOptions resolved = options;
    if (!resolved.guitar) return resolved;
    GuitarSetup& setup = resolved.guitar->setup;
    const PartControls& controls = options.part_controls.guitar;
    setup.groove_feel = options.groove_override;
    setup.seed = part_seed(options.base_seed, options.take_offsets.guitar);
    setup.intensity = scale_level_by_dial(controls, options.intensity_modes.guitar, options.intensity);
    setup.fill = fill_level_for(controls, options.fill_level);
    return resolved;
}

// The controls are folded into the seed and levels, then offsets, modes and controls are set to
// neutral. Otherwise a later resolution of the result would apply them a second time. The guitar
// setup is copied as it stands.
GenerationOptions part_generation_options(const GenerationOptions& options, std::uint32_t take_offset,
                                          std::uint8_t mode, const PartControls& controls) {
    GenerationOptions part = options;
    part.base_seed = part_seed(options.base_seed, take_offset);
    part.take_offsets = {};
    part.intensity_modes = {1, 1, 1, 1};
    part.part_controls = {};
    part.intensity = scale_level_by_dial(controls, mode, options.intensity);
    part.fill_level = fill_level_for(controls, options.fill_level);
    return part;
}

std::expected<GenerationOptions, GenerationError> validate_generation_options(const GenerationOptions& options) {
    const PartControls* controls[] = {&options.part_controls.bass, &options.part_controls.drums,
                                      &options.part_controls.guitar, &options.part_controls.keyboard};
    for (const PartControls* part : controls) {
        if (part->scene && *part->scene > max_player_scene) return options_failure("Unknown player scene");
    }
    if (auto bytes = check_generation_option_bytes(options); !bytes) return std::unexpected(std::move(bytes.error()));
    if (options.locks.keyboard != 0 && options.keyboard_mode == keyboard_disabled) {
        return options_failure("A disabled keyboard cannot be locked.");
    }
    if (options.chart_meter &&
        (options.chart_meter->revision != chart_meter_interpretation_revision || options.alt_time != AltTime::Off)) {
        return options_failure("unsupported chart meter revision or scaled source interpretation");
    }
    if (options.slow_practice && *options.slow_practice != slow_practice_revision) {
        return options_failure("unsupported slow-practice generation revision");
    }
    // The raw setup must be checked before resolution, which overwrites its intensity, fill, seed
    // and groove feel and would hide a bad value there.
    if (auto guitar = check_guitar(options); !guitar) return std::unexpected(std::move(guitar.error()));

    GenerationOptions resolved = resolve_generation_options(options);
    const struct {
        std::string_view name;
        float value;
    } levels[] = {
        {"intensity", resolved.intensity}, {"fill_level", resolved.fill_level}, {"humanize", resolved.humanize}};
    // The general levels come before the second guitar check, so a bad fill_level is reported by
    // its own name and not as a guitar fault.
    for (const auto& level : levels) {
        if (!in_unit_range(level.value)) {
            return options_failure(std::string(level.name) + " must be finite and in 0..=1");
        }
    }
    // Resolution may have brought a bad groove override into the setup, which only this second
    // check can see.
    if (auto guitar = check_guitar(resolved); !guitar) return std::unexpected(std::move(guitar.error()));
    // Without a guitar this is the only check of the swing ratio; other groove kinds do not use
    // it.
    if (resolved.groove_override && resolved.groove_override->kind == rhythm::GrooveKind::Swing) {
        const float ratio = resolved.groove_override->ratio;
        if (!std::isfinite(ratio) || ratio < 1.0f || ratio > 3.0f) {
            return options_failure(rhythm::to_string(rhythm::GrooveError::SwingRatio));
        }
    }
    return resolved;
}

}  // namespace tarvel::arranger
