/*
 * Checks the band composer from two sides: most tests go through compose_band_accompaniment, while
 * the BandParts tests mainly call compose_band_parts or check_guitar_lock to pin the answers of
 * the second stage. The usual path is to build a chart, let prepare compile its performance,
 * compose in a built-in style, and compare either the plan or the refusal text. Refusals are
 * mostly compared word for word, so a change to a user text has to be made here too. Several tests
 * feed a composed plan back in as the previous one to check locks.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include <fmt/format.h>

#include "arranger-core/band/compose.hpp"
#include "arranger-core/band/detail/band_parts.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "arranger-core/plan/validation/rhythm_controls.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/assembly/style_registry.hpp"
#include "test-support/composer/coded_bytes.hpp"
#include "test-support/composer/songs.hpp"
#include "test-support/composer_plans/accompaniment_plans.hpp"

namespace tarvel::arranger {
namespace {

// The id must be registered, since the lookup result is used directly. The reference points at the
// registry's own manifest, so a test that wants to alter a style has to copy it first.
const StyleManifest& style(std::string_view id) { return lookup_style(global_style_registry(), id)->get(); }

// Keeps a song, its sequence and the performance compiled from both together, so that the three
// arguments of a compose call agree.
struct Composition {
    sequencer::Song song;
    sequencer::PerformanceSequence sequence;
    sequencer::PerformedSong performed;
};

// The performance is compiled before the song and sequence are moved into the result. A test that
// edits its song afterwards must call prepare again, or the performance would still describe the
// old song.
Composition prepare(sequencer::Song song, sequencer::PerformanceSequence sequence = {}) {
    auto performed = sequencer::compile_performance(song, sequence);
    EXPECT_TRUE(performed.has_value());
    return {std::move(song), std::move(sequence), std::move(*performed)};
}

// The default meter is 4/8, so a test that needs 4/4 or 7/8 has to say so.
sequencer::Song chart(std::uint64_t bars = 4, std::uint8_t numerator = 4, std::uint8_t denominator = 8) {
    auto song = test_songs::make_song(bars, {}, numerator, denominator);
    song.tempo = 100.0f;
    return song;
}

// The manifest is copied into the composer, so one manifest can serve many calls.
std::expected<AccompanimentPlan, std::string> compose(const Composition& c, const StyleManifest& manifest,
                                                      const GenerationOptions& options,
                                                      const std::optional<AccompanimentPlan>& previous = std::nullopt) {
    return compose_band_accompaniment(c.song, c.sequence, c.performed, manifest, options, previous);
}

// Folds success into the word "ok", so a single string comparison covers both outcomes and a
// failing test prints the refusal itself.
std::string text_of(const std::expected<AccompanimentPlan, std::string>& result) {
    return result ? std::string("ok") : result.error();
}

TEST(BandComposition, MeterSupportUnderThePlainPulsePolicy) {
    // The auto here makes a copy, so erasing 7/8 leaves the registry's rock style as it was for
    // the other tests.
    auto stripped = style("rock");
    std::erase(stripped.supportedTimeSignatures, sequencer::TimeSignature{7, 8});
    const StyleManifest* without = &stripped;
    const auto seven_eight = prepare(chart(4, 7, 8));
    EXPECT_EQ(text_of(compose(seven_eight, *without, GenerationOptions{})),
              "Style '" + without->metadata.displayName +
                  "' does not support 7/8. Your source and chart are retained. Choose a compatible "
                  "style or edit the chart meter before generating.");
    GenerationOptions explicit_pulse;
    explicit_pulse.chart_meter = ChartMeterInterpretation{};
    const auto composed = compose(seven_eight, *without, explicit_pulse);
    // rfind with position 0 acts as a prefix test: it gives 0 when the text starts with "Style '"
    // and npos otherwise. The check therefore rules out the meter refusal but does not demand that
    // composing succeeds.
    EXPECT_NE(text_of(composed).rfind("Style '", 0), 0u) << text_of(composed);
    const auto rock_seven_eight = compose(seven_eight, style("rock"), explicit_pulse);
    ASSERT_TRUE(rock_seven_eight.has_value()) << rock_seven_eight.error();
    EXPECT_EQ(rock_seven_eight->numerator, 7);
}

TEST(BandComposition, EveryRoadReturnsAValidatedPlan) {
    const auto four_four = prepare(chart(4, 4, 4));
    GenerationOptions practice;
    practice.slow_practice = slow_practice_revision;
    GenerationOptions explicit_pulse;
    explicit_pulse.chart_meter = ChartMeterInterpretation{};
    // Three roads through the composer: default options, slow practice and an explicit chart
    // meter. None of them asks for guitar or keyboard, so the plan's options must come back with
    // both off.
    for (const auto& options : {GenerationOptions{}, practice, explicit_pulse}) {
        const auto plan = compose(four_four, style("rock"), options);
        ASSERT_TRUE(plan.has_value()) << plan.error();
        EXPECT_TRUE(validate_accompaniment_plan(*plan).has_value());
        EXPECT_EQ(plan->options.keyboard_mode, keyboard_disabled);
        EXPECT_FALSE(plan->options.guitar.has_value());
    }
}

TEST(BandComposition, LocksAndPreviousPlans) {
    const auto four_four = prepare(chart(4, 4, 4));
    GenerationOptions drums_locked;
    drums_locked.locks.drums = 1;
    // Without a previous plan there are no drums to keep, so the lock is refused instead of being
    // ignored.
    EXPECT_NE(text_of(compose(four_four, style("rock"), drums_locked)).find("track locks require"), std::string::npos);

    auto broken = test_plans::plain_plan();
    broken.tempo = -1.0f;
    // No lock is set here, yet the negative tempo in the previous plan still stops the call: a
    // previous plan is checked whenever it is given.
    const auto refused = compose(four_four, style("rock"), GenerationOptions{}, broken);
    ASSERT_FALSE(refused.has_value());
    EXPECT_TRUE(refused.error().starts_with("invalid song model: ")) << refused.error();

    const auto first = compose(four_four, style("rock"), GenerationOptions{});
    ASSERT_TRUE(first.has_value());
    GenerationOptions next_take;
    // The bass asks for another take while the drums are locked. Only the drums are compared,
    // because they are the part the lock must hold still.
    next_take.take_offsets.bass = 1;
    next_take.locks.drums = 1;
    const auto second = compose(four_four, style("rock"), next_take, *first);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_EQ(second->drums, first->drums);
}

TEST(BandComposition, PlayedControlsSkipTheSectionStageAndReachTheParts) {
    auto song = chart(4, 4, 4);
    song.schema = 3;
    // A 4/4 bar is 3840 ticks, four quarters of 960, so the silence runs from 7680 up to but not
    // including 11520, the third bar. The hit check at the end of the test uses the same half-open
    // range: a hit at 11520 would be allowed.
    song.playback_instructions.push_back(sequencer::PlaybackInstruction{
        2 * 3840, 3 * 3840, sequencer::InstructionKind::Silence, sequencer::PlaybackTarget::Drums});
    const auto played = prepare(song);
    const auto plan = compose(played, style("rock"), GenerationOptions{});
    ASSERT_TRUE(plan.has_value()) << plan.error();
    ASSERT_TRUE(plan->rhythm_capture.has_value());
    // Taken back as the previous plan, its ordinary drums are kept under the lock and controlled
    // again.
    GenerationOptions drums_locked;
    drums_locked.locks.drums = 1;
    drums_locked.take_offsets.bass = 2;
    const auto again = compose(played, style("rock"), drums_locked, *plan);
    ASSERT_TRUE(again.has_value()) << again.error();
    ASSERT_TRUE(again->rhythm_capture.has_value());
    // Equal drums show that applying the silence to a plan that already carries it changes nothing
    // further, even with a new bass take requested.
    EXPECT_EQ(again->drums, plan->drums);
    EXPECT_TRUE(std::none_of(plan->drums.begin(), plan->drums.end(),
                             [](const DrumHit& hit) { return hit.start >= 2 * 3840 && hit.start < 3 * 3840; }));
    const auto plain = compose(prepare(chart(4, 4, 4)), style("rock"), GenerationOptions{});
    ASSERT_TRUE(plain.has_value());
    // The same chart without instructions must carry no capture, matching the early return in
    // attach_played_controls.
    EXPECT_FALSE(plain->rhythm_capture.has_value());
}

TEST(BandComposition, StripToSectionStageSchemas) {
    struct Case {
        const char* name;
        AccompanimentPlan plan;
        std::uint32_t schema;
    };
    // Two plans start from the same guitar schema and must end on different ones: the one with
    // occurrences on with_occurrences, the other on plain. The expected schema thus follows from
    // what the plan still contains after stripping, not from the number it came with.
    auto guitar_three = test_plans::sectioned_plan({{"A", 2}});
    guitar_three.schema_version = plan_schema::guitar_source;
    auto plain_three = test_plans::plain_plan();
    plain_three.schema_version = plan_schema::guitar_source;
    auto practice = test_plans::plain_plan();
    practice.options.slow_practice = slow_practice_revision;
    auto chart_clock = test_plans::plain_plan();
    chart_clock.chart_clock = ChartClockCapture{};
    const Case cases[] = {
        {"schema 3 with occurrences", guitar_three, plan_schema::with_occurrences},
        {"schema 3 without", plain_three, plan_schema::plain},
        {"slow practice", practice, plan_schema::sampled_seeds},
        {"chart clock", chart_clock, plan_schema::chart_clock},
        {"plain stays", test_plans::plain_plan(), plan_schema::plain},
    };
    for (const auto& c : cases) {
        auto plan = c.plan;
        // Each case is given a guitar, a guitar lock and a keyboard mode, so the three option
        // checks below have something to clear whatever the schema.
        plan.options.guitar = GuitarConfiguration{};
        plan.options.locks.guitar = 1;
        plan.options.keyboard_mode = 0;
        const auto stripped = strip_plan_to_section_stage(plan);
        EXPECT_EQ(stripped.schema_version, c.schema) << c.name;
        EXPECT_FALSE(stripped.options.guitar.has_value()) << c.name;
        EXPECT_EQ(stripped.options.locks.guitar, 0) << c.name;
        EXPECT_EQ(stripped.options.keyboard_mode, keyboard_disabled) << c.name;
    }
}

TEST(BandParts, GuitarAndKeyboardRequests) {
    const auto c = prepare(chart(4, 4, 4));
    // A finished drums-and-bass plan serves as input for the calls below. It is passed by value,
    // so each case starts from the same plan.
    const auto stage = compose(c, style("rock"), GenerationOptions{});
    ASSERT_TRUE(stage.has_value());
    struct Case {
        const char* name;
        GenerationOptions options;
        std::string text;
    };
    GenerationOptions lock_only;
    lock_only.locks.guitar = 1;
    GenerationOptions guitar_locked = lock_only;
    guitar_locked.guitar = GuitarConfiguration{};
    // The two refusals come from different steps. With a lock alone, check_guitar_lock itself
    // answers; with a guitar added it returns GuitarNeeded, and the guitar steps then miss the
    // previous performance.
    const Case cases[] = {
        {"guitar lock without a guitar", lock_only,
         "A guitar lock requires an enabled compatible captured guitar source; it cannot silently "
         "disable the locked part."},
        {"guitar lock with a guitar but no previous guitar", guitar_locked,
         "The locked guitar source has no captured previous performance."},
    };
    for (const auto& k : cases) {
        const BandSettings global{"rock", style("rock"), k.options};
        // The empty settings map makes each occurrence fall back to the global options, which is
        // how the case's options reach the lock check.
        const auto result = compose_band_parts(c.song, c.sequence, global, {}, std::nullopt, *stage);
        ASSERT_FALSE(result.has_value()) << k.name;
        EXPECT_EQ(result.error(), k.text) << k.name;
    }
    const BandSettings off{"rock", style("rock"), GenerationOptions{}};
    const auto finished = check_guitar_lock(c.performed, off, {}, std::nullopt, *stage);
    ASSERT_TRUE(std::holds_alternative<AccompanimentPlan>(finished));
    // With no guitar, no lock and no previous plan, nothing is left to do, and the plan must come
    // back equal.
    EXPECT_EQ(std::get<AccompanimentPlan>(finished), *stage);
}

TEST(BandComposition, CompsTheKeyboardWhenAsked) {
    auto song = test_songs::make_song(4, {2, 2}, 4, 4);
    song.tempo = 100.0f;
    // One symbol per chord: the song must not hold more than four chords, or the loop would read
    // past this array.
    const char* symbols[] = {"C", "Am7", "F/A", "G7"};
    for (std::size_t i = 0; i < song.chords.size(); ++i) {
        ASSERT_TRUE(sequencer::set_chord_symbol(song.chords[i], symbols[i]));
    }
    const auto c = prepare(song);
    GenerationOptions options;
    options.keyboard_mode = 1;
    options.keyboard_hand = 2;
    const auto plan = compose(c, style("rock"), options);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    ASSERT_TRUE(plan->keyboard.has_value());
    EXPECT_EQ(plan->schema_version, plan_schema::keyboard);
    // One keyboard section for each of the song's two sections.
    EXPECT_EQ(plan->keyboard->sections.size(), 2u);
    EXPECT_EQ(plan->options.keyboard_mode, 1);
    EXPECT_EQ(plan->options.keyboard_hand, 2);
    EXPECT_TRUE(validate_accompaniment_plan(*plan));

    // A locked keyboard over the same chart keeps its part; over a changed chord it is refused.
    GenerationOptions locked = options;
    locked.locks.keyboard = 1;
    // A take offset of 3 would ask for a different keyboard part, so equal sections below show
    // that the lock wins over the offset.
    locked.take_offsets.keyboard = 3;
    const auto again = compose(c, style("rock"), locked, *plan);
    ASSERT_TRUE(again.has_value()) << again.error();
    EXPECT_EQ(again->keyboard->sections, plan->keyboard->sections);
    auto changed = song;
    // Only the second chord changes, from Am7 to Dm7, while bars and meter stay the same. That
    // alone must be enough to refuse the lock.
    ASSERT_TRUE(sequencer::set_chord_symbol(changed.chords[1], "Dm7"));
    EXPECT_EQ(text_of(compose(prepare(changed), style("rock"), locked, *plan)),
              "locked accompaniment is incompatible: Keyboard lock needs the same source, chords and meter.");
}

TEST(BandParts, PlayedBassNeedsOneHandAcrossSections) {
    // Two sections planned with a picked and a fingered bass cannot share played bass controls.
    const StyleManifest* picked = nullptr;
    const StyleManifest* fingered = nullptr;
    // Takes the first picked and the first fingered style in the built-in list, so the test does
    // not depend on particular style names.
    for (std::size_t i = 0; i < builtin_style_count; ++i) {
        const auto& manifest = style(builtin_style_id(static_cast<BuiltinStyle>(i)));
        if (manifest.timbre.bassTechnique == BassTechnique::Pick && !picked) picked = &manifest;
        if (manifest.timbre.bassTechnique == BassTechnique::Finger && !fingered) fingered = &manifest;
    }
    ASSERT_TRUE(picked && fingered);
    auto plan = test_plans::sectioned_plan({{"A", 2}, {"B", 2}});
    // The technique difference is placed in the plan's own sections. The settings map passed to
    // compose_band_parts below stays empty, so the refusal cannot come from there.
    plan.sections.at("A") = BandSettings{picked->id.text, *picked, GenerationOptions{}};
    plan.sections.at("B") = BandSettings{fingered->id.text, *fingered, GenerationOptions{}};
    auto song = test_songs::make_song(4, {2, 2});
    song.sections[0].id = "A";
    song.sections[1].id = "B";
    song.tempo = 120.0f;
    song.schema = 3;
    // The silence covers just the first 3840 ticks, yet the call must fail: control_bass_limits
    // compares the segments of both sections, wherever the instruction lies.
    song.playback_instructions.push_back(
        sequencer::PlaybackInstruction{0, 3840, sequencer::InstructionKind::Silence, sequencer::PlaybackTarget::Bass});
    const BandSettings global{"rock", style("rock"), GenerationOptions{}};
    const auto result = compose_band_parts(song, {}, global, {}, std::nullopt, plan);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(),
              "Played bass instructions across finger/pick source changes need an admitted technique "
              "transition; the existing arrangement is retained.");
}

// One drum Shot, one drum Silence and a comping Shot over the keyboard, in every style: the played
// drums are solved again with the same drummer that the ordinary drums were composed for, so the
// composer never refuses its own hi-hat work.
TEST(BandParts, PlayedDrumAndCompingControlsInEveryStyle) {
    GenerationOptions options;
    options.keyboard_mode = 1;
    // The 32-bar length matches the longest chart that the drummer's work budget in the parts
    // stage is sized for; a smaller budget could refuse the dense styles here while the 8-bar run
    // still passes.
    for (const std::uint64_t bars : {8u, 32u}) {
        auto song = test_songs::make_song(bars, {}, 4, 4);
        song.tempo = 106.0f;
        song.schema = 3;
        const std::uint64_t bar = test_songs::bar_4_4;
        // The drum shot takes the first half of the second bar, the comping shot the whole third
        // bar and the drum silence the fourth. No two of them overlap.
        song.playback_instructions = {
            {bar, bar + bar / 2, sequencer::InstructionKind::Shot, sequencer::PlaybackTarget::Drums},
            {2 * bar, 3 * bar, sequencer::InstructionKind::Shot, sequencer::PlaybackTarget::Comping},
            {3 * bar, 4 * bar, sequencer::InstructionKind::Silence, sequencer::PlaybackTarget::Drums},
        };
        const auto played = prepare(song);
        for (std::size_t i = 0; i < builtin_style_count; ++i) {
            const auto id = builtin_style_id(static_cast<BuiltinStyle>(i));
            const auto plan = compose(played, style(id), options);
            ASSERT_TRUE(plan.has_value()) << id << " " << bars << ": " << plan.error();
            ASSERT_TRUE(plan->rhythm_capture.has_value()) << id;
            EXPECT_TRUE(validate_accompaniment_plan(*plan)) << id << " " << bars;
            // The capture is checked against the performed song, because that is the song the
            // controls were attached from.
            EXPECT_TRUE(verify_rhythm_capture_against_song(*plan->rhythm_capture, played.performed.song))
                << id << " " << bars;
        }
    }
}

// The caller's coded bytes are checked before either stage reads them; the keyboard and guitar
// bytes never reach the section stage's own validation.
TEST(BandComposition, CodedBytesOutsideTheirCodeAreRefused) {
    const auto four_four = prepare(chart(4, 4, 4));
    struct Case {
        const char* name;
        std::function<void(GenerationOptions&)> change;
        std::string expected;
    };
    const Case cases[] = {
        {"drum pattern level 9", [](auto& o) { o.drum_pattern_level = PatternLevel{9}; },
         "invalid generation options: drum_pattern_level out of range"},
        {"keyboard mode 9", [](auto& o) { o.keyboard_mode = 9; },
         "invalid generation options: keyboard_mode out of range"},
        {"keyboard intensity mode 9",
         [](auto& o) {
             o.intensity_modes.keyboard = 9;
             // The keyboard is switched on with a valid mode, so the refusal has to name the
             // intensity byte and not the mode.
             o.keyboard_mode = 1;
         },
         "invalid generation options: intensity_modes.keyboard out of range"},
        {"guitar playing mode 200",
         [](auto& o) {
             o.guitar = GuitarConfiguration{};
             o.guitar->setup.playing_mode = 200;
         },
         "invalid generation options: guitar.playing_mode out of range"},
    };
    for (const auto& c : cases) {
        GenerationOptions options;
        c.change(options);
        EXPECT_EQ(text_of(compose(four_four, style("rock"), options)), c.expected) << c.name;
    }
}

// Every value of each coded byte through the whole band: a byte outside its documented code is
// refused by its name before anything is composed; one inside it is never refused as out of range.
TEST(BandComposition, EveryValueOfEveryCodedByteIsAnsweredByItsCode) {
    const auto four_four = prepare(chart(4, 4, 4));
    for (const test_coded_bytes::CodedByte& byte : test_coded_bytes::coded_bytes) {
        const std::string refusal = fmt::format("invalid generation options: {} out of range", byte.field);
        // The counter is wider than a byte on purpose: an 8-bit one would wrap from 255 to 0 and
        // the loop would never end.
        for (unsigned value = 0; value <= 255; ++value) {
            GenerationOptions options;
            byte.set(options, static_cast<std::uint8_t>(value));
            const std::string answer = text_of(compose(four_four, style("rock"), options));
            // A value inside the code may still be refused for another reason, so only the words
            // "out of range" are ruled out. Above the highest value, the whole text must match.
            if (value <= byte.highest) {
                EXPECT_EQ(answer.find("out of range"), std::string::npos)
                    << byte.field << " " << value << ": " << answer;
            } else {
                EXPECT_EQ(answer, refusal) << byte.field << " " << value;
            }
        }
    }
}

// A guitar configuration of a revision no planner knows gets the configuration's own text, whatever
// playing mode it asks for, before the catalogue planner could refuse the playing mode.
TEST(BandComposition, AnUnknownGuitarRevisionIsRefusedAsSuch) {
    const auto four_four = prepare(chart(4, 4, 4));
    const std::string refusal = "invalid generation options: unsupported guitar configuration revision";
    struct Case {
        std::uint32_t revision;
        std::uint8_t renderer;
    };
    // Five pairs of revision and renderer with four playing modes each make 20 combinations, and
    // all must give the same text. The pair 1 and 0 is among them, so with playing modes 4 to 7
    // even the legacy configuration is refused this way.
    const Case cases[] = {{0, 2}, {1, 0}, {1, 2}, {3, 2}, {200, 2}};
    for (const Case& c : cases) {
        for (std::uint8_t mode = 4; mode <= 7; ++mode) {
            GenerationOptions options;
            options.guitar = GuitarConfiguration{};
            options.guitar->revision = c.revision;
            options.guitar->renderer = c.renderer;
            options.guitar->setup.playing_mode = mode;
            EXPECT_EQ(text_of(compose(four_four, style("rock"), options)), refusal)
                << "revision " << c.revision << ", playing mode " << int{mode};
        }
    }
    // The legacy configuration itself still reaches its planner.
    GenerationOptions legacy;
    // Unlike the pair 1 and 0 above, this one keeps its default playing mode. The check asks for a
    // different answer from the refusal, not for a finished plan.
    legacy.guitar = GuitarConfiguration{.revision = 1, .renderer = 0};
    EXPECT_NE(text_of(compose(four_four, style("rock"), legacy)), refusal);
}

}  // namespace
}  // namespace tarvel::arranger
