/*
 * Runs the keyboard stage from composition input to finished plan and compares the result with
 * what plan validation, projection and stripping make of it. The shared fixture holds the songs,
 * settings and base plan. A test edits the fixture first, then asks it for an input, since that
 * input only refers to the fixture's members. The first tests cover attaching, reuse under a lock
 * and error texts; the later ones change an attached plan by hand and expect validation to answer
 * with a verdict.
 */
#include "arranger-core/keys_stage/keyboard_stage.hpp"

#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <iterator>
#include <random>
#include <string_view>

#include "arranger-core/keys/projection/keyboard_projection.hpp"
#include "arranger-core/plan/section_arrangement/strip_keyboard.hpp"
#include "arranger-core/plan/validation/plan_validation.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"
#include "test-support/composer/charts.hpp"
#include "test-support/composer_plans/accompaniment_plans.hpp"

namespace tarvel::arranger {
namespace {

using test_plans::bar;

// Sections "section-1" and "section-2" of two bars each, played 1, 2, 1 on a six-bar performance.
struct Composition {
    sequencer::Song song;
    sequencer::Song performed;
    std::vector<SectionOccurrence> occurrences;
    BandSettings global = test_plans::builtin_arrangement();
    BandSettingsMap sections;
    AccompanimentPlan plan;

    Composition() {
        // Four bars in two sections give each section two bars, which has to match the bar counts
        // handed to sectioned_plan below.
        song = test_charts::chart_song({.bars = 4, .chords_per_bar = 2, .sections = 2});
        plan = test_plans::sectioned_plan({{"section-1", 2}, {"section-2", 2}, {"section-1", 2}});
        // The third occurrence replays section-1, so it must point at bars 0 to 2 of the written
        // song. One source read through two different spans is refused, as a validation case
        // further down shows.
        plan.occurrences[2].source_start = 0;
        plan.occurrences[2].source_end = 2 * bar;
        // Copied only after the source span is corrected, so the stage input and the plan carry
        // the same occurrences.
        occurrences = plan.occurrences;
        performed = test_charts::chart_song({.bars = 6, .chords_per_bar = 2});
        // The mode is set before the two copies below are taken, so the global and both section
        // settings enable the keyboard. The plan's own settings are left alone, and the stage has
        // to bring them up to date.
        global.options.keyboard_mode = 1;
        sections.emplace("section-1", global);
        sections.emplace("section-2", global);
    }

    // The result holds references and a span into this object, so it must not outlive the fixture.
    // A null previous plan means there is no stored keyboard to reuse.
    KeyboardStageInput input(const AccompanimentPlan* previous = nullptr) const {
        return KeyboardStageInput{song, performed, occurrences, global, sections, previous};
    }
};

TEST(AttachKeyboardPart, StoresOneKeyboardPerSourceSectionInAValidPlan) {
    const Composition composition;
    const auto plan = attach_keyboard_part(composition.input(), composition.plan);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    ASSERT_TRUE(plan->keyboard.has_value());
    EXPECT_EQ(plan->schema_version, plan_schema::keyboard);
    // The schema number the plan had before attaching is kept in the part; stripping, at the end
    // of this test, brings the plan back to that number.
    EXPECT_EQ(plan->keyboard->previous_schema, 2u);
    // Three occurrences share two source keys, so two records are stored, not three.
    EXPECT_EQ(plan->keyboard->sections.size(), 2u);
    EXPECT_EQ(plan->keyboard->occurrences, composition.occurrences);
    EXPECT_EQ(plan->options.keyboard_mode, 1);
    EXPECT_EQ(plan->sections.at("section-2").options.keyboard_mode, 1);
    EXPECT_TRUE(validate_accompaniment_plan(*plan));
    // Section 1 is played twice from one record: both occurrences sound alike.
    const auto performed = project_keyboard_part(*plan->keyboard);
    ASSERT_TRUE(performed.has_value());
    std::vector<KeyboardNote> first, third;
    for (const KeyboardNote& note : performed->notes) {
        // Notes are sorted by where they start: below two bars is the first playing, from four
        // bars on is the third. Notes of section-2 in between are left out.
        if (note.start_tick < 2 * bar) first.push_back(note);
        // Later notes are moved back by four bars so both playings count from zero: a start of 4 *
        // bar + 240 becomes 240. Equality then also covers pitch, velocity, hand and order.
        if (note.start_tick >= 4 * bar)
            third.push_back({note.start_tick - 4 * bar, note.end_tick - 4 * bar, note.key, note.velocity, note.hand});
    }
    EXPECT_EQ(first, third);
    // Stripping gives the drums-and-bass plan back.
    AccompanimentPlan stripped = *plan;
    // Stripping edits its argument in place, so it works on a copy.
    strip_keyboard_from_plan(stripped);
    EXPECT_EQ(stripped.schema_version, 2u);
    EXPECT_TRUE(validate_accompaniment_plan(stripped));
}

TEST(AttachKeyboardPart, KeepsThePerformedSongsCompingInstructions) {
    using sequencer::InstructionKind;
    using sequencer::PlaybackTarget;
    Composition composition;
    composition.performed.schema = 3;
    // Given out of time order and with one drums entry, so sorting, filtering and merging all have
    // work to do: four instructions go in and two come out.
    composition.performed.playback_instructions = {
        {4 * bar, 5 * bar, InstructionKind::Shot, PlaybackTarget::Comping},
        {0, bar, InstructionKind::Silence, PlaybackTarget::Drums},
        {bar, 2 * bar, InstructionKind::Silence, PlaybackTarget::Comping},
        {2 * bar, 3 * bar, InstructionKind::Silence, PlaybackTarget::Comping},
    };
    const auto plan = attach_keyboard_part(composition.input(), composition.plan);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    // Normalised: comping only, the abutting silences merged.
    EXPECT_EQ(plan->keyboard->instructions, (std::vector<sequencer::PlaybackInstruction>{
                                                {bar, 3 * bar, InstructionKind::Silence, PlaybackTarget::Comping},
                                                {4 * bar, 5 * bar, InstructionKind::Shot, PlaybackTarget::Comping}}));
    const auto performed = project_keyboard_part(*plan->keyboard);
    ASSERT_TRUE(performed.has_value());
    // Only note starts are tested. A note that began in the first bar is not judged here by how
    // long it rings.
    for (const KeyboardNote& note : performed->notes) {
        EXPECT_FALSE(note.start_tick >= bar && note.start_tick < 3 * bar) << note.start_tick;
    }
}

TEST(AttachKeyboardPart, LeavesAPlanWithoutKeyboardUntouched) {
    Composition composition;
    // The global settings and each section's settings are switched off together, because the stage
    // leaves the plan alone only when no section enables the keyboard. The comparison covers the
    // whole plan, so even a raised schema number would fail it.
    composition.global.options.keyboard_mode = keyboard_disabled;
    for (auto& [key, settings] : composition.sections) settings.options.keyboard_mode = keyboard_disabled;
    const auto plan = attach_keyboard_part(composition.input(), composition.plan);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(*plan, composition.plan);
}

TEST(AttachKeyboardPart, ReusesALockedKeyboardOnlyOverTheSameSource) {
    Composition composition;
    // Made before any lock is set, because this plan serves as the stored one that the locked runs
    // look back to.
    const auto first = attach_keyboard_part(composition.input(), composition.plan);
    ASSERT_TRUE(first.has_value());
    for (auto& [key, settings] : composition.sections) {
        settings.options.locks.keyboard = 1;
        settings.options.take_offsets.keyboard = 5;  // a new take would sound different
    }
    // The base plan passed in has no keyboard, so the stored sections can only come from the
    // previous plan. They must equal the first result although the take offset is now 5.
    const auto locked = attach_keyboard_part(composition.input(&*first), composition.plan);
    ASSERT_TRUE(locked.has_value()) << locked.error();
    EXPECT_EQ(locked->keyboard->sections, first->keyboard->sections);

    // Chord 1 falls in the first bar, inside section-1. The written song no longer matches the
    // source of the stored keyboard, while the performed song and the occurrences stay as they
    // were.
    composition.song.chords[1].symbol = "Dm7";
    ASSERT_TRUE(sequencer::set_chord_symbol(composition.song.chords[1], "Dm7"));
    EXPECT_EQ(attach_keyboard_part(composition.input(&*first), composition.plan).error(),
              "locked accompaniment is incompatible: Keyboard lock needs the same source, chords and meter.");
    // A lock with no previous plan at all is answered with the same message as a lock over a
    // changed source.
    EXPECT_EQ(attach_keyboard_part(composition.input(), composition.plan).error(),
              "locked accompaniment is incompatible: Keyboard lock needs the same source, chords and meter.");
}

TEST(AttachKeyboardPart, ReportsEachFailureWithItsPrefix) {
    // A case edits a fresh composition and names the full error text, prefix included, so a
    // failure reported under the wrong kind does not pass.
    struct Case {
        std::string_view name;
        std::function<void(Composition&)> change;
        std::string_view text;
    };
    const Case cases[] = {
        {"no source section", [](Composition& c) { c.occurrences.clear(); },
         "invalid generation options: Keyboard needs a source section."},
        {"a rate byte outside its code, refused by the options check before any comping",
         [](Composition& c) { c.sections.at("section-2").options.part_controls.keyboard.extra_a = 3; },
         "invalid generation options: part_controls.keyboard.extra_a out of range"},
        {"invalid options", [](Composition& c) { c.sections.at("section-1").options.intensity = 2.0f; },
         "invalid generation options: intensity must be finite and in 0..=1"},
        {"a chord the keyboard cannot voice",
         [](Composition& c) {
             // Symbol and kind are both written by hand: the free-label kind is what voicing
             // refuses, and the symbol is the word quoted in the message.
             c.song.chords[0].symbol = "tacet";
             c.song.chords[0].kind = sequencer::ChordKind::FreeLabel;
         },
         "invalid song model: Cannot voice tacet on the keyboard."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one case's change cannot cause the next one's error.
        Composition composition;
        // The change must come before input() is called. The input takes a span of the
        // occurrences, and a span made earlier would keep the old length after the list is
        // cleared.
        c.change(composition);
        const auto plan = attach_keyboard_part(composition.input(), composition.plan);
        // Must stop the test here when a plan comes back, because reading error() from a result
        // that holds a value is undefined.
        ASSERT_FALSE(plan.has_value());
        EXPECT_EQ(plan.error(), c.text);
    }
}

// Plan validation re-checks a stored keyboard part: one change at a time to an attached plan.
TEST(ValidateAccompanimentPlan, ChecksTheKeyboardPart) {
    // Here the change is made to the finished plan rather than to the composition, so the stage is
    // bypassed and validation alone has to notice it.
    struct Case {
        std::string_view name;
        std::function<void(AccompanimentPlan&)> change;
        std::string_view text;
    };
    const Case cases[] = {
        {"a keyboard clock of another length", [](AccompanimentPlan& p) { p.keyboard->length += 1; },
         "invalid song model: Keyboard source map, controls or clock disagree with the band."},
        {"a control for the drums",
         [](AccompanimentPlan& p) {
             // The stored part keeps comping instructions only, so an otherwise ordinary silence
             // aimed at the drums is enough to be refused.
             p.keyboard->instructions.push_back(
                 {0, 960, sequencer::InstructionKind::Silence, sequencer::PlaybackTarget::Drums});
         },
         "invalid song model: Keyboard source map, controls or clock disagree with the band."},
        {"unnormalized controls",
         [](AccompanimentPlan& p) {
             // These two silences are out of order and also touch at tick 960. In normal form they
             // would be one silence from 0 to 1920.
             p.keyboard->instructions = {
                 {960, 1920, sequencer::InstructionKind::Silence, sequencer::PlaybackTarget::Comping},
                 {0, 960, sequencer::InstructionKind::Silence, sequencer::PlaybackTarget::Comping}};
         },
         "invalid song model: Keyboard source map, controls or clock disagree with the band."},
        {"two spans for one source",
         [](AccompanimentPlan& p) {
             // Both occurrence lists get the same edit, so they still agree with each other. The
             // span stays two bars long but now covers bars 1 to 3, while the first occurrence of
             // section-1 covers 0 to 2, and that conflict is what gets reported.
             for (auto* list : {&p.occurrences, &p.keyboard->occurrences}) (*list)[2].source_start = bar;
             for (auto* list : {&p.occurrences, &p.keyboard->occurrences}) (*list)[2].source_end = 3 * bar;
         },
         "invalid song model: Invalid keyboard section occurrence."},
        {"a keyboard for a disabled section",
         [](AccompanimentPlan& p) { p.sections.at("section-2").options.keyboard_mode = keyboard_disabled; },
         "invalid song model: Keyboard section membership or length differs from its source."},
        {"an unreferenced source",
         [](AccompanimentPlan& p) { p.keyboard->sections.emplace("section-9", p.keyboard->sections.at("section-1")); },
         "invalid song model: Unreferenced keyboard source."},
        {"a grip off its harmony",
         [](AccompanimentPlan& p) {
             // Three neighbouring semitones are well-formed keys, so it is the comparison with the
             // chord's harmony that refuses them.
             p.keyboard->sections.at("section-1").chords[0].grip = {60, 61, 62};
         },
         "invalid song model: Keyboard fingering does not fit its harmony."},
    };
    const Composition composition;
    const auto plan = attach_keyboard_part(composition.input(), composition.plan);
    ASSERT_TRUE(plan.has_value()) << plan.error();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The attached plan is made once and copied for each case, which keeps the changes apart
        // without composing again.
        AccompanimentPlan changed = *plan;
        c.change(changed);
        const auto valid = validate_accompaniment_plan(changed);
        ASSERT_FALSE(valid.has_value());
        // Validation returns a structured error, unlike attach_keyboard_part, so it is rendered
        // here before the texts are compared.
        EXPECT_EQ(format_generation_error(valid.error()), c.text);
    }
}

}  // namespace
}  // namespace tarvel::arranger

namespace tarvel::arranger {
namespace {

// Every built-in style in every comping meter: the attached plan validates with schema 7.
TEST(AttachKeyboardPart, EveryStyleAndMeterGivesAValidPlan) {
    struct Meter {
        std::uint8_t numerator;
        std::uint8_t denominator;
    };
    constexpr Meter meters[] = {{4, 4}, {3, 4}, {6, 8}, {12, 8}};
    // Slash chords and a stretch without a chord are mixed in, so the bass may differ from the
    // root and a chord slot may have nothing to voice.
    constexpr std::array<std::string_view, 6> progression = {"C", "N.C.", "G/B", "Am7", "F/A", "D7/F#"};
    // Counts style and meter pairs and picks the keyboard options from the count. With four meters
    // per style, the hand value follows the meter (0 for 4/4, 3 for 12/8), while the mode shifts
    // from style to style. At turn 5 the mode is 2, the hand 1 and extra_a 2.
    std::uint8_t turn = 0;
    for (const BuiltinStyle style : all_builtin_styles()) {
        for (const Meter meter : meters) {
            const std::string id(builtin_style_id(style));
            SCOPED_TRACE(fmt::format("{} {}/{}", id, meter.numerator, meter.denominator));
            const test_charts::ChartShape shape{.numerator = meter.numerator,
                                                .denominator = meter.denominator,
                                                .bars = 4,
                                                .chords_per_bar = 2,
                                                .sections = 2,
                                                .progression = progression};
            const sequencer::Song song = test_charts::chart_song(shape);
            AccompanimentPlan plan;
            plan.schema_version = plan_schema::with_occurrences;
            plan.numerator = meter.numerator;
            plan.denominator = meter.denominator;
            plan.length_ticks = song.length_ticks;
            BandSettings settings = test_plans::builtin_arrangement(id);
            settings.options.keyboard_mode = turn % 3;
            settings.options.keyboard_hand = turn % 4;
            // The remainder stays within 0 to 2; a value of 3 is refused by the options check, as
            // an earlier case shows.
            settings.options.part_controls.keyboard.extra_a = turn % 3;
            ++turn;
            BandSettingsMap map;
            for (const sequencer::Section& section : song.sections) {
                // The song is played once straight through, so performed and source ticks are
                // equal. That is also why the same song is passed below as both the written and
                // the performed one.
                plan.occurrences.push_back(SectionOccurrence{section.id + "-1", section.id, section.start_tick,
                                                             section.end_tick, section.start_tick, section.end_tick,
                                                             0});
                // The plan starts with plain style settings. The keyboard choices reach the stage
                // only through the settings and the map in its input.
                plan.sections.emplace(section.id, test_plans::builtin_arrangement(id));
                map.emplace(section.id, settings);
            }
            const KeyboardStageInput input{song, song, plan.occurrences, settings, map, nullptr};
            const auto attached = attach_keyboard_part(input, plan);
            ASSERT_TRUE(attached.has_value()) << attached.error();
            EXPECT_EQ(attached->schema_version, plan_schema::keyboard);
            EXPECT_TRUE(validate_accompaniment_plan(*attached));
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger

namespace tarvel::arranger {
namespace {

// A stored plan may come back damaged: any one value changed gives a verdict, never a crash, and a
// plan still accepted still projects.
TEST(ValidateAccompanimentPlan, DamagedKeyboardPartsGiveAVerdict) {
    const Composition composition;
    const auto attached = attach_keyboard_part(composition.input(), composition.plan);
    ASSERT_TRUE(attached.has_value());
    // A fixed seed repeats the same damage on every run, so a round number in a failure message
    // can be reproduced.
    std::mt19937_64 random(22);
    // The bound must not be zero, so the lists it indexes below must have at least one entry.
    const auto any = [&](std::uint64_t bound) { return random() % bound; };
    // About half the draws are edge values and the rest lie between 0 and 49999. Cast to a byte
    // they wrap: UINT64_MAX becomes 255 and 3840 becomes 0.
    const auto wild = [&] {
        constexpr std::uint64_t edges[] = {0, 1, 59, 60, 108, 109, 127, 255, 3840, UINT64_MAX};
        return random() % 2 ? edges[random() % std::size(edges)] : random() % 50000;
    };
    for (int round = 0; round < 400; ++round) {
        AccompanimentPlan plan = *attached;
        KeyboardPart& part = *plan.keyboard;
        // Map iterators cannot jump, so the chosen section is reached by stepping from the
        // beginning.
        SectionKeyboard& section =
            std::next(part.sections.begin(), static_cast<long>(any(part.sections.size())))->second;
        auto& notes = section.performance.notes;
        KeyboardNote& note = notes[any(notes.size())];
        KeyboardChord& chord = section.chords[any(section.chords.size())];
        SectionOccurrence& occurrence = part.occurrences[any(part.occurrences.size())];
        // Eleven numbered cases and the default share twelve equal draws, and just one kind of
        // damage is done per round.
        switch (any(12)) {
            case 0:
                note.start_tick = wild();
                break;
            case 1:
                note.end_tick = wild();
                break;
            case 2:
                note.key = static_cast<std::uint8_t>(wild());
                break;
            case 3:
                note.hand = static_cast<std::uint8_t>(wild());
                break;
            case 4:
                chord.start_tick = wild();
                break;
            case 5:
                chord.end_tick = wild();
                break;
            case 6:
                chord.grip.push_back(static_cast<std::uint8_t>(wild()));
                break;
            case 7:
                chord.grip.clear();
                break;
            case 8:
                // The two ends are drawn independently, so a span may end before it starts or be
                // empty.
                section.performance.damper_spans.push_back({wild(), wild()});
                break;
            case 9:
                // Put in at the front, where a large start leaves the list out of time order.
                section.performance.hard_silences.insert(section.performance.hard_silences.begin(), {wild(), wild()});
                break;
            case 10:
                // Only the keyboard part's own list is changed, so it can now disagree with the
                // occurrences held by the plan.
                occurrence.performance_start = wild();
                break;
            default:
                part.instructions.push_back({wild(), wild(), static_cast<sequencer::InstructionKind>(any(5)),
                                             sequencer::PlaybackTarget::Comping});
                break;
        }
        // Refusal is a valid outcome for any round. Some damage is harmless, such as drawing the
        // value already stored, and then the accepted part must still project.
        if (validate_accompaniment_plan(plan)) {
            EXPECT_TRUE(project_keyboard_part(part).has_value()) << "round " << round;
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
