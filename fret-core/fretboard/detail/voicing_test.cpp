/*
 * Exercises voicing validation and the later re-check, from a common chord through the refusal
 * messages to the upper MIDI boundary. The last test starts from a validated voicing and damages
 * one string at a time, which shows that the re-check looks at all six positions and not just the
 * first.
 */
#include "fret-core/fretboard/voicing.hpp"

#include <string>

#include <gtest/gtest.h>

namespace tarvel::fret {
namespace {

constexpr StringState muted{StringKind::Muted, 0};
constexpr StringState open{StringKind::Open, 0};
constexpr StringState fretted(std::uint8_t fret) { return {StringKind::Fretted, fret}; }
// The enum has a fixed underlying byte, so 3 is a legal value without an enumerator. It lets a
// case prove that validation treats such a byte as fretted.
constexpr StringState unknown_kind{static_cast<StringKind>(3), 0};

constexpr OpenStringPitches standard{40, 45, 50, 55, 59, 64};

// Success becomes an empty string, so a case that expects a message fails if its voicing is
// accepted.
std::string voicing_error(const OpenStringPitches& pitches, const SixStringVoicing& voicing) {
    auto result = validate_six_string_voicing(pitches, voicing);
    if (result) return "";
    return to_string(result.error());
}

TEST(Voicing, ValidVoicingSoundsOpenAndFrettedStrings) {
    // x32010: a C major chord, position 0 is the low E string.
    const SixStringVoicing c_major{{muted, fretted(3), fretted(2), open, fretted(1), open}};
    const auto sounded = validate_six_string_voicing(standard, c_major);
    ASSERT_TRUE(sounded);
    // Open pitch plus fret, by position: 45 + 3 = 48, 50 + 2 = 52, 55 open, 59 + 1 = 60 and 64
    // open. The muted low string has no pitch at all rather than a zero.
    const std::array<std::optional<std::uint8_t>, 6> pitches{std::nullopt, 48, 52, 55, 60, 64};
    EXPECT_EQ(sounded->pitches, pitches);
    EXPECT_EQ(sounded->voicing, c_major);
    EXPECT_EQ(check_sounded_voicing(*sounded), std::nullopt);
}

// Several cases hold more than one questionable string or value, so they pin down the order of the
// checks. In the last one position 0 has fret zero and position 5 has open pitch 200; the loop
// returns before it reaches the tuning fault.
TEST(Voicing, FirstFaultyStringDecidesTheMessage) {
    struct Case {
        const char* name;
        OpenStringPitches pitches;
        SixStringVoicing voicing;
        const char* message;
    };
    // clang-format off
    const Case cases[] = {
        {"fret zero even when in range", standard,
         {{fretted(0), muted, muted, muted, muted, muted}}, "Fret zero must be represented as Open"},
        {"a muted string on an impossible tuning", {200, 45, 50, 55, 59, 64},
         {{muted, open, open, open, open, open}}, "An open-string pitch exceeds MIDI 127"},
        {"open pitch checked on every string", {40, 45, 50, 55, 59, 128},
         {{open, open, open, open, open, muted}}, "An open-string pitch exceeds MIDI 127"},
        {"fret beyond the neck", standard, {{fretted(25), muted, muted, muted, muted, muted}},
         "A fret exceeds the instrument range"},
        {"fretted pitch beyond MIDI", {40, 45, 50, 55, 59, 120},
         {{muted, muted, muted, muted, muted, fretted(8)}}, "A fretted pitch exceeds MIDI 127"},
        {"an unknown kind counts as fretted", standard,
         {{unknown_kind, muted, muted, muted, muted, muted}},
         "Fret zero must be represented as Open"},
        {"the earlier position wins", {40, 45, 50, 55, 59, 200},
         {{fretted(0), muted, muted, muted, muted, muted}}, "Fret zero must be represented as Open"},
    };
    // clang-format on
    for (const Case& c : cases) {
        EXPECT_EQ(voicing_error(c.pitches, c.voicing), c.message) << c.name;
    }
}

// The highest accepted sum, 120 + 7 = 127; the table above covers 120 + 8 = 128 on the same
// string.
TEST(Voicing, FretSevenOnOpen120SoundsTheTopMidiNote) {
    const auto sounded =
        validate_six_string_voicing({40, 45, 50, 55, 59, 120}, {{muted, muted, muted, muted, muted, fretted(7)}});
    ASSERT_TRUE(sounded);
    EXPECT_EQ(sounded->pitches[5], 127);
    EXPECT_EQ(check_sounded_voicing(*sounded), std::nullopt);
}

TEST(Voicing, RecheckCatchesEveryCorruptedString) {
    const SixStringVoicing voicing{{muted, fretted(3), fretted(2), open, fretted(1), open}};
    const SoundedVoicing good = *validate_six_string_voicing(standard, voicing);
    struct Corruption {
        const char* name;
        void (*apply)(SoundedVoicing&, std::size_t);
    };
    const Corruption corruptions[] = {
        {"pitch removed or added",
         [](SoundedVoicing& s, std::size_t p) {
             // Flips presence: the muted position 0 gains a pitch, while the five sounding
             // positions lose theirs.
             s.pitches[p] = s.pitches[p] ? std::nullopt : std::optional<std::uint8_t>{40};
         }},
        {"pitch beyond MIDI",
         [](SoundedVoicing& s, std::size_t p) {
             s.pitches[p] = 128;
             // A muted string with a pitch would already fail on presence. Opening it leaves 128
             // as the only fault, so the range check has to catch it.
             if (s.voicing.strings[p].kind == StringKind::Muted) s.voicing.strings[p] = open;
         }},
        {"fret zero on a fretted string",
         [](SoundedVoicing& s, std::size_t p) {
             s.voicing.strings[p] = fretted(0);
             // Pitch 40 is present and in range, even at the formerly muted position 0, which
             // leaves the fret as the only possible reason for refusal.
             s.pitches[p] = 40;
         }},
        {"fret beyond the neck",
         [](SoundedVoicing& s, std::size_t p) {
             s.voicing.strings[p] = fretted(25);
             s.pitches[p] = 40;
         }},
    };
    for (const Corruption& corruption : corruptions) {
        for (std::size_t position = 0; position < six_strings; ++position) {
            // A fresh copy keeps damage from one run out of the next, so a failure points to a
            // single corruption and position.
            SoundedVoicing bad = good;
            corruption.apply(bad, position);
            EXPECT_EQ(check_sounded_voicing(bad), "String frets and sounding pitches disagree or exceed their range")
                << corruption.name << " at position " << position;
        }
    }
}

}  // namespace
}  // namespace tarvel::fret
