/*
 * Tests the checks on stored keyboards and the refusal of settings before a section is arranged.
 * Most cases sit in tables that pair a small change or a small performance with the exact text
 * expected. The chord cases start from one arranged section that passes, and each changes its own
 * copy, so a refusal can only come from that change. The note cases build their performances by
 * hand and test the limits from both sides.
 */
#include "arranger-core/keys/validation/detail/keyboard_validation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "arranger-core/keys/section_keyboard.hpp"
#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

// Settings that arrange without error with technique 1. The tests vary single fields from here.
KeyboardCompingSettings comping(std::uint8_t technique) {
    return {.seed = 5,
            .intensity = 0.6f,
            .fill_level = 0.5f,
            .humanize = 0.2f,
            .hand_position = 1,
            .technique = technique,
            .keyboard_mode = 2};
}

// C | N.C. | G7 | C in 4/4, arranged with chords on the beat.
SectionKeyboard arranged_section() {
    // One bar is 3840 ticks. The song is first built without its second bar, which the rest then
    // fills.
    auto song = test_songs::chord_song(4 * 3840, {{"C", 0, 3840}, {"G7", 7680, 3840}, {"C", 11520, 3840}});
    sequencer::ChordEvent rest;
    rest.id = "rest";
    rest.symbol = "N.C.";
    rest.kind = sequencer::ChordKind::FreeLabel;
    rest.start_tick = 3840;
    rest.length_ticks = 3840;
    // Inserted between C and G7 to keep the chords in time order. The cases below count on
    // chords[1] being this rest and chords[2] being G7.
    song.chords.insert(song.chords.begin() + 1, rest);
    auto section = arrange_section_keyboard(song, comping(1));
    EXPECT_TRUE(section.has_value()) << section.error();
    return section.value_or(SectionKeyboard{});
}

TEST(ValidateKeyboardChords, ReChecksEveryStoredChoice) {
    struct Case {
        std::string_view name;
        std::function<void(SectionKeyboard&)> change;
        std::string_view text;
    };
    // Each change must get past the earlier checks to reach the one it names. The silence
    // shortened by a tick, to end at 7679, is still a valid span and fails only against its rest.
    // Removing the last chord leaves that chord's notes behind, so they are found unbound after
    // the walk.
    const Case cases[] = {
        {"a grip that is no candidate",
         [](SectionKeyboard& s) {
             // C, E and G sharp: the top key does not belong to a C chord. The grip is compared
             // with the candidates before any note is looked at, so that text comes first.
             s.chords[0].grip = {60, 64, 68};
         },
         "Keyboard fingering does not fit its harmony."},
        {"a note off its grip", [](SectionKeyboard& s) { s.performance.notes[0].key += 1; },
         "Keyboard note outside its written grip."},
        {"a note ringing past its chord",
         [](SectionKeyboard& s) {
             // The last G7 key that the next C does not hold ends inside the C.
             auto& notes = s.performance.notes;
             // The first note of the final C, which starts at 11520.
             auto last = std::ranges::find_if(notes, [](const KeyboardNote& n) { return n.start_tick >= 11520; });
             // Steps back before testing, so the search begins at the last note in front of the
             // final C. Key 67 is passed over because lengthening it would run into the same key
             // of the C and be refused as a repeated key first.
             while ((--last)->key == 67) {}
             // 80 ticks into the final C, which is past the end of the G7.
             last->end_tick = 11600;
         },
         "Keyboard note outside its written grip."},
        {"a rest without its silence", [](SectionKeyboard& s) { s.performance.hard_silences[0].end_tick -= 1; },
         "Keyboard rest does not match written harmony."},
        {"a rest under another symbol", [](SectionKeyboard& s) { s.chords[1].symbol = "tacet"; },
         "Keyboard rest does not match written harmony."},
        {"notes out of order", [](SectionKeyboard& s) { std::swap(s.performance.notes[0], s.performance.notes[1]); },
         "Invalid, unsorted or silenced keyboard note."},
        {"a silent velocity", [](SectionKeyboard& s) { s.performance.notes[0].velocity = 0; },
         "Invalid, unsorted or silenced keyboard note."},
        {"a pedal across the silence", [](SectionKeyboard& s) { s.performance.damper_spans[0].end_tick = 4000; },
         "Keyboard damper crosses a hard silence."},
        {"overlapping pedal spans",
         [](SectionKeyboard& s) {
             // The second pedal now starts with the first, before the first has ended.
             s.performance.damper_spans[1].start_tick = s.performance.damper_spans[0].start_tick;
         },
         "Overlapping or invalid keyboard controls."},
        {"a chord with no notes",
         [](SectionKeyboard& s) {
             // Takes away the notes of the final C but keeps the chord, so its interval is left
             // without a start.
             std::erase_if(s.performance.notes, [](const KeyboardNote& n) { return n.start_tick >= 11520; });
         },
         "A keyboard chord has no sounding notes."},
        {"an unbound note", [](SectionKeyboard& s) { s.chords.pop_back(); }, "Unbound keyboard note or rest."},
        {"a chord starting inside the one before", [](SectionKeyboard& s) { s.chords[2].start_tick = 7000; },
         "Invalid keyboard chord interval."},
        {"a resolution out of range", [](SectionKeyboard& s) { s.resolution = 9601; },
         "Invalid keyboard source length or resolution."},
        {"no length", [](SectionKeyboard& s) { s.length = 0; }, "Invalid keyboard source length or resolution."},
        {"an invalid meter", [](SectionKeyboard& s) { s.meter_denominator = 3; },
         "invalid song model: time-signature denominator 3 must be a power of two in 1..=32"},
    };
    const SectionKeyboard section = arranged_section();
    // The unchanged section has to pass, or the refusals below would prove nothing.
    ASSERT_TRUE(validate_keyboard_chords(section).has_value());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh copy for each case keeps the changes from adding up.
        SectionKeyboard changed = section;
        c.change(changed);
        const auto valid = validate_keyboard_chords(changed);
        // Stops the test here when a case passes, since error() may be read only on a failure.
        ASSERT_FALSE(valid.has_value());
        EXPECT_EQ(valid.error(), c.text);
    }
}

// A right-hand note of velocity 80 that by default lasts until 960, so notes started a few ticks
// apart sound together.
KeyboardNote right(std::uint64_t start, std::uint8_t key, std::uint64_t end = 960) {
    return KeyboardNote{start, end, key, 80, right_hand};
}

TEST(ValidateKeyboardNotes, HoldsEachHandToFiveKeysWithinAnOctave) {
    struct Case {
        std::string_view name;
        std::vector<KeyboardNote> notes;
        bool valid;
    };
    // The starts rise by a tick, which keeps the notes in order while they all overlap. The limits
    // are tested on both sides: five keys and six, 12 semitones and 13, and 13 again (47 and 60)
    // shared between two hands. A key may return at the very tick its earlier note ends, here 10.
    const Case cases[] = {
        {"five right-hand keys", {right(0, 60), right(1, 62), right(2, 64), right(3, 65), right(4, 67)}, true},
        {"a sixth right-hand key",
         {right(0, 60), right(1, 62), right(2, 64), right(3, 65), right(4, 67), right(5, 69)},
         false},
        {"an octave apart", {right(0, 60), right(1, 72)}, true},
        {"thirteen semitones apart", {right(0, 60), right(1, 73)}, false},
        {"thirteen apart in two hands", {KeyboardNote{0, 960, 47, 80, left_hand}, right(1, 60)}, true},
        {"the same key struck again while it sounds", {right(0, 60), right(10, 60)}, false},
        {"the same key after it ended", {right(0, 60, 10), right(10, 60)}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With no pedals and no silences, only the rules for notes can refuse a case.
        const auto valid = validate_keyboard_notes(KeyboardPerformance{c.notes, {}, {}}, 3840);
        EXPECT_EQ(valid.has_value(), c.valid);
        if (!c.valid) {
            // Too many keys, too wide a span and a repeated key share this one text, so the case
            // name in the trace tells them apart.
            EXPECT_EQ(valid.error(), "Repeated active key or unplayable hand span.");
        }
    }
}

TEST(ValidateKeyboardNotes, RefusesNotesAndSpansOutsideTheScore) {
    struct Case {
        std::string_view name;
        KeyboardPerformance performance;
        std::uint64_t length;
        std::string_view text;
    };
    // Values lie just outside their limits: keys 20 and 109 around 21..108, an end of 3841 in a
    // score of 3840, and an end of 961 against a silence from 960. The first case is refused for
    // its length alone, though the performance is empty.
    const Case cases[] = {
        {"no length", {}, 0, "Invalid keyboard performance length."},
        {"a key below the keyboard", {{right(0, 20)}, {}, {}}, 3840, "Invalid, unsorted or silenced keyboard note."},
        {"a key above the keyboard", {{right(0, 109)}, {}, {}}, 3840, "Invalid, unsorted or silenced keyboard note."},
        {"a note past the end", {{right(0, 60, 3841)}, {}, {}}, 3840, "Invalid, unsorted or silenced keyboard note."},
        {"a note across a silence",
         {{right(0, 60, 961)}, {}, {{960, 1920}}},
         3840,
         "Invalid, unsorted or silenced keyboard note."},
        {"a third hand",
         {{KeyboardNote{0, 960, 60, 80, 2}}, {}, {}},
         3840,
         "Invalid, unsorted or silenced keyboard note."},
        {"an empty silence", {{}, {}, {{960, 960}}}, 3840, "Overlapping or invalid keyboard controls."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto valid = validate_keyboard_notes(c.performance, c.length);
        ASSERT_FALSE(valid.has_value());
        EXPECT_EQ(valid.error(), c.text);
    }
    // A note may end exactly where a silence starts.
    EXPECT_TRUE(validate_keyboard_notes({{right(0, 60, 960)}, {}, {{960, 1920}}}, 3840).has_value());
}

TEST(ArrangeSectionKeyboard, RefusesUnboundedControls) {
    const auto song = test_songs::chord_song(3840, {{"C", 0, 3840}});
    struct Case {
        std::string_view name;
        std::function<void(KeyboardCompingSettings&)> change;
        std::string_view text;
    };
    // Each case spoils settings that otherwise pass. NaN has a case of its own because it compares
    // false with any bound, so a test for being too low or too high would let it through.
    const Case cases[] = {
        {"no technique", [](auto& s) { s.technique = 0; }, "Keyboard needs a resolved pattern and bounded controls."},
        {"a rate of 0.75", [](auto& s) { s.rate_factor = 0.75f; },
         "Keyboard needs a resolved pattern and bounded controls."},
        {"a NaN humanize", [](auto& s) { s.humanize = std::nanf(""); },
         "Keyboard needs a resolved pattern and bounded controls."},
        {"a register bias past 1", [](auto& s) { s.register_bias = 1.5f; },
         "Keyboard needs a resolved pattern and bounded controls."},
        {"keyboard mode 3", [](auto& s) { s.keyboard_mode = 3; },
         "Keyboard needs a resolved pattern and bounded controls."},
        {"a swing ratio past 3",
         [](auto& s) {
             // Kind and ratio are set together, and the refusal carries a text of its own, unlike
             // the other cases.
             s.groove_kind = 1;
             s.groove_ratio = 3.5f;
         },
         "swing ratio must be finite and in 1..=3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each case, so one change does not reach the next.
        KeyboardCompingSettings settings = comping(1);
        c.change(settings);
        const auto arranged = arrange_section_keyboard(song, settings);
        ASSERT_FALSE(arranged.has_value());
        EXPECT_EQ(arranged.error(), c.text);
    }
}

}  // namespace
}  // namespace tarvel::arranger
