// Every built-in style's technique, in every meter, density, hand position and rate, on charts with
// rests and slash chords: each section arranges (or fails with one of the keyboard's own texts),
// passes its own checks, and stays playable under random comping instructions.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <string>

#include "arranger-core/keys/comping_settings.hpp"
#include "arranger-core/keys/projection/keyboard_projection.hpp"
#include "arranger-core/keys/section_keyboard.hpp"
#include "arranger-core/keys/validation/detail/keyboard_validation.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer/charts.hpp"

namespace tarvel::arranger {
namespace {

using sequencer::InstructionKind;

// Four bars at two chords each have eight places, one for each symbol here.
constexpr std::array<std::string_view, 8> rests_and_slashes = {"C",   "N.C.",  "G/B", "Am7",
                                                               "F/A", "D7/F#", "Bb",  "Esus4"};

// Any other failure text fails the test. The transparent comparator lets contains take a string
// view without building a string.
const std::set<std::string, std::less<>>& listed_texts() {
    static const std::set<std::string, std::less<>> texts = {
        "Keyboard arrangement exceeds the event limit.",
        "Too many keyboard notes.",
        "Too many harmonies for the keyboard part.",
    };
    return texts;
}

// Non-overlapping comping instructions: strikes (some continued), stabs, silences and quiet spans.
std::vector<sequencer::PlaybackInstruction> random_comping(std::mt19937_64& random, std::uint64_t length,
                                                           std::uint64_t step) {
    std::vector<sequencer::PlaybackInstruction> instructions;
    std::uint64_t at = step * (random() % 4);
    // At least one step is left on each pass, so length - at cannot wrap and a span is never
    // empty. The step must not be 0: the position would then stand still and the loop would not
    // end.
    while (at + step <= length) {
        // The draw is one to six steps, cut at the end: with length 1920, step 240 and at 1440, a
        // draw of six steps (1440) becomes 480, and the loop stops at 1920.
        const std::uint64_t span = std::min(length - at, step * (1 + random() % 6));
        // The draw gives 1 to 4 and is cast straight to the enum, so renumbering InstructionKind
        // changes what is generated.
        const auto kind = static_cast<InstructionKind>(1 + random() % 4);
        instructions.push_back({at, at + span, kind, sequencer::PlaybackTarget::Comping});
        at += span;
        // The position has already moved to the end of the strike, so the continuation joins it
        // without a gap; room for a whole step is checked again for the same reason.
        if (kind == InstructionKind::HoldAttack && at + step <= length && random() % 2 == 0) {
            instructions.push_back(
                {at, at + step, InstructionKind::HoldContinuation, sequencer::PlaybackTarget::Comping});
            at += step;
        }
        // A gap of 0 to 4 steps; 0 lets the next instruction touch this one, which still does not
        // overlap.
        at += step * (random() % 5);
    }
    return instructions;
}

TEST(KeyboardComping, EveryStyleMeterAndControlArrangesPlayably) {
    struct Meter {
        std::uint8_t numerator;
        std::uint8_t denominator;
    };
    constexpr Meter meters[] = {{4, 4}, {3, 4}, {6, 8}, {12, 8}};
    // A fixed seed repeats the same run each time. The generator is shared by the whole sweep and
    // advances only for sections that arrange, so adding a style or control value shifts the
    // instructions of later cases.
    std::mt19937_64 random(20261219);
    std::size_t arranged = 0;
    for (const BuiltinStyle style : all_builtin_styles()) {
        const std::string_view id = builtin_style_id(style);
        const StyleManifest manifest = builtin_style_manifest(style);
        for (const Meter meter : meters) {
            const sequencer::Song song = test_charts::chart_song({.numerator = meter.numerator,
                                                                  .denominator = meter.denominator,
                                                                  .tempo = 96.0f,
                                                                  .bars = 4,
                                                                  .chords_per_bar = 2,
                                                                  .progression = rests_and_slashes});
            for (std::uint8_t mode = 0; mode <= 2; ++mode) {
                for (std::uint8_t hand = 0; hand <= 3; ++hand) {
                    for (std::uint8_t rate = 0; rate <= 2; ++rate) {
                        for (std::uint64_t seed : {1u, 77u}) {
                            SCOPED_TRACE(fmt::format("{} {}/{} mode {} hand {} rate {} seed {}", id, meter.numerator,
                                                     meter.denominator, mode, hand, rate, seed));
                            GenerationOptions options = default_generation_options();
                            options.base_seed = seed;
                            options.keyboard_mode = mode;
                            options.keyboard_hand = hand;
                            // Only the bytes 0 to 2 have a factor, so the NaN refusal stays out of
                            // this sweep.
                            options.part_controls.keyboard.extra_a = rate;
                            const auto settings = keyboard_comping_settings(id, manifest, options);
                            // keyboard_flag is left at its default here, so the style must decide
                            // the technique.
                            EXPECT_EQ(settings.technique, keyboard_technique_for_style(id, manifest));
                            const auto section = arrange_section_keyboard(song, settings);
                            if (!section) {
                                EXPECT_TRUE(listed_texts().contains(section.error())) << section.error();
                                continue;
                            }
                            ++arranged;
                            ASSERT_TRUE(validate_keyboard_chords(*section).has_value());
                            KeyboardPart part;
                            part.occurrences = {
                                SectionOccurrence{"A-1", "A", 0, section->length, 0, section->length, 0}};
                            // Filed under A, the section that the one occurrence above plays over
                            // its full length.
                            part.sections.emplace("A", *section);
                            part.length = section->length;
                            part.resolution = section->resolution;
                            // The step is half the resolution, so a resolution below 2 would make
                            // it 0.
                            part.instructions = random_comping(random, section->length, section->resolution / 2);
                            const auto projected = project_keyboard_part(part);
                            ASSERT_TRUE(projected.has_value()) << projected.error();
                        }
                    }
                }
            }
        }
    }
    // Without this the sweep could pass with every section refused by a listed text.
    EXPECT_GT(arranged, 0u);
}

}  // namespace
}  // namespace tarvel::arranger
