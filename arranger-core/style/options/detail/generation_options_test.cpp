/*
 * Pins the behaviour of the generation options: their defaults, the level arithmetic, resolution
 * into the guitar setup, the options cut for one part, and the exact texts and order of validation
 * failures. The cases start from the defaults or from a shared guitar fixture and change only what
 * they test. Tests that claim nothing else changed put the altered fields back and compare the
 * whole struct, so a newly added field is covered as soon as it takes part in equality.
 */
#include "arranger-core/style/options/generation_options.hpp"
#include "test-support/composer/coded_bytes.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace tarvel::arranger {
namespace {

// NaN fails every ordered comparison, so it shows whether a range check refuses values that are
// neither below nor above its limits.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();

// These values are what a run gets when nothing is set, so changing a default has to be a
// deliberate change here too.
TEST(GenerationOptions, DefaultsAreNeutral) {
    const GenerationOptions options = default_generation_options();
    EXPECT_FALSE(options.slow_practice.has_value());
    EXPECT_FALSE(options.groove_override.has_value());
    EXPECT_FALSE(options.guitar.has_value());
    EXPECT_EQ(options.part_controls, PerPart<PartControls>{});
    EXPECT_FALSE(options.chart_meter.has_value());
    EXPECT_EQ(options.base_seed, generation_base_seed);
    EXPECT_EQ(options.take_offsets, (PerPart<std::uint32_t>{0, 0, 0, 0}));
    EXPECT_EQ(options.locks, TrackLocks{});
    EXPECT_EQ(options.intensity_modes, (PerPart<std::uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(options.intensity, 0.82f);
    EXPECT_EQ(options.fill_level, 0.35f);
    EXPECT_EQ(options.humanize, 0.22f);
    EXPECT_EQ(options.drum_chord_accent, 0);
    EXPECT_EQ(options.humanize_off, 0);
    EXPECT_EQ(options.bass_pattern_level, PatternLevel::Medium);
    EXPECT_EQ(options.drum_pattern_level, PatternLevel::Medium);
    EXPECT_EQ(options.alt_time, AltTime::Off);
    EXPECT_EQ(options.bass_touch_mode, 0);
    EXPECT_EQ(options.drum_touch_mode, 0);
    EXPECT_EQ(options.keyboard_mode, keyboard_disabled);

    // With no guitar there is nothing to resolve, so validation must return the defaults
    // unchanged.
    auto validated = validate_generation_options(options);
    ASSERT_TRUE(validated.has_value());
    EXPECT_EQ(*validated, options);
}

// Floats are compared exactly. The expected formulas therefore repeat the operations in the order
// the code uses; an algebraically equal rewrite could differ in the last bit and fail.
TEST(GenerationOptions, ScalesLevelsByDialOrMode) {
    struct Case {
        std::string_view name;
        std::optional<std::uint8_t> dial;
        std::uint8_t mode;
        float level;
        float expected;
    };
    // The dial cases also carry a mode, to show that it is ignored: dial 128 with mode 0 keeps
    // 0.6, where mode 0 alone would give 0.348. Dials 128 and 129 sit on either side of the switch
    // between the two formulas. Level 1 in mode 0 and level 0 in mode 2 both land on 0.58.
    const Case cases[] = {
        {"neutral dial", 128, 0, 0.6f, 0.6f},
        {"full dial", 255, 1, 0.5f, 0.5f + 127.0f * ((1.0f - 0.5f) * 0.94f) / 127.0f},
        {"zero dial", 0, 2, 0.5f, 0.5f * 0.14f},
        {"dial 129", 129, 1, 0.2f, 0.2f + 1.0f * ((1.0f - 0.2f) * 0.94f) / 127.0f},
        {"dial 64", 64, 1, 0.8f, 0.8f * (64.0f * 0.86f * 0.0078125f + 0.14f)},
        {"soft mode", std::nullopt, 0, 1.0f, 0.58f},
        {"unchanged mode", std::nullopt, 1, 0.3f, 0.3f},
        {"strong mode", std::nullopt, 2, 0.0f, 0.58f},
        {"unknown mode is strong", std::nullopt, 9, 0.5f, 0.5f + 0.5f * 0.58f},
    };
    for (const Case& c : cases) {
        PartControls controls;
        controls.intensity_dial = c.dial;
        EXPECT_EQ(scale_level_by_dial(controls, c.mode, c.level), c.expected) << c.name;
    }
}

// Each value set here differs from its default, so a control that is not carried over shows up.
// For the guitar they resolve to the base seed plus 7, intensity 0.5 + 0.5 * 0.94 = 0.97 and fill
// 51 / 255 = 0.2.
GenerationOptions with_guitar() {
    GenerationOptions options = default_generation_options();
    options.guitar = GuitarConfiguration{};
    options.groove_override = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 1.5f};
    options.take_offsets.guitar = 7;
    options.part_controls.guitar.intensity_dial = 255;
    options.part_controls.guitar.fill = 51;
    options.intensity = 0.5f;
    return options;
}

TEST(GenerationOptions, ResolutionFillsTheGuitarSetupOnly) {
    const GenerationOptions options = with_guitar();
    const GenerationOptions resolved = resolve_generation_options(options);
    const GuitarSetup& setup = resolved.guitar->setup;
    EXPECT_EQ(setup.groove_feel, options.groove_override);
    EXPECT_EQ(setup.seed, generation_base_seed + 7);
    // The mode passed here has no effect, because the fixture sets the dial.
    EXPECT_EQ(setup.intensity, scale_level_by_dial(options.part_controls.guitar, 1, 0.5f));
    EXPECT_EQ(setup.fill, 51.0f / 255.0f);

    // Putting the original guitar back must restore equality, which proves that resolution touched
    // no other field.
    GenerationOptions rest = resolved;
    rest.guitar = options.guitar;
    EXPECT_EQ(rest, options);

    // With the guitar's controls cleared, intensity falls back to the mode (0.5 * 0.58 = 0.29) and
    // fill to the general 0.35. Dropping the override must leave the setup without a feel.
    GenerationOptions plain = with_guitar();
    plain.part_controls.guitar = {};
    plain.intensity_modes.guitar = 0;
    plain.groove_override.reset();
    const GuitarSetup plain_setup = resolve_generation_options(plain).guitar->setup;
    EXPECT_FALSE(plain_setup.groove_feel.has_value());
    EXPECT_EQ(plain_setup.intensity, 0.5f * 0.58f);
    EXPECT_EQ(plain_setup.fill, 0.35f);

    const GenerationOptions no_guitar = default_generation_options();
    EXPECT_EQ(resolve_generation_options(no_guitar), no_guitar);
}

// Seeds add modulo 2^64. The largest seed is one below zero, so an offset of 2 gives 1 and an
// offset of 0xFFFFFFFF gives 0xFFFFFFFE. The second result also shows that the offset is widened
// without sign extension.
TEST(GenerationOptions, SeedOffsetWraps) {
    GenerationOptions options = with_guitar();
    options.base_seed = std::numeric_limits<std::uint64_t>::max();
    options.take_offsets.guitar = 2;
    EXPECT_EQ(resolve_generation_options(options).guitar->setup.seed, 1u);
    PartControls none;
    EXPECT_EQ(part_generation_options(options, 0xFFFFFFFFu, 1, none).base_seed, 0xFFFFFFFEu);
}

// The offset, mode and controls come from the arguments, not from the options' own entries for a
// part. The options are filled with other values on purpose: their drum mode is 2 while the call
// passes 0, and their drum controls are empty while the argument sets a dial and a fill.
TEST(GenerationOptions, PartOptionsApplyOnePartsControls) {
    GenerationOptions options = with_guitar();
    options.take_offsets = {1, 2, 3, 4};
    options.intensity_modes = {0, 2, 0, 2};
    options.part_controls.bass.scene = 1;
    // This value is above what validation accepts, but cutting the options for a part only clears
    // it and does not judge it.
    options.part_controls.keyboard.extra_a = 9;
    options.locks.drums = 1;
    options.humanize = 0.4f;
    PartControls drums;
    drums.intensity_dial = 0;
    drums.fill = 255;

    const GenerationOptions part = part_generation_options(options, 2, 0, drums);
    EXPECT_EQ(part.base_seed, generation_base_seed + 2);
    EXPECT_EQ(part.take_offsets, (PerPart<std::uint32_t>{}));
    EXPECT_EQ(part.intensity_modes, (PerPart<std::uint8_t>{1, 1, 1, 1}));
    EXPECT_EQ(part.part_controls, PerPart<PartControls>{});
    EXPECT_EQ(part.intensity, 0.5f * 0.14f);
    EXPECT_EQ(part.fill_level, 1.0f);

    // Undoing the six fields that the cut rewrites must give back the input, including the guitar,
    // the locks and humanize.
    GenerationOptions rest = part;
    rest.base_seed = options.base_seed;
    rest.take_offsets = options.take_offsets;
    rest.intensity_modes = options.intensity_modes;
    rest.part_controls = options.part_controls;
    rest.intensity = options.intensity;
    rest.fill_level = options.fill_level;
    EXPECT_EQ(rest, options);  // everything else is copied unchanged

    // Empty controls leave the choice to the mode argument: mode 2 raises 0.5 to 0.79, and the
    // fill stays at the general 0.35.
    const GenerationOptions by_mode = part_generation_options(options, 0, 2, PartControls{});
    EXPECT_EQ(by_mode.intensity, 0.5f + 0.5f * 0.58f);
    EXPECT_EQ(by_mode.fill_level, 0.35f);
}

// Each case changes fresh default options and names the full text the user would read. Cases with
// several faults, or with one fault that two checks could report, fix the order of the checks.
TEST(GenerationOptions, ValidationReportsTheFirstFailure) {
    struct Case {
        std::string_view name;
        std::function<void(GenerationOptions&)> change;
        std::string_view display;  // empty = valid
    };
    // clang-format off
    const Case cases[] = {
        {"scene 3 wins over everything else",
         [](auto& o) {
             // All four settings are faults on their own, the lock because the default keyboard is
             // disabled. Only the scene may be reported, as it is checked first.
             o.part_controls.keyboard.scene = 3;
             o.locks.keyboard = 1;
             o.slow_practice = 2;
             o.intensity = nan;
         },
         "invalid generation options: Unknown player scene"},
        {"scene 2 passes", [](auto& o) { o.part_controls.bass.scene = 2; }, ""},
        {"locked disabled keyboard", [](auto& o) { o.locks.keyboard = 1; },
         "invalid generation options: A disabled keyboard cannot be locked."},
        {"locked active keyboard", [](auto& o) { o.locks.keyboard = 1; o.keyboard_mode = 2; }, ""},
        {"chart meter with ALT TIME",
         [](auto& o) { o.chart_meter = ChartMeterInterpretation{1, sequencer::SwingFeel::Triplet}; o.alt_time = AltTime::HalfTime; },
         "invalid generation options: unsupported chart meter revision or scaled source interpretation"},
        {"chart meter revision 2", [](auto& o) { o.chart_meter = ChartMeterInterpretation{2, {}}; },
         "invalid generation options: unsupported chart meter revision or scaled source interpretation"},
        {"chart meter revision 1", [](auto& o) { o.chart_meter = ChartMeterInterpretation{}; }, ""},
        {"slow practice revision 2", [](auto& o) { o.slow_practice = 2; },
         "invalid generation options: unsupported slow-practice generation revision"},
        {"slow practice revision 1", [](auto& o) { o.slow_practice = 1; }, ""},
        {"guitar revision 3",
         [](auto& o) { o.guitar = GuitarConfiguration{}; o.guitar->revision = 3; },
         "invalid generation options: unsupported guitar configuration revision"},
        {"standard guitar", [](auto& o) { o.guitar = GuitarConfiguration{}; }, ""},
        {"intensity above 1", [](auto& o) { o.intensity = 1.5f; },
         "invalid generation options: intensity must be finite and in 0..=1"},
        {"fill level just above 1", [](auto& o) { o.fill_level = std::nextafter(1.0f, 2.0f); },
         "invalid generation options: fill_level must be finite and in 0..=1"},
        {"NaN humanize", [](auto& o) { o.humanize = nan; },
         "invalid generation options: humanize must be finite and in 0..=1"},
        {"guitar setup out of bounds before resolution",
         [](auto& o) { o.guitar = GuitarConfiguration{}; o.guitar->setup.intensity = 2.0f; },
         "invalid generation options: guitar options: intensity/fill must be finite in0..=1"},
        {"a bad override reaches the resolved guitar before the override check",
         [](auto& o) {
             // The raw setup passes, since the bad ratio is still only in the override. Resolution
             // copies it into the setup, so the guitar check reports it before the override's own
             // check is reached.
             o.guitar = GuitarConfiguration{};
             o.groove_override = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 0.5f};
         },
         "invalid generation options: guitar options: invalid shared groove feel"},
        {"swing override with ratio 3",
         [](auto& o) { o.groove_override = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 3.0f}; }, ""},
        {"swing override with ratio 0.5",
         [](auto& o) { o.groove_override = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 0.5f}; },
         "invalid generation options: swing ratio must be finite and in 1..=3"},
        {"swing override with a NaN ratio",
         [](auto& o) { o.groove_override = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, nan}; },
         "invalid generation options: swing ratio must be finite and in 1..=3"},
        {"triplet override ignores its ratio",
         [](auto& o) { o.groove_override = rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, nan}; }, ""},
    };
    // clang-format on
    for (const Case& c : cases) {
        GenerationOptions options = default_generation_options();
        c.change(options);
        auto result = validate_generation_options(options);
        if (c.display.empty()) {
            // The streamed text is evaluated only when the expectation fails, so error() is not
            // called on a result that holds a value.
            EXPECT_TRUE(result.has_value()) << c.name << ": " << to_string(result.error());
            continue;
        }
        // This must be an ASSERT: the lines below read error(), which is valid only when the
        // result holds no value.
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(to_string(result.error()), c.display) << c.name;
        // Guitar failures arrive here as well, already turned into text, so they too must be
        // InvalidOptions.
        EXPECT_TRUE(std::holds_alternative<GenerationError::InvalidOptions>(result.error().value));
    }
}

// The caller must get the resolved copy and not its own input back; the seed and the groove feel
// would differ between the two.
TEST(GenerationOptions, ValidationReturnsTheResolvedOptions) {
    const GenerationOptions options = with_guitar();
    auto validated = validate_generation_options(options);
    ASSERT_TRUE(validated.has_value()) << to_string(validated.error());
    EXPECT_EQ(*validated, resolve_generation_options(options));
    EXPECT_EQ(validated->guitar->setup.seed, generation_base_seed + 7);
    EXPECT_EQ(validated->guitar->setup.groove_feel, options.groove_override);
}

// Every value of each coded byte: those inside the documented code pass, every other is refused by
// the byte's name, never by another check or an abort.
TEST(GenerationOptions, CodedBytesOutsideTheirCodeAreRefusedByName) {
    for (const test_coded_bytes::CodedByte& byte : test_coded_bytes::coded_bytes) {
        // The counter is wider than a byte so that the loop can end; an 8-bit counter would wrap
        // from 255 to 0 and run forever.
        for (unsigned value = 0; value <= 255; ++value) {
            GenerationOptions options = default_generation_options();
            byte.set(options, static_cast<std::uint8_t>(value));
            const auto result = validate_generation_options(options);
            // Accepted values must pass the whole validation, not just the range table, so the
            // other defaults have to suit each of them.
            if (value <= byte.highest) {
                EXPECT_TRUE(result.has_value()) << byte.field << " " << value << ": " << to_string(result.error());
                continue;
            }
            ASSERT_FALSE(result.has_value()) << byte.field << " " << value;
            EXPECT_EQ(to_string(result.error()),
                      fmt::format("invalid generation options: {} out of range", byte.field));
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
