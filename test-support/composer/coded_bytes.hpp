#pragma once
// Every coded byte of the generation options with the highest value its documented code defines,
// written from the option descriptions (not from the composer's own check), and how a test sets it.
// The entries that take options sweep each byte through 0..=255 against this table.

#include <array>
#include <cstdint>
#include <string_view>

#include "arranger-core/style/options/generation_options.hpp"

namespace tarvel::arranger::test_coded_bytes {

struct CodedByte {
    std::string_view field;  // the name the refusal "<field> out of range" gives
    std::uint8_t highest;
    void (*set)(GenerationOptions&, std::uint8_t);
};

inline GuitarSetup& guitar_of(GenerationOptions& options) {
    if (!options.guitar) options.guitar = GuitarConfiguration{};
    return options.guitar->setup;
}

inline constexpr std::array coded_bytes = {
    // Intensity modes: low, normal, high.
    CodedByte{"intensity_modes.bass", 2, [](GenerationOptions& o, std::uint8_t v) { o.intensity_modes.bass = v; }},
    CodedByte{"intensity_modes.drums", 2, [](GenerationOptions& o, std::uint8_t v) { o.intensity_modes.drums = v; }},
    CodedByte{"intensity_modes.guitar", 2, [](GenerationOptions& o, std::uint8_t v) { o.intensity_modes.guitar = v; }},
    CodedByte{"intensity_modes.keyboard", 2,
              [](GenerationOptions& o, std::uint8_t v) { o.intensity_modes.keyboard = v; }},
    // Pattern levels: sparse, medium, full.
    CodedByte{"bass_pattern_level", 2,
              [](GenerationOptions& o, std::uint8_t v) { o.bass_pattern_level = PatternLevel{v}; }},
    CodedByte{"drum_pattern_level", 2,
              [](GenerationOptions& o, std::uint8_t v) { o.drum_pattern_level = PatternLevel{v}; }},
    // ALT TIME: off, half time, double time.
    CodedByte{"alt_time", 2, [](GenerationOptions& o, std::uint8_t v) { o.alt_time = AltTime{v}; }},
    // Touch modes: none, then 1..=3.
    CodedByte{"bass_touch_mode", 3, [](GenerationOptions& o, std::uint8_t v) { o.bass_touch_mode = v; }},
    CodedByte{"drum_touch_mode", 3, [](GenerationOptions& o, std::uint8_t v) { o.drum_touch_mode = v; }},
    // Keyboard mode: three comping densities, 3 disabled.
    CodedByte{"keyboard_mode", 3, [](GenerationOptions& o, std::uint8_t v) { o.keyboard_mode = v; }},
    // Keyboard hand position 0..=3.
    CodedByte{"keyboard_hand", 3, [](GenerationOptions& o, std::uint8_t v) { o.keyboard_hand = v; }},
    // Groove override: straight, swing, triplet (3, no override, is the option left absent).
    CodedByte{"groove_override.kind", 2,
              [](GenerationOptions& o, std::uint8_t v) {
                  o.groove_override = rhythm::GrooveFeel{rhythm::GrooveKind{v}, 2.0f};
              }},
    // Chart pulse of an interpretation: straight or swung.
    CodedByte{"chart_meter.pulse", 1,
              [](GenerationOptions& o, std::uint8_t v) {
                  o.chart_meter = ChartMeterInterpretation{1, sequencer::SwingFeel{v}};
              }},
    // Guitar hand position: natural, first, second, third.
    CodedByte{"guitar.hand_position", 3, [](GenerationOptions& o, std::uint8_t v) { guitar_of(o).hand_position = v; }},
    // Guitar playing mode: explicit modes, 8 none.
    CodedByte{"guitar.playing_mode", 8, [](GenerationOptions& o, std::uint8_t v) { guitar_of(o).playing_mode = v; }},
    // Flags.
    CodedByte{"drum_chord_accent", 1, [](GenerationOptions& o, std::uint8_t v) { o.drum_chord_accent = v; }},
    CodedByte{"guitar.barre_allowed", 1, [](GenerationOptions& o, std::uint8_t v) { guitar_of(o).barre_allowed = v; }},
    CodedByte{"guitar.loops", 1, [](GenerationOptions& o, std::uint8_t v) { guitar_of(o).loops = v; }},
    // The keyboard's rate byte (1.0, 0.5, 2.0 times) and its technique (0 the style's, 1..=4).
    CodedByte{"part_controls.keyboard.extra_a", 2,
              [](GenerationOptions& o, std::uint8_t v) { o.part_controls.keyboard.extra_a = v; }},
    CodedByte{"keyboard_flag", 4, [](GenerationOptions& o, std::uint8_t v) { o.keyboard_flag = v; }},
};

}  // namespace tarvel::arranger::test_coded_bytes
