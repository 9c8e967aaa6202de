/*
 * Tests the limits of a fretboard policy, the wording of the fretboard errors and the equality of
 * bass events. The policy test starts from one valid policy and changes it per case, so a refusal
 * can be traced to the bound named in that case. The error texts are compared in full, which makes
 * their exact wording part of what is tested.
 */
#include "arranger-core/playability/fretboard/fretboard_policy.hpp"

#include <gtest/gtest.h>

namespace tarvel::arranger {
namespace {

// The baseline must itself pass: repeat 90 lies between the attack, 60, and twice the attack, 120.
// Changing the attack here would move the limits that the repeat cases 59, 120 and 121 rely on.
constexpr FretboardPolicy valid_policy{
    .attack_ms = 60,
    .repeat_ms = 90,
    .crossing_ms = 20,
    .shift_ms_per_fret = 30,
    .hand_width = 4,
    .max_leap = 12,
    .mode = PluckingMode::Fingerstyle,
    .free_register = 0,
};

TEST(FretboardPolicy, BoundsAreCheckedTogether) {
    struct Case {
        const char* name;
        // Edits the policy in place. The attack 1001 case raises repeat to 1001 as well, so that
        // the attack limit alone causes the refusal and not a repeat shorter than the attack.
        void (*change)(FretboardPolicy&);
        bool valid;
    };
    // clang-format off
    const Case cases[] = {
        {"repeat 121 is more than two attacks", [](FretboardPolicy& p) { p.repeat_ms = 121; }, false},
        {"repeat 120 is two attacks", [](FretboardPolicy& p) { p.repeat_ms = 120; }, true},
        {"repeat below attack", [](FretboardPolicy& p) { p.repeat_ms = 59; }, false},
        {"attack 0", [](FretboardPolicy& p) { p.attack_ms = 0; }, false},
        {"attack 1001", [](FretboardPolicy& p) { p.attack_ms = 1001; p.repeat_ms = 1001; }, false},
        {"attack 1000 repeat 2000", [](FretboardPolicy& p) { p.attack_ms = 1000; p.repeat_ms = 2000; }, true},
        {"crossing 250", [](FretboardPolicy& p) { p.crossing_ms = 250; }, true},
        {"crossing 251", [](FretboardPolicy& p) { p.crossing_ms = 251; }, false},
        {"shift 0", [](FretboardPolicy& p) { p.shift_ms_per_fret = 0; }, false},
        {"shift 1001", [](FretboardPolicy& p) { p.shift_ms_per_fret = 1001; }, false},
        {"hand width 0", [](FretboardPolicy& p) { p.hand_width = 0; }, false},
        {"hand width 5", [](FretboardPolicy& p) { p.hand_width = 5; }, false},
        {"leap 0", [](FretboardPolicy& p) { p.max_leap = 0; }, false},
        {"leap 24", [](FretboardPolicy& p) { p.max_leap = 24; }, true},
        {"leap 25", [](FretboardPolicy& p) { p.max_leap = 25; }, false},
    };
    // clang-format on
    for (const Case& c : cases) {
        // A fresh copy per case keeps one case's change from leaking into the next.
        FretboardPolicy policy = valid_policy;
        c.change(policy);
        const auto result = validate_fretboard_policy(policy);
        ASSERT_EQ(result.has_value(), c.valid) << c.name;
        // An accepted policy must come back unchanged. The continue is needed because error() may
        // only be read when the result holds no value.
        if (result) {
            EXPECT_EQ(*result, policy) << c.name;
            continue;
        }
        // The same text is expected whichever bound failed, since the validator does not say which
        // one it was.
        EXPECT_EQ(to_string(result.error()),
                  "invalid fretboard policy: hand width 1..=4, attack 1..=1000 ms, repeat 1..=2 "
                  "attack periods, crossing 0..=250 ms, shift 1..=1000 ms/fret, leap 1..=24 "
                  "semitones required")
            << c.name;
    }
}

TEST(FretboardError, RendersEveryVariant) {
    using E = FretboardError;
    struct Case {
        E error;
        const char* text;
    };
    // The indexes and ticks are arbitrary values that must reappear in the text. The two
    // articulation cases differ in mode, so both mode names are rendered.
    const Case cases[] = {
        {{E::InvalidOptions{"tempo ceiling must cover the song tempo and be at most 320 BPM"}},
         "invalid fretboard policy: tempo ceiling must cover the song tempo and be at most 320 BPM"},
        {{E::InvalidTimeline{"event 3 must be nonempty, in bounds, ordered and monophonic"}},
         "invalid fretboard timeline: event 3 must be nonempty, in bounds, ordered and monophonic"},
        {{E::TooManyEvents{}}, "fretboard input exceeds 16384 events"},
        {{E::UnsupportedPitch{7}}, "bass event 7 must be a pitched note in MIDI range 28..=55"},
        {{E::UnsupportedArticulation{0, BassArticulation::Slap, PluckingMode::Fingerstyle}},
         "bass event 0 uses unsupported articulation Slap for Fingerstyle"},
        {{E::UnsupportedArticulation{2, BassArticulation::Pop, PluckingMode::AlternatePick}},
         "bass event 2 uses unsupported articulation Pop for AlternatePick"},
        {{E::RequiredNoteUnreachable{4, 1920}},
         "required bass event 4 at tick 1920 has no reachable fingering under this policy"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_string(c.error), c.text);
}

TEST(BassEvent, ArticulationNamesAndEquality) {
    const char* names[] = {"Finger", "Pick", "PalmMute", "Slap", "Pop", "Ghost", "Legato", "Sustain"};
    // The cast ties the enumerator values 0 to 7 to the order of the names array; reordering the
    // enum breaks this test.
    for (std::uint8_t i = 0; i < 8; ++i) {
        EXPECT_EQ(bass_articulation_name(static_cast<BassArticulation>(i)), names[i]);
    }
    BassEvent a;
    a.pitch = 40;
    BassEvent b = a;
    b.pitch = 41;
    EXPECT_NE(a, b);  // pitched notes compare their pitch
    // The pitches are still 40 and 41 here, so equality now depends on the kind alone.
    a.kind = b.kind = bass_kind_unpitched;
    EXPECT_EQ(a, b);  // unpitched notes do not
    // Velocity still counts for unpitched notes, even though pitch does not.
    b.velocity = 1;
    EXPECT_NE(a, b);
}

}  // namespace
}  // namespace tarvel::arranger
