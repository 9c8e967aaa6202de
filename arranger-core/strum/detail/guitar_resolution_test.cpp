/*
 * Checks which guitar settings the generation options replace and which survive from the stored
 * configuration. Both tests start from the same stored values, chosen to differ from the expected
 * results so that a field left unreplaced shows up. The first uses the guitar's own dials, the
 * second leaves them unset and falls back to the mode and the shared fill level.
 */
#include "arranger-core/strum/guitar_resolution.hpp"

#include <gtest/gtest.h>

#include <limits>

namespace tarvel::arranger {
namespace {

GuitarConfiguration stored_configuration() {
    GuitarConfiguration configuration;
    configuration.setup.seed = 99;
    configuration.setup.intensity = 0.1f;
    configuration.setup.fill = 0.9f;
    configuration.setup.groove_feel = rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 1.0f};
    configuration.setup.capo = 3;
    configuration.setup.playing_mode = 6;
    configuration.revision = 2;
    configuration.renderer = 2;
    return configuration;
}

TEST(ResolveGuitarConfiguration, TakesSeedTouchAndFeelFromTheOptions) {
    GenerationOptions options = default_generation_options();
    // The largest 64-bit seed plus a take offset of 3 wraps round to 2.
    options.base_seed = std::numeric_limits<std::uint64_t>::max();
    options.take_offsets.guitar = 3;
    options.intensity = 0.5f;
    options.part_controls.guitar.intensity_dial = 0;
    options.part_controls.guitar.fill = 51;
    options.groove_override = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 2.5f};

    const GuitarConfiguration stored = stored_configuration();
    const GuitarConfiguration resolved = resolve_guitar_configuration(stored, options);

    // Comparing whole configurations also proves that capo, playing mode, revision and renderer
    // are untouched.
    GuitarConfiguration expected = stored;
    expected.setup.seed = 2;  // the add wraps
    expected.setup.intensity = scale_level_by_dial(options.part_controls.guitar, 1, 0.5f);
    expected.setup.fill = 51.0f / 255.0f;
    expected.setup.groove_feel = options.groove_override;
    EXPECT_EQ(resolved, expected);
    EXPECT_FLOAT_EQ(resolved.setup.intensity, 0.07f);  // dial 0 keeps 0.14 of the level
}

TEST(ResolveGuitarConfiguration, WithoutGuitarControlsUsesTheModeAndFillLevel) {
    GenerationOptions options = default_generation_options();
    options.intensity = 1.0f;
    options.fill_level = 0.25f;
    options.intensity_modes.guitar = 0;
    options.intensity_modes.bass = 2;  // another part's mode is not the guitar's
    // Picking up the bass dial by mistake would give a fill of 1.0 instead of 0.25.
    options.part_controls.bass.fill = 255;

    const GuitarConfiguration resolved = resolve_guitar_configuration(stored_configuration(), options);
    EXPECT_EQ(resolved.setup.seed, options.base_seed);
    EXPECT_FLOAT_EQ(resolved.setup.intensity, 0.58f);
    EXPECT_EQ(resolved.setup.fill, 0.25f);
    EXPECT_FALSE(resolved.setup.groove_feel.has_value());  // no override clears the stored feel
    EXPECT_EQ(resolved.setup.capo, 3);
    EXPECT_EQ(resolved.setup.playing_mode, 6);
}

}  // namespace
}  // namespace tarvel::arranger
