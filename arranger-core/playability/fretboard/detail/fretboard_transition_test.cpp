/*
 * Tests which moves between two bass fingerings are allowed, what they cost and how the release
 * word is packed. Small builders make the context, notes and candidates, and the tables of cases
 * then vary one condition at a time. Many cases come in pairs one tick or one percent apart, so
 * they pin both rounding and whether a limit is inclusive. The last test runs each case with and
 * without the phrase rules to show that those rules alone cause the refusals.
 */
#include "arranger-core/playability/fretboard/fretboard_transition.hpp"

#include <gtest/gtest.h>

namespace tarvel::arranger {
namespace {

// These times feed the worked tick values in the cases below, so changing one of them moves the
// exact limits being tested.
constexpr FretboardPolicy policy{
    .attack_ms = 60,
    .repeat_ms = 90,
    .crossing_ms = 20,
    .shift_ms_per_fret = 30,
    .hand_width = 4,
    .max_leap = 24,
    .mode = PluckingMode::Fingerstyle,
    .free_register = 0,
};

// 120 BPM at 960 ticks per quarter: 1 ms = 1.92 ticks.
FretboardContext context(std::uint64_t release_ticks = 0, std::uint8_t gate = 100, bool phrase_rules = false) {
    // The defaults allow no release and demand the full gate, so a held note gives up no time for
    // a shift unless a case asks for it.
    return FretboardContext{release_ticks, 960, 120.0f, gate, phrase_rules};
}

BassEvent note(std::uint64_t start, std::uint64_t duration, std::uint8_t pitch,
               BassNoteRole role = BassNoteRole::Root) {
    BassEvent event;
    event.start_tick = start;
    event.duration_ticks = duration;
    event.pitch = pitch;
    event.role = role;
    return event;
}

FingeringCandidate open_string(std::uint8_t string, std::uint8_t midi, std::uint8_t hand, std::uint8_t stroke) {
    // Uses the same wrapping finger value as the candidate list: hand 1 stores 0 and hand 3 stores
    // 254.
    return {0, static_cast<std::uint8_t>(1 - hand), stroke, midi, string, 0, hand};
}

FingeringCandidate fretted(std::uint8_t string, std::uint8_t fret, std::uint8_t midi, std::uint8_t hand,
                           std::uint8_t stroke) {
    // The fret must not lie below the hand, or the finger would wrap: fret 9 with hand 6 gives
    // finger 4.
    return {1, static_cast<std::uint8_t>(fret - hand + 1), stroke, midi, string, fret, hand};
}

TEST(FretboardTransition, ReleaseWordUnpacksItsThreeFields) {
    // The low 16 bits, 0x00C8, give 200, the next byte, 0x64, gives 100, and bit 24 is the flag.
    const FretboardRelease release = unpack_fretboard_release(0x0164'00C8u);
    EXPECT_EQ(release, (FretboardRelease{200, 100, true}));
    EXPECT_EQ(pack_fretboard_release(release), 0x0164'00C8u);
    // Only bits 25 to 31 are set here, and they have no effect on the three fields.
    EXPECT_EQ(unpack_fretboard_release(0xFE00'0000u), (FretboardRelease{0, 0, false}));
}

TEST(FretboardTransition, CostCountsHandStringsStrokeAndShortage) {
    // E1 open, hand 1 -> A1 on string 2 open, hand 1: one string crossed, strokes alternate.
    const auto crossing = fretboard_transition_allowed(policy, open_string(1, 28, 1, 0), open_string(2, 33, 1, 1),
                                                       note(0, 480, 28), note(480, 480, 33), context());
    ASSERT_TRUE(crossing);
    // One string crossed costs 5; alternating strokes and an unmoved hand add nothing.
    EXPECT_EQ(*crossing, (FretboardTransition{5, 0}));

    // Same stroke twice on the same open string: +2.
    const auto repeat = fretboard_transition_allowed(policy, open_string(1, 28, 1, 0), open_string(1, 28, 3, 0),
                                                     note(0, 480, 28), note(480, 480, 28), context());
    ASSERT_TRUE(repeat);
    // The hand moves from 1 to 3, which costs 20 per position, and the repeated stroke adds 2.
    EXPECT_EQ(*repeat, (FretboardTransition{40 + 2, 0}));

    // Fretted E3 (string 4 fret 9, hand 6) held to its end, then F1 at hand 1: the 150 ms shift
    // (288 ticks) must come out of the held note.
    const auto shortened = fretboard_transition_allowed(policy, fretted(4, 9, 52, 6, 1), fretted(1, 1, 29, 1, 0),
                                                        note(0, 480, 52), note(480, 480, 29), context(288, 40));
    ASSERT_TRUE(shortened);
    // Five hand positions cost 100, three strings 15, and the shortened note adds 1. The note ends
    // exactly where the next begins, so the whole shift of 288 ticks is missing.
    EXPECT_EQ(*shortened, (FretboardTransition{100 + 15 + 1, 288}));
}

TEST(FretboardTransition, RefusalsOfTheTimingRules) {
    // This pair moves the hand five positions, 150 ms or 288 ticks, and crosses three strings with
    // alternating strokes, 120 ms or 231 ticks after rounding up.
    const FingeringCandidate e3 = fretted(4, 9, 52, 6, 1);
    const FingeringCandidate f1 = fretted(1, 1, 29, 1, 0);
    struct Case {
        const char* name;
        FingeringCandidate from;
        FingeringCandidate to;
        BassEvent earlier;
        BassEvent later;
        FretboardContext context;
        bool allowed;
    };
    // The leap case spans 28 to 55, or 27 semitones against a limit of 24. The open string shifts
    // cover four positions, 120 ms, which rounds up to 231 ticks. For the gate cases, 480 - 288
    // leaves 192 ticks: exactly 40 percent, but short of the 197 that 41 percent needs. In the
    // case with a 231-tick note the pluck just fits, so it is the 288-tick shortage that refuses
    // it.
    const Case cases[] = {
        // Crossing one string with alternate strokes takes 80 ms = 153.6 -> 154 ticks.
        {"pluck time exactly met", open_string(1, 28, 1, 0), open_string(2, 33, 1, 1), note(0, 100, 28),
         note(154, 100, 33), context(), true},
        {"pluck time one tick short", open_string(1, 28, 1, 0), open_string(2, 33, 1, 1), note(0, 100, 28),
         note(153, 100, 33), context(), false},
        {"leap beyond the limit", open_string(1, 28, 1, 0), fretted(4, 12, 55, 9, 1), note(0, 100, 28),
         note(960, 100, 55), context(), false},
        // An open string frees the hand at once, but the shift must fit before the next onset.
        {"open string shift fits", open_string(1, 28, 1, 0), fretted(2, 5, 38, 5, 1), note(0, 960, 28),
         note(231, 100, 38), context(), true},
        {"open string shift too slow", open_string(1, 28, 1, 0), fretted(2, 5, 38, 5, 1), note(0, 960, 28),
         note(230, 100, 38), context(), false},
        {"release 0 refuses a held note's shift", e3, f1, note(0, 480, 52), note(480, 480, 29), context(0), false},
        {"release one tick short", e3, f1, note(0, 480, 52), note(480, 480, 29), context(287, 0), false},
        {"gate kept exactly", e3, f1, note(0, 480, 52), note(480, 480, 29), context(288, 40), true},
        {"gate one percent too high", e3, f1, note(0, 480, 52), note(480, 480, 29), context(288, 41), false},
        {"a shortage longer than the note", e3, f1, note(0, 231, 52), note(231, 480, 29), context(1000, 0), false},
        {"a gap after the held note pays the shift", e3, f1, note(0, 480, 52), note(768, 480, 29), context(0), true},
    };
    for (const Case& c : cases) {
        const auto result = fretboard_transition_allowed(policy, c.from, c.to, c.earlier, c.later, c.context);
        EXPECT_EQ(result.has_value(), c.allowed) << c.name;
    }
}

TEST(FretboardTransition, PhraseRulesKeepTheWrittenShape) {
    // Each case starts from the open A, so the hand is free to shift from the onset of the first
    // note.
    const FingeringCandidate a1 = open_string(2, 33, 1, 0);
    BassEvent unpitched = note(480, 100, 33);
    unpitched.kind = bass_kind_unpitched;
    struct Case {
        const char* name;
        FingeringCandidate to;
        BassEvent earlier;
        BassEvent later;
        bool allowed;
    };
    // Written and sounding pitches differ on purpose. The refused passing tone is written 5
    // semitones up but sounds 12 up, over the cap of 7; the allowed one is written 19 up, so the
    // cap does not apply. The refused octave is written 12 up but sounds at the same pitch.
    const Case cases[] = {
        {"approach resolves by step", fretted(2, 2, 35, 1, 1), note(0, 100, 33, BassNoteRole::Approach),
         note(480, 100, 35), true},
        {"approach may not jump", fretted(2, 3, 36, 1, 1), note(0, 100, 33, BassNoteRole::Approach), note(480, 100, 36),
         false},
        {"passing tone written as a step stays within a fifth", fretted(4, 2, 45, 1, 1), note(0, 100, 33),
         note(480, 100, 38, BassNoteRole::PassingTone), false},
        {"passing tone written policy may move freely", fretted(1, 12, 40, 9, 1), note(0, 100, 33),
         note(480, 100, 52, BassNoteRole::PassingTone), true},
        {"octave keeps its direction", open_string(2, 33, 1, 1), note(0, 100, 33),
         note(480, 100, 45, BassNoteRole::Octave), false},
        {"octave sounding as written", fretted(3, 7, 45, 4, 1), note(0, 100, 33),
         note(480, 100, 45, BassNoteRole::Octave), true},
        {"the later note must be pitched", open_string(2, 33, 1, 1), note(0, 100, 33), unpitched, false},
    };
    for (const Case& c : cases) {
        // Release is generous and the gate is 0, so timing does not decide these cases. The
        // longest shift, eight positions, takes 461 ticks and fits in the 480 between onsets.
        const auto result =
            fretboard_transition_allowed(policy, a1, c.to, c.earlier, c.later, context(1000000, 0, true));
        EXPECT_EQ(result.has_value(), c.allowed) << c.name;
        const auto without_rules =
            fretboard_transition_allowed(policy, a1, c.to, c.earlier, c.later, context(1000000, 0, false));
        // With the rules off, each move must pass, including the one to an unpitched note.
        EXPECT_TRUE(without_rules) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::arranger
