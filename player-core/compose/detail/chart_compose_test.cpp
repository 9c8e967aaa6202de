/*
 * Checks the compose entry from the outside: which text a bad input gets, which options each part
 * receives, and what the finished plan holds. Most tests start from the same default drum take,
 * change a few settings and pass it through the whole chain. The option tests call the builder
 * alone, so they can compare exact numbers without composing. Inputs with several faults at once
 * fix the order of the checks, and the last two tests cover stored bytes at and beyond their
 * limits.
 */
#include "player-core/compose/chart_compose.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "arranger-core/plan/validation/plan_validation.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"

namespace tarvel::player {
namespace {

using arranger::BuiltinStyle;

// The common starting point: default drum settings with a four-bar chart at 106 BPM. Tests alter
// the returned copy, so no state passes from one to another.
Settings take(std::uint16_t bpm = 106, std::string chart = "G | D/F# | Em C | D") {
    Settings settings = new_default_settings(drum_part_profile);
    settings.chart = std::move(chart);
    settings.bpm = bpm;
    return settings;
}

// The lookup result is used without a check, so the id must name a registered style. The reference
// points to the registry's own manifest.
const arranger::StyleManifest& manifest(std::string_view id) {
    return arranger::lookup_style(arranger::global_style_registry(), id)->get();
}

// Only the part changes; the scenes are still the drum profile's, so differences between parts
// come from the part itself.
PartProfile profile_for(PartRole role) {
    PartProfile profile = drum_part_profile;
    profile.part = role;
    return profile;
}

// The order matters to the user, who sees one text at a time. Moving a step in
// compose_chart_accompaniment changes which row's text comes out.
TEST(ChartCompose, FirstFailingStepWins) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        std::uint8_t scene;
        float density;
        std::string chart;
        std::uint16_t bpm;
        std::string expected;
    };
    // Rows carry later faults on purpose. The first has a bad scene, density, chart and tempo, and
    // must still name the scene; the second has a valid scene, so the density is refused before
    // the empty chart and tempo 0 are looked at. Tempo 0 in turn comes before the empty chart, and
    // blanks alone count as no chart once the tempo is valid.
    const Case cases[] = {
        {3, 2.0f, "", 0, "Unknown scene"},
        {0, 1.5f, "", 0, "Invalid hand position"},
        {0, nan, "G", 106, "Invalid hand position"},
        {0, 0.5f, "", 0, "Outside the supported tempo or chart length"},
        {0, 0.5f, "   ", 106, "Enter a chord progression"},
        {0, 0.5f, "C Hm", 106, "invalid chord: invalid root: Hm"},
    };
    for (const auto& c : cases) {
        auto settings = take(c.bpm, c.chart);
        settings.scene = c.scene;
        settings.density = c.density;
        const auto result = compose_chart_accompaniment(drum_part_profile, settings);
        ASSERT_FALSE(result.has_value()) << c.expected;
        EXPECT_EQ(result.error(), c.expected);
    }
}

TEST(ChartCompose, DefaultTakeComposesAValidPlanAtTheChartTempo) {
    const auto first = compose_chart_accompaniment(drum_part_profile, take());
    // The error is streamed only when the assertion fails, which is exactly when the result holds
    // one.
    ASSERT_TRUE(first.has_value()) << first.error();
    const auto& [song, plan] = *first;
    EXPECT_EQ(song.tempo, 106.0f);
    EXPECT_EQ(plan.tempo, 106.0f);
    // The default drum settings lead to rock, which is why the tests on tempo and options below
    // use its manifest.
    EXPECT_EQ(plan.style_id, "rock");
    EXPECT_FALSE(plan.drums.empty());
    EXPECT_TRUE(arranger::validate_accompaniment_plan(plan).has_value());
    // Settings are built anew, so an equal plan shows that the outcome depends on the settings
    // alone and not on an earlier call.
    const auto again = compose_chart_accompaniment(drum_part_profile, take());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->second, plan);
}

TEST(ChartCompose, TempoOutsideTheStyleRangeIsFittedAndGivenBack) {
    // rock's range decides: below its minimum the take is slow practice, above its maximum it is
    // composed at the maximum; either way song and plan keep the chart's tempo.
    const auto& rock = manifest("rock");
    // Rounding away from the range before the step of 5 keeps the tempo outside it: a minimum of
    // 90.5 gives 85. The limits 40 and 220 keep the chart itself acceptable, so a refusal could
    // only come from the style's range.
    const auto below = static_cast<std::uint16_t>(std::max(40.0f, std::floor(rock.tempo.minimumBpm) - 5));
    const auto above = static_cast<std::uint16_t>(std::min(220.0f, std::ceil(rock.tempo.maximumBpm) + 5));
    for (const auto bpm : {below, above}) {
        const auto result = compose_chart_accompaniment(drum_part_profile, take(bpm));
        ASSERT_TRUE(result.has_value()) << bpm << ": " << result.error();
        EXPECT_EQ(result->first.tempo, static_cast<float>(bpm));
        EXPECT_EQ(result->second.tempo, static_cast<float>(bpm));
        // The expectation is worked out from the tempo instead of being fixed per row, so it also
        // holds if the limit of 40 leaves the lower tempo inside the range.
        EXPECT_EQ(arranger::plan_uses_slow_practice(result->second), bpm < rock.tempo.minimumBpm);
    }
}

TEST(ChartCompose, OptionsFollowThePartRole) {
    // These values are chosen to tell the paths apart: take 5 is odd and picks the second fill
    // factor, density 0.6 falls in the middle class, and effort 0.4 differs from the fixed
    // intensity of the keys.
    auto settings = take();
    settings.take = 5;
    settings.density = 0.6f;
    settings.effort = 0.4f;
    settings.hand = HandPosition::Second;

    const auto drums = build_generation_options(drum_part_profile, settings, manifest("rock"));
    ASSERT_TRUE(drums.has_value());
    EXPECT_EQ(drums->take_offsets.drums, 5u);
    EXPECT_EQ(drums->drum_touch_mode, 2);
    EXPECT_EQ(drums->drum_chord_accent, 1);
    EXPECT_EQ(drums->drum_pattern_level, arranger::PatternLevel::Medium);
    EXPECT_FLOAT_EQ(drums->fill_level, 0.3f);  // take 5 uses the factor 0.5
    // The 0.6 here is one minus the effort of 0.4, not the density, which happens to be 0.6 as
    // well.
    EXPECT_FLOAT_EQ(drums->humanize, 0.6f * 0.18f + 0.16f);
    EXPECT_EQ(drums->keyboard_mode, arranger::keyboard_disabled);

    const auto bass = build_generation_options(profile_for(PartRole::Bass), settings, manifest("rock"));
    ASSERT_TRUE(bass.has_value());
    EXPECT_EQ(bass->take_offsets.bass, 5u);
    EXPECT_EQ(bass->bass_touch_mode, 2);
    EXPECT_EQ(bass->bass_pattern_level, arranger::PatternLevel::Medium);
    // The hand reaches only the session's own part, so a bass take leaves the drums at their
    // default touch.
    EXPECT_EQ(bass->drum_touch_mode, 0);

    const auto keys = build_generation_options(profile_for(PartRole::Keys), settings, manifest("rock"));
    ASSERT_TRUE(keys.has_value());
    // Stays at 0.5 although the effort is 0.4; the effort shows up in the dial below as 0.4 * 255
    // = 102.
    EXPECT_FLOAT_EQ(keys->intensity, 0.5f);
    EXPECT_EQ(keys->keyboard_mode, 1);
    // The second position has the same number in both codings; natural and first are the two that
    // swap.
    EXPECT_EQ(keys->keyboard_hand, 2);
    EXPECT_EQ(keys->part_controls.keyboard.intensity_dial, 102);

    const auto guitar = build_generation_options(profile_for(PartRole::Guitar), settings, manifest("rock"));
    ASSERT_TRUE(guitar.has_value());
    ASSERT_TRUE(guitar->guitar.has_value());
    EXPECT_EQ(guitar->guitar->revision, 2u);
    // The builder stores the bare base seed, so the added 5 shows that resolving the options
    // applies the guitar's take offset.
    EXPECT_EQ(guitar->guitar->setup.seed, arranger::generation_base_seed + 5);
    EXPECT_EQ(guitar->guitar->setup.hand_position, 2);
    // Clearing the lowest bit ignores whether the style has a texture. Take 5 leaves 4, where an
    // even take would leave 6.
    EXPECT_EQ(guitar->guitar->setup.playing_mode & ~1, 4);  // an odd take adds no 2
}

TEST(ChartCompose, DensityClassesAndFillFactors) {
    struct Case {
        float density;
        std::uint32_t take;
        std::uint8_t level;
        float fill;
    };
    // Densities sit on both sides of the class limits 0.335 and 0.67, and the takes run through
    // the four factors and round again. Take 3 gives 0.669 * 0.67 = 0.4482; take 4 is back at
    // factor 1, and take 7 uses 0.67 again.
    const Case cases[] = {
        {0.0f, 0, 0, 0.0f},      {0.334f, 1, 0, 0.167f}, {0.335f, 2, 1, 0.278f},
        {0.669f, 3, 1, 0.4482f}, {0.67f, 4, 2, 0.67f},   {1.0f, 7, 2, 0.67f},
    };
    for (const auto& c : cases) {
        auto settings = take();
        settings.density = c.density;
        settings.take = c.take;
        // The drum branch does not read the manifest, so the choice of style has no effect on
        // these numbers.
        const auto options = build_generation_options(drum_part_profile, settings, manifest("funk"));
        ASSERT_TRUE(options.has_value());
        EXPECT_EQ(static_cast<int>(options->drum_pattern_level), c.level) << c.density;
        // The tolerance covers the rounded expectations: 0.335 * 0.83 is 0.27805, written as 0.278
        // in the table.
        EXPECT_NEAR(options->fill_level, c.fill, 1e-4) << c.density << " take " << c.take;
    }
}

TEST(ChartCompose, BassTouchIsShapedAcrossTheSectionProof) {
    // A bass take below the style's minimum goes through the section plan, whose bass proof shapes
    // the touch (lock to drums, short, legato) with the hand shifts it found.
    const auto& rock = manifest("rock");
    // Rounded up and lowered by 5, the tempo falls below rock's minimum unless the limit of 40
    // stops it; the slow-practice check in the loop would show that case.
    const auto bpm = static_cast<std::uint16_t>(std::max(40.0f, std::ceil(rock.tempo.minimumBpm) - 5));
    std::vector<arranger::BassEvent> untouched;
    // Natural has to come first, because its bass line is stored and the three other positions are
    // compared with it.
    for (const auto hand : {HandPosition::Natural, HandPosition::First, HandPosition::Second, HandPosition::Third}) {
        auto settings = take(bpm, "G | D/F# | Em C | D | C D E F | G");
        settings.hand = hand;
        const auto result = compose_chart_accompaniment(profile_for(PartRole::Bass), settings);
        ASSERT_TRUE(result.has_value()) << static_cast<int>(hand) << ": " << result.error();
        EXPECT_TRUE(arranger::plan_uses_slow_practice(result->second));
        EXPECT_TRUE(arranger::validate_accompaniment_plan(result->second).has_value());
        if (hand == HandPosition::Natural) {
            untouched = result->second.bass;
        } else {
            // Chart, tempo and take number are the same for all four hands, so a difference in the
            // bass can only come from the hand position.
            EXPECT_NE(result->second.bass, untouched) << static_cast<int>(hand);
        }
    }
}

// Guitar takes compose a strummed part; a chart slower than the style is practised at its own
// tempo, which the stored guitar keeps.
TEST(ChartCompose, GuitarTakesComposeAStoredGuitar) {
    for (const std::uint16_t bpm : {106, 40}) {
        // An even and an odd take cover both forms of the playing mode, with and without the added
        // 2.
        for (const std::uint32_t number : {0u, 1u}) {
            auto settings = take(bpm);
            settings.take = number;
            settings.hand = HandPosition::Second;
            const auto result = compose_chart_accompaniment(profile_for(PartRole::Guitar), settings);
            ASSERT_TRUE(result.has_value()) << bpm << ": " << result.error();
            const arranger::AccompanimentPlan& plan = result->second;
            // An assertion and not an expectation, since the lines after it read the stored
            // guitar.
            ASSERT_TRUE(plan.guitar_source.has_value());
            EXPECT_FALSE(plan.guitar_source->performance.notes.empty());
            EXPECT_EQ(plan.guitar_source->performance.tempo_bpm, static_cast<float>(bpm));
            // Read from the options kept in the plan, so this shows that the hand survives
            // resolving and composing, not just the builder.
            EXPECT_EQ(plan.options.guitar->setup.hand_position, 2);
            EXPECT_TRUE(arranger::validate_accompaniment_plan(plan).has_value());
        }
    }
}

TEST(ChartCompose, KeysTakesCompAKeyboardPart) {
    // Each position has its own keyboard code, so the loop sends all four codes through
    // composition and validation.
    for (const auto hand : {HandPosition::Natural, HandPosition::First, HandPosition::Second, HandPosition::Third}) {
        auto settings = take();
        settings.hand = hand;
        const auto result = compose_chart_accompaniment(profile_for(PartRole::Keys), settings);
        ASSERT_TRUE(result.has_value()) << static_cast<int>(hand) << ": " << result.error();
        const arranger::AccompanimentPlan& plan = result->second;
        ASSERT_TRUE(plan.keyboard.has_value());
        // A plan with a keyboard part carries its own schema version, so the version must change
        // along with the part.
        EXPECT_EQ(plan.schema_version, arranger::plan_schema::keyboard);
        EXPECT_NE(plan.options.keyboard_mode, arranger::keyboard_disabled);
        EXPECT_TRUE(arranger::validate_accompaniment_plan(plan).has_value());
    }
}

TEST(ChartCompose, BuiltInStyleOverridesTheScene) {
    auto settings = take();
    // Value-initializing the enum gives index 0. The scene is left as it was, so the style id
    // found in the plan must come from this field.
    settings.style = BuiltinStyle{};  // the first built-in style
    const auto result = compose_chart_accompaniment(drum_part_profile, settings);
    ASSERT_TRUE(result.has_value()) << result.error();
    EXPECT_EQ(result->second.style_id, std::string(arranger::builtin_style_id(BuiltinStyle{})));
}

// A byte read from a stored document may hold any value: outside its code it gets its text.
TEST(ChartCompose, CodedBytesOutsideTheirCodeAreRefused) {
    struct Case {
        std::string_view name;
        std::uint8_t scene;
        std::optional<BuiltinStyle> style;
        HandPosition hand;
        PartRole role;
        std::string_view expected;  // empty = composes
    };
    // The limits are met from both sides: index 54 equals the number of built-in styles and is the
    // first one refused, while the row for the last style uses 53 and composes. Part 7 passes the
    // density and hand checks and is refused in the switch over the parts.
    const Case cases[] = {
        {"style 54 (the automatic style has no index)", 0, BuiltinStyle{54}, HandPosition::Natural, PartRole::Drums,
         "invalid generation options: style out of range"},
        {"style 200", 0, BuiltinStyle{200}, HandPosition::Natural, PartRole::Drums,
         "invalid generation options: style out of range"},
        {"the scene is read first", 3, BuiltinStyle{200}, HandPosition::Natural, PartRole::Drums, "Unknown scene"},
        {"last style", 0, BuiltinStyle{arranger::builtin_style_count - 1}, HandPosition::Third, PartRole::Drums, ""},
        {"hand position 9", 0, std::nullopt, HandPosition{9}, PartRole::Bass, "Invalid hand position"},
        {"part role 7", 0, std::nullopt, HandPosition::Natural, PartRole{7},
         "invalid generation options: part role out of range"},
    };
    for (const Case& c : cases) {
        auto settings = take();
        settings.scene = c.scene;
        settings.style = c.style;
        settings.hand = c.hand;
        const auto result = compose_chart_accompaniment(profile_for(c.role), settings);
        // An empty text marks a row that must compose; it has no error to compare, so the loop
        // moves on.
        if (c.expected.empty()) {
            EXPECT_TRUE(result.has_value()) << c.name << ": " << result.error();
            continue;
        }
        ASSERT_FALSE(result.has_value()) << c.name;
        EXPECT_EQ(result.error(), c.expected) << c.name;
    }
}

// Every value of each byte the take carries, from a stored document or a host: inside its code the
// take composes, outside it the entry answers with the byte's own text, never an abort.
TEST(ChartCompose, EveryValueOfEveryTakeByteIsAnsweredByItsCode) {
    // One row describes a byte by its highest accepted value, the text for anything above it, and
    // a setter. The setter also receives the part, which lives in the profile and not in the
    // settings.
    struct Byte {
        std::string_view name;
        unsigned highest;  // scenes 0..=2, the 54 built-in styles, hands 0..=3, part roles 0..=3
        std::string_view refusal;
        void (*set)(Settings&, PartRole&, std::uint8_t);
    };
    const Byte bytes[] = {
        {"scene", 2, "Unknown scene", [](Settings& s, PartRole&, std::uint8_t v) { s.scene = v; }},
        {"style", arranger::builtin_style_count - 1, "invalid generation options: style out of range",
         [](Settings& s, PartRole&, std::uint8_t v) { s.style = BuiltinStyle{v}; }},
        {"hand", 3, "Invalid hand position",
         [](Settings& s, PartRole& role, std::uint8_t v) {
             s.hand = HandPosition{v};
             // The part is switched to bass so that the accepted hands are composed through the
             // bass touch, not the drum touch.
             role = PartRole::Bass;
         }},
        {"part role", 3, "invalid generation options: part role out of range",
         [](Settings&, PartRole& role, std::uint8_t v) { role = PartRole{v}; }},
    };
    for (const Byte& byte : bytes) {
        // The counter is wider than a byte on purpose: a std::uint8_t would wrap from 255 to 0 and
        // the loop would never end.
        for (unsigned value = 0; value <= 255; ++value) {
            // Fresh settings for every value keep the other bytes valid, so a refusal can only
            // come from the byte under test.
            auto settings = take();
            PartRole role = PartRole::Drums;
            byte.set(settings, role, static_cast<std::uint8_t>(value));
            const auto result = compose_chart_accompaniment(profile_for(role), settings);
            // Over the four rows 3 + 54 + 4 + 4 = 65 values compose, and the other 959 of 1024
            // must give the row's text.
            if (value <= byte.highest) {
                EXPECT_TRUE(result.has_value()) << byte.name << " " << value << ": " << result.error();
                continue;
            }
            ASSERT_FALSE(result.has_value()) << byte.name << " " << value;
            EXPECT_EQ(result.error(), byte.refusal) << byte.name << " " << value;
        }
    }
}

}  // namespace
}  // namespace tarvel::player
