#pragma once
// The settings one section's keyboard is arranged with, derived from the section's style and
// generation options, and the style table that picks a comping technique when the options do not.
//
// The options' keyboard bytes are read as: part_controls.keyboard.extra_a the rate byte,
// extra_b the timing flag, keyboard_hand the hand position and keyboard_flag the technique.

#include <cstdint>
#include <string_view>

#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/options/generation_options.hpp"

namespace tarvel::arranger {

// Techniques: 1 chords on the beat, 2 broken-chord patterns, 3 short off-beat stabs, 4 sustained
// pads. Hand positions 0..=3; keyboard modes 0..=2 are comping densities.
struct KeyboardCompingSettings {
    std::uint32_t groove_kind = 0;  // 0 straight, 1 swing, 2 triplet
    float groove_ratio = 1.0f;
    std::uint64_t seed = 0;
    float intensity = 0.0f;
    float register_bias = 0.0f;  // -1..=1: lower and darker .. higher and brighter
    float fill_level = 0.0f;
    float humanize = 0.0f;
    float rate_factor = 1.0f;      // 1, 0.5 or 2: the comping grid's speed
    std::uint8_t timing_flag = 0;  // set: no random delays or timing shapes
    std::uint8_t hand_position = 0;
    std::uint8_t technique = 1;
    std::uint8_t keyboard_mode = 0;

    bool operator==(const KeyboardCompingSettings&) const = default;
};

// 2 for any style id holding "ballad"; otherwise by the manifest's genre group.
[[nodiscard]] std::uint8_t keyboard_technique_for_style(std::string_view style_id, const StyleManifest& manifest);

// The settings of one section. A rate byte without a rate factor (above 2) gives a NaN factor,
// which the section arrangement refuses with its bounded-controls text.
[[nodiscard]] KeyboardCompingSettings keyboard_comping_settings(std::string_view style_id,
                                                                const StyleManifest& manifest,
                                                                const GenerationOptions& options);

}  // namespace tarvel::arranger
