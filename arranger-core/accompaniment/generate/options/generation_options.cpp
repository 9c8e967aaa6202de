/*
 * Turns one set of generation options into the values each part is generated with, and refuses
 * sets that cannot be used. A part's own dial, fill and take offset are folded into the shared
 * intensity, fill level and seed. Resolving writes the results into the guitar setup, while the
 * per-part copy writes them into the shared fields and neutralises the part controls. Validation
 * checks the raw options first, then resolves them and checks the result, so callers should go on
 * with the returned copy rather than their input.
 */
#include "arranger-core/accompaniment/generate/options/generation_options.hpp"

#include <cmath>
#include <string>

namespace tarvel::arranger {

namespace {

constexpr std::uint8_t max_player_scene = 2;

// A part's fill replaces the shared level instead of scaling it: 51 gives 0.2 and 255 gives 1.0,
// whatever `fill_level` holds.
float fill_level_for(const PartControls& controls, float fill_level) {
    if (controls.fill) return static_cast<float>(*controls.fill) / 255.0f;
    return fill_level;
}

std::uint64_t part_seed(std::uint64_t base_seed, std::uint32_t take_offset) {
    return base_seed + static_cast<std::uint64_t>(take_offset);  // wraps by design
}

bool in_unit_range(float value) { return std::isfinite(value) && value >= 0.0f && value <= 1.0f; }

std::unexpected<GenerationError> options_failure(std::string_view text) {
    return std::unexpected(message_error(text));
}

std::expected<void, GenerationError> check_guitar(const GenerationOptions& options) {
    if (!options.guitar) return {};
    if (auto valid = validate_guitar_configuration(*options.guitar); !valid) {
        return options_failure(valid.error());
    }
    return {};
}

}  // namespace

GenerationOptions default_generation_options() { return GenerationOptions{}; }

// The dial wins over the mode when it is set. At level 0.5, dial 0 gives 0.07, dial 128 gives
// exactly 0.5 and dial 255 gives 0.97. Without a dial, mode 0 gives 0.29, mode 1 keeps 0.5 and
// every other mode gives 0.79.
float scale_level_by_dial(const PartControls& controls, std::uint8_t mode, float level) {
    if (controls.intensity_dial) {
        const std::uint8_t dial = *controls.intensity_dial;
        // Above 128 the dial covers a share of the headroom up to 1, so a level within 0..1 cannot
        // be pushed past 1.
        if (dial >= 129) {
            return level + static_cast<float>(dial - 128) * ((1.0f - level) * 0.94f) / 127.0f;
        }
        return level * (static_cast<float>(dial) * 0.86f * 0.0078125f + 0.14f);
    }
    if (mode == 0) return level * 0.58f;
    if (mode == 1) return level;
    return level + (1.0f - level) * 0.58f;
}

// Resolving twice gives the same result, because the guitar values are computed from the shared
// fields and never from the setup being overwritten.
GenerationOptions resolve_generation_options(const GenerationOptions& options) {
    GenerationOptions resolved = options;
    if (!resolved.guitar) return resolved;
    GuitarSetup& setup = resolved.guitar->setup;
    const PartControls& controls = options.part_controls.guitar;
    // The groove is copied even when no override is set, so a feel stored in the setup beforehand
    // does not survive.
    setup.groove_feel = options.groove_override;
    setup.seed = part_seed(options.base_seed, options.take_offsets.guitar);
    setup.intensity = scale_level_by_dial(controls, options.intensity_modes.guitar, options.intensity);
    setup.fill = fill_level_for(controls, options.fill_level);
    return resolved;
}

GenerationOptions part_generation_options(const GenerationOptions& options, std::uint32_t take_offset,
                                          std::uint8_t mode, const PartControls& controls) {
    GenerationOptions part = options;
    part.base_seed = part_seed(options.base_seed, take_offset);
    // Offsets, modes and controls are already folded in and must be neutral here, or a later
    // resolve would apply them twice. Seed 10 with offset 3 becomes 13 and stays 13; mode 1 leaves
    // the intensity as it is.
    part.take_offsets = {};
    part.intensity_modes = {1, 1, 1, 1};
    part.part_controls = {};
    part.intensity = scale_level_by_dial(controls, mode, options.intensity);
    part.fill_level = fill_level_for(controls, options.fill_level);
    return part;
}

std::expected<GenerationOptions, GenerationError> validate_generation_options(
    const GenerationOptions& options) {
    const PartControls* controls[] = {&options.part_controls.bass, &options.part_controls.drums,
                                      &options.part_controls.guitar, &options.part_controls.keyboard};
    for (const PartControls* part : controls) {
        if (part->scene && *part->scene > max_player_scene) return options_failure("Unknown player scene");
    }
    if (options.locks.keyboard != 0 && options.keyboard_mode == keyboard_disabled) {
        return options_failure("A disabled keyboard cannot be locked.");
    }
    if (options.chart_meter && (options.chart_meter->revision != chart_meter_interpretation_revision ||
                                options.alt_time != AltTime::Off)) {
        return options_failure("unsupported chart meter revision or scaled source interpretation");
    }
    if (options.slow_practice && *options.slow_practice != slow_practice_revision) {
        return options_failure("unsupported slow-practice generation revision");
    }
    // The guitar is checked as supplied, since resolving overwrites four setup fields and would
    // hide bad values in them.
    if (auto guitar = check_guitar(options); !guitar) return std::unexpected(std::move(guitar.error()));

    GenerationOptions resolved = resolve_generation_options(options);
    const struct {
        std::string_view name;
        float value;
    } levels[] = {{"intensity", resolved.intensity},
                  {"fill_level", resolved.fill_level},
                  {"humanize", resolved.humanize}};
    // Levels come before the second guitar check, so a bad shared level is reported under its own
    // name.
    for (const auto& level : levels) {
        if (!in_unit_range(level.value)) {
            return options_failure(std::string(level.name) + " must be finite and in 0..=1");
        }
    }
    if (auto guitar = check_guitar(resolved); !guitar) return std::unexpected(std::move(guitar.error()));
    if (resolved.groove_override && resolved.groove_override->kind == rhythm::GrooveKind::Swing) {
        // Only swing reads the ratio; both ends, 1.0 and 3.0, are accepted.
        const float ratio = resolved.groove_override->ratio;
        if (!std::isfinite(ratio) || ratio < 1.0f || ratio > 3.0f) {
            return options_failure(rhythm::to_string(rhythm::GrooveError::SwingRatio));
        }
    }
    return resolved;
}

}  // namespace tarvel::arranger
