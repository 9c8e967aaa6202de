#pragma once
// The one record that carries every performance control of a composition into the generation
// engine: slow practice, the groove-feel override, the optional guitar, per-part player controls,
// the chart-meter interpretation, seeds, track locks, global levels, touch, ALT TIME and keyboard.
// Validation returns the resolved copy that callers continue with.

#include <cstdint>
#include <expected>
#include <optional>

#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "arranger-core/style/options/guitar_setup.hpp"
#include "rhythm-core/feel/groove_feel.hpp"
#include "sequencer-core/timing/chart_meter.hpp"

namespace tarvel::arranger {

// The player controls of one part; every byte is optional.
struct PartControls {
    std::optional<std::uint8_t> intensity_dial;  // 128 is neutral (scale_level_by_dial)
    std::optional<std::uint8_t> fill;            // fill level = value / 255
    std::optional<std::uint8_t> extra_a;         // copied or cleared here; read by band composition
    std::optional<std::uint8_t> extra_b;         // (keyboard part) only
    std::optional<std::uint8_t> scene;           // player scene, 0..=2

    bool operator==(const PartControls&) const = default;
};

// One value per part, in the order bass, drums, guitar, keyboard.
template <typename T>
struct PerPart {
    T bass{};
    T drums{};
    T guitar{};
    T keyboard{};

    bool operator==(const PerPart&) const = default;
};

// One part's expression shaping as the options builder sets it: value = byte / 255; an absent
// balance is 0.5 and an absent ring 1.0.
struct ShapingControls {
    std::optional<std::uint8_t> balance;
    std::optional<std::uint8_t> ring;

    bool operator==(const ShapingControls&) const = default;
};

// Nonzero = the part keeps the events of the previous plan.
struct TrackLocks {
    std::uint8_t bass = 0;
    std::uint8_t drums = 0;
    std::uint8_t guitar = 0;
    std::uint8_t keyboard = 0;

    bool operator==(const TrackLocks&) const = default;
};

// The chart pulse policy of a chart section: published chart-meter revision (1) and style pulse.
struct ChartMeterInterpretation {
    std::uint32_t revision = 1;
    sequencer::SwingFeel pulse = sequencer::SwingFeel::EvenEighths;

    bool operator==(const ChartMeterInterpretation&) const = default;
};

// The only accepted revisions, and the keyboard mode that disables the keyboard.
inline constexpr std::uint32_t slow_practice_revision = 1;
inline constexpr std::uint32_t chart_meter_interpretation_revision = 1;
inline constexpr std::uint8_t keyboard_disabled = 3;

// The fixed base seed every options builder stores; a part's seed is this plus its take offset.
inline constexpr std::uint64_t generation_base_seed = 0x7461'7276'656c'2d31ULL;

// How busy the bass or drum part plays.
enum class PatternLevel : std::uint8_t { Sparse = 0, Medium = 1, Full = 2 };

// ALT TIME: the chart played in half or double its written time.
enum class AltTime : std::uint8_t { Off = 0, HalfTime = 1, DoubleTime = 2 };

// Every performance control of one composition (defaults: default_generation_options).
struct GenerationOptions {
    std::optional<std::uint32_t> slow_practice;         // revision; only 1 is accepted
    std::optional<rhythm::GrooveFeel> groove_override;  // none = the style's own feel
    std::optional<GuitarConfiguration> guitar;          // none = no guitar
    PerPart<PartControls> part_controls;
    std::optional<ChartMeterInterpretation> chart_meter;
    std::uint64_t base_seed = generation_base_seed;
    PerPart<std::uint32_t> take_offsets;
    TrackLocks locks;
    PerPart<std::uint8_t> intensity_modes{1, 1, 1, 1};  // 0 soft, 1 unchanged, 2 strong
    float intensity = 0.82f;
    float fill_level = 0.35f;
    float humanize = 0.22f;
    std::uint8_t drum_chord_accent = 0;  // 1 = accent drum hits at chord changes
    std::uint8_t humanize_off = 0;       // nonzero = humanizer style scale 0
    PatternLevel bass_pattern_level = PatternLevel::Medium;
    PatternLevel drum_pattern_level = PatternLevel::Medium;
    AltTime alt_time = AltTime::Off;
    std::uint8_t bass_touch_mode = 0;  // 0 none, 1..=3
    std::uint8_t drum_touch_mode = 0;
    std::uint8_t keyboard_mode = keyboard_disabled;  // 0..=2 comping density, 3 disabled
    std::uint8_t keyboard_hand = 0;                  // read by keyboard comping only
    std::uint8_t keyboard_flag = 0;
    PerPart<ShapingControls> shaping;  // read by the player's part scoring only

    bool operator==(const GenerationOptions&) const = default;
};

// The neutral option set (every default above).
[[nodiscard]] GenerationOptions default_generation_options();

// A level adjusted by a part's intensity dial, or by the three-way mode when it has none.
[[nodiscard]] float scale_level_by_dial(const PartControls& controls, std::uint8_t mode, float level);

// A copy with the guitar's derived fields (groove feel, seed, intensity, fill) filled in.
[[nodiscard]] GenerationOptions resolve_generation_options(const GenerationOptions& options);

// The options one part generator sees: its own seed, its scaled intensity and fill, no per-part
// controls left to apply twice.
[[nodiscard]] GenerationOptions part_generation_options(const GenerationOptions& options, std::uint32_t take_offset,
                                                        std::uint8_t mode, const PartControls& controls);

// Every coded byte (modes, levels, ALT TIME, touch, keyboard mode, hand, rate and technique, groove
// kind, pulse, the chord-accent flag, the guitar's hand position, playing mode, barre and loop
// flags) inside its code, else InvalidOptions "<field> out of range".
[[nodiscard]] std::expected<void, GenerationError> check_generation_option_bytes(const GenerationOptions& options);

// The resolved options, or InvalidOptions with the first failing check's text.
[[nodiscard]] std::expected<GenerationOptions, GenerationError> validate_generation_options(
    const GenerationOptions& options);

}  // namespace tarvel::arranger
