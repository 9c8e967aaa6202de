/*
 * Exercises song validation, the starting song, chord editing and velocity scaling through their
 * public functions. The validation cases each take a fresh valid song, break or alter it with a
 * small edit and compare the full error text, so both wording and check order are pinned. Several
 * cases plant two faults at once to show which one is reported. The other tests compare whole
 * events or single results, including that a failed edit changes nothing.
 */
#include "sequencer-core/model/song.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "sequencer-core/model/playback_instructions.hpp"

namespace tarvel::sequencer {
namespace {

// Four bars of 4/4 at 960 with one section and two chords; passes validation.
Song small_song() {
    // The meter and resolution are left at Song's defaults, so changing those defaults would
    // affect the cases built on this song.
    Song song;
    song.name = "test";
    song.schema = 2;
    song.tempo = 120.0f;
    // Four bars of 4 * 960 ticks each. Cases below use 15360 and 15361 as the last accepted and
    // first rejected section ends.
    song.length_ticks = 15360;
    song.sections = {Section{"section-a", "A", 0, 15360, 1.0f, 10}};
    // The chords cover only the first two bars, up to tick 7680; validation does not ask for the
    // whole length to be filled. A bass of 12 goes with symbols that have no slash bass.
    song.chords = {
        ChordEvent{"chord-1", "C", "user", 0, 3840, 1.0f, 0, 12, ChordKind::Major},
        ChordEvent{"chord-2", "G7", "user", 3840, 3840, 1.0f, 7, 12, ChordKind::Dominant7},
    };
    return song;
}

// Folds success and failure into one string, so a single table can hold accepted and rejected
// songs. A valid song gives "ok", which no error text equals because errors carry a prefix.
std::string validation_text(const Song& song) {
    const auto result = validate_song(song);
    return result ? "ok" : to_string(result.error());
}

// A changed message or a reordered check makes a row fail, so rows must be updated together with
// validate_song.
TEST(ValidateSong, ReportsTheFirstFailingCheckWithItsText) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas capture nothing; an edit that
        // captured a variable would not convert to it.
        void (*edit)(Song&);
        std::string expected;
    };
    const Case cases[] = {
        {"valid", [](Song&) {}, "ok"},
        {"schema 0", [](Song& s) { s.schema = 0; }, "invalid song model: unsupported song schema version 0"},
        {"schema 4 before a bad tempo",
         [](Song& s) {
             // Both values are out of range, and the schema is expected to win because it is
             // tested first.
             s.schema = 4;
             s.tempo = 1.0f;
         },
         "invalid song model: unsupported song schema version 4"},
        {"schema 3 without map", [](Song& s) { s.schema = 3; }, "ok"},
        {"tempo 20", [](Song& s) { s.tempo = 20.0f; }, "ok"},
        {"tempo 320", [](Song& s) { s.tempo = 320.0f; }, "ok"},
        {"tempo 19.99", [](Song& s) { s.tempo = 19.99f; },
         "invalid song model: tempo 19.99 must be finite and in 20..=320 BPM"},
        {"tempo 320.01", [](Song& s) { s.tempo = 320.01f; },
         "invalid song model: tempo 320.01 must be finite and in 20..=320 BPM"},
        {"tempo infinite", [](Song& s) { s.tempo = std::numeric_limits<float>::infinity(); },
         "invalid song model: tempo inf must be finite and in 20..=320 BPM"},
        {"tempo NaN", [](Song& s) { s.tempo = std::nanf(""); },
         "invalid song model: tempo NaN must be finite and in 20..=320 BPM"},
        {"numerator 0",
         [](Song& s) {
             s.time_signature = {0, 4};
         },
         "invalid song model: time-signature numerator 0 must be in 1..=32"},
        {"numerator 33",
         [](Song& s) {
             s.time_signature = {33, 4};
         },
         "invalid song model: time-signature numerator 33 must be in 1..=32"},
        {"denominator 3",
         [](Song& s) {
             s.time_signature = {4, 3};
         },
         "invalid song model: time-signature denominator 3 must be a power of two in 1..=32"},
        {"denominator 0",
         [](Song& s) {
             // Zero is not a power of two and must not reach the clock as a divisor of the bar.
             s.time_signature = {4, 0};
         },
         "invalid song model: time-signature denominator 0 must be a power of two in 1..=32"},
        {"denominator 64",
         [](Song& s) {
             s.time_signature = {4, 64};
         },
         "invalid song model: time-signature denominator 64 must be a power of two in 1..=32"},
        {"denominator 1",
         [](Song& s) {
             s.time_signature = {4, 1};
         },
         "ok"},
        {"denominator 32",
         [](Song& s) {
             s.time_signature = {4, 32};
         },
         "ok"},
        {"resolution 24", [](Song& s) { s.ticks_per_quarter = 24; }, "ok"},
        {"resolution 9600", [](Song& s) { s.ticks_per_quarter = 9600; }, "ok"},
        {"resolution 23", [](Song& s) { s.ticks_per_quarter = 23; },
         "invalid song model: ticks per quarter 23 must be in 24..=9600"},
        {"resolution 9601", [](Song& s) { s.ticks_per_quarter = 9601; },
         "invalid song model: ticks per quarter 9601 must be in 24..=9600"},
        {"length 0", [](Song& s) { s.length_ticks = 0; },
         "invalid song model: song length 0 ticks must be in 1..=268435455"},
        {"length 2^28", [](Song& s) { s.length_ticks = 268435456; },
         "invalid song model: song length 268435456 ticks must be in 1..=268435455"},
        {"length 2^28 - 1", [](Song& s) { s.length_ticks = 268435455; }, "ok"},
        {"schema 2 with an instruction, before the clock",
         [](Song& s) {
             // The meter point also lies far past the 15360-tick end, so the expected text shows
             // that the schema check runs before the clock looks at the map.
             s.playback_instructions = {PlaybackInstruction{0, 960}};
             s.meter_map = {MeterPoint{{}, 99999, 0, 4, 4}};
         },
         "invalid song model: meter maps and playback instructions require song schema 3"},
        {"clock error",
         [](Song& s) {
             s.schema = 3;
             // The point sits exactly on the end. The timeline's end is exclusive, so the last
             // usable tick is 15359.
             s.meter_map = {MeterPoint{{}, 15360, 0, 3, 4}};
         },
         "invalid song model: meter point 0 must start before timeline end 15360"},
        {"first point disagrees with the initial meter",
         [](Song& s) {
             s.schema = 3;
             // The map puts 3/4 at tick 0 while the song still says 4/4. The point itself is
             // acceptable, so the clock builds and the comparison of the two meters fails.
             s.meter_map = {MeterPoint{{}, 0, 0, 3, 4}};
         },
         "invalid song model: time_signature must be the actual initial meter"},
        {"first point repeats the initial meter",
         [](Song& s) {
             s.schema = 3;
             // Repeating the initial meter at tick 0 is allowed, and the change to 3/4 falls on
             // tick 3840, the start of the second bar.
             s.meter_map = {MeterPoint{{}, 0, 0, 4, 4}, MeterPoint{{}, 3840, 0, 3, 4}};
         },
         "ok"},
        {"duplicate section before a blank one",
         [](Song& s) {
             // The second section repeats an id and the third is blank. Ids are compared across
             // the whole list before any section is checked for blanks, so the duplicate is
             // reported.
             s.sections.push_back(Section{"section-a", "B", 0, 960});
             s.sections.push_back(Section{" ", " ", 0, 960});
         },
         "invalid song model: duplicate section id section-a"},
        {"duplicate chord before a bad span",
         [](Song& s) {
             // The second chord is given both a repeated id and no length; the id check comes
             // first.
             s.chords[1].id = "chord-1";
             s.chords[1].length_ticks = 0;
         },
         "invalid song model: duplicate chord id chord-1"},
        {"blank section label", [](Song& s) { s.sections[0].label = " \t"; },
         "invalid song model: section IDs and labels must not be empty"},
        {"section ends at the length", [](Song& s) { s.sections[0].end_tick = 15360; }, "ok"},
        {"section ends past the length", [](Song& s) { s.sections[0].end_tick = 15361; },
         "invalid song model: section section-a has an invalid tick span"},
        {"empty section", [](Song& s) { s.sections[0].start_tick = s.sections[0].end_tick; },
         "invalid song model: section section-a has an invalid tick span"},
        {"blank chord id is printed unchanged", [](Song& s) { s.chords[0].id = "  "; },
         "invalid song model: chord    has an invalid tick span"},
        {"zero-length chord", [](Song& s) { s.chords[1].length_ticks = 0; },
         "invalid song model: chord chord-2 has an invalid tick span"},
        {"chord end saturates past the length",
         [](Song& s) { s.chords[1].start_tick = std::numeric_limits<std::uint64_t>::max(); },
         "invalid song model: chord chord-2 has an invalid tick span"},
        {"free label",
         [](Song& s) {
             // The label is accepted without being parsed as a chord symbol.
             s.chords[0].kind = ChordKind::FreeLabel;
             s.chords[0].symbol = "N.C.";
         },
         "ok"},
        {"blank free label",
         [](Song& s) {
             // Three spaces count as blank, and the failure is an InvalidChord, as the different
             // prefix in the expected text shows.
             s.chords[0].kind = ChordKind::FreeLabel;
             s.chords[0].symbol = "   ";
         },
         "invalid chord: chord-1 has an empty unknown-chord label"},
        {"unparsable symbol", [](Song& s) { s.chords[0].symbol = "H7"; }, "invalid chord: chord-1: invalid root: H7"},
        {"stored fields are not compared with the parse",
         [](Song& s) {
             // The symbol is still C, which parses to root 0 and Major, yet root 11 with Minor9
             // passes because only the symbol's ability to parse is checked.
             s.chords[0].root = 11;
             s.chords[0].kind = ChordKind::Minor9;
         },
         "ok"},
        {"span checked before the symbol",
         [](Song& s) {
             // H7 does not parse either, but the empty span is found first, so the text speaks of
             // the song model and not of the chord.
             s.chords[0].symbol = "H7";
             s.chords[0].length_ticks = 0;
         },
         "invalid song model: chord chord-1 has an invalid tick span"},
    };
    for (const Case& c : cases) {
        // A new song for each row keeps one edit from leaking into the next.
        Song song = small_song();
        c.edit(song);
        EXPECT_EQ(validation_text(song), c.expected) << c.name;
    }
}

// Takes the expected text from the instruction check itself, so only the added prefix is pinned
// here and the inner wording may change freely.
TEST(ValidateSong, CarriesPlaybackInstructionErrors) {
    Song song = small_song();
    song.schema = 3;
    // Equal values in both fields make the check fail, which the assertion below confirms before
    // the error is read.
    song.playback_instructions = {PlaybackInstruction{960, 960}};
    const auto inner = check_playback_instructions(song.playback_instructions, song.length_ticks);
    ASSERT_FALSE(inner);
    EXPECT_EQ(validation_text(song), "invalid song model: " + to_string(inner.error()));
}

TEST(ValidateTimeSignature, AcceptsEveryPowerOfTwoDenominator) {
    for (const std::uint8_t denominator : {1, 2, 4, 8, 16, 32}) {
        // The numerator is held at its upper limit of 32. The brace conversion to int makes a
        // failure print the number, since a byte would be streamed as a character.
        EXPECT_TRUE(validate_time_signature(32, denominator)) << int{denominator};
    }
    // Twelve lies inside 1 to 32 but is not a power of two, so being in range is not enough.
    const auto error = validate_time_signature(1, 12);
    ASSERT_FALSE(error);
    EXPECT_EQ(error.error().kind, SongError::Kind::InvalidSong);
}

TEST(DefaultSong, BuildsTheFourBarStartingSong) {
    // The third symbol carries outer spaces and a flat root, and the fourth a slash bass, to cover
    // trimming, renaming and bass parsing in one song.
    const auto song = default_song("C", "Am", " Bbmaj7 ", "G7/B", 120.0f);
    // The message is evaluated only when the assertion fails, so error() is not called on a result
    // that holds a song.
    ASSERT_TRUE(song) << to_string(song.error());
    EXPECT_EQ(song->name, "Four-chord session");
    EXPECT_EQ(song->schema, 2u);
    EXPECT_EQ(song->tempo, 120.0f);
    // The outer parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(song->time_signature, (TimeSignature{4, 4}));
    EXPECT_EQ(song->ticks_per_quarter, 960);
    EXPECT_EQ(song->length_ticks, 15360u);
    EXPECT_TRUE(song->meter_map.empty());
    EXPECT_TRUE(song->playback_instructions.empty());
    EXPECT_FALSE(song->extra.has_value());
    ASSERT_EQ(song->sections.size(), 1u);
    EXPECT_EQ(song->sections[0], (Section{"section-a", "A", 0, 15360, 1.0f, 10}));

    // Roots count semitones from C, so Am has 9 and A#maj7 has 10. G7/B has root 7 and bass 11,
    // while the chords without a slash keep 12.
    const ChordEvent expected[] = {
        {"chord-1", "C", "user", 0, 3840, 1.0f, 0, 12, ChordKind::Major},
        {"chord-2", "Am", "user", 3840, 3840, 1.0f, 9, 12, ChordKind::Minor},
        {"chord-3", "A#maj7", "user", 7680, 3840, 1.0f, 10, 12, ChordKind::Major7},
        {"chord-4", "G7/B", "user", 11520, 3840, 1.0f, 7, 11, ChordKind::Dominant7},
    };
    ASSERT_EQ(song->chords.size(), 4u);
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(song->chords[i], expected[i]) << i;
}

TEST(DefaultSong, ChecksTheTempoBeforeTheChords) {
    struct Case {
        const char* third;
        float tempo;
        std::string expected;
    };
    // The first row has a bad tempo and a bad chord, the second only the bad chord, so together
    // they show that the tempo is tested first. The chord error names no chord id, unlike the one
    // from validate_song.
    const Case cases[] = {
        {"H7", 19.5f, "invalid song model: tempo 19.5 must be finite and in 20..=320 BPM"},
        {"H7", 120.0f, "invalid chord: invalid root: H7"},
    };
    for (const Case& c : cases) {
        const auto song = default_song("C", "F", c.third, "G", c.tempo);
        ASSERT_FALSE(song) << c.expected;
        EXPECT_EQ(to_string(song.error()), c.expected);
    }
}

// One symbol for each of the 21 rows of the conversion table, so a swapped or missing row shows up
// as a wrong kind.
TEST(SetChordSymbol, StoresTheParseAndConvertsTheQualityFamily) {
    struct Case {
        const char* symbol;
        ChordKind kind;
    };
    // clang-format off
    const Case cases[] = {
        {"C", ChordKind::Major},           {"Cm", ChordKind::Minor},
        {"C7", ChordKind::Dominant7},      {"Cmaj7", ChordKind::Major7},
        {"Cm7", ChordKind::Minor7},        {"CmMaj7", ChordKind::MinorMajor7},
        {"Cm7b5", ChordKind::HalfDiminished}, {"Cdim7", ChordKind::Diminished7},
        {"Cdim", ChordKind::Diminished},   {"Caug", ChordKind::Augmented},
        {"Csus2", ChordKind::Sus2},        {"Csus4", ChordKind::Sus4},
        {"C7sus4", ChordKind::SeventhSus4}, {"Cadd9", ChordKind::Add9},
        {"C6", ChordKind::Sixth},          {"Cm6", ChordKind::Minor6},
        {"C9", ChordKind::Ninth},          {"Cmaj9", ChordKind::Major9},
        {"Cm9", ChordKind::Minor9},        {"C11", ChordKind::Eleventh},
        {"C13", ChordKind::Thirteenth},
    };
    // clang-format on
    for (const Case& c : cases) {
        // Starts as a FreeLabel, a kind no parsed symbol yields, so a kind that was not written
        // cannot pass by accident.
        ChordEvent event{"chord-1", "x", "import", 0, 960, 0.5f, 3, 3, ChordKind::FreeLabel};
        ASSERT_TRUE(set_chord_symbol(event, c.symbol)) << c.symbol;
        EXPECT_EQ(event.kind, c.kind) << c.symbol;
    }

    // Weight, source, root and bass all start with values unlike the expected ones, while the
    // start of 480 and the length of 960 must survive the edit.
    ChordEvent event{"chord-9", "x", "import", 480, 960, 0.5f, 3, 3, ChordKind::FreeLabel};
    ASSERT_TRUE(set_chord_symbol(event, "  F#m7b5/E \t"));
    EXPECT_EQ(event, (ChordEvent{"chord-9", "F#m7b5/E", "user", 480, 960, 1.0f, 6, 4, ChordKind::HalfDiminished}));
}

TEST(SetChordSymbol, LeavesTheEventUnchangedOnFailure) {
    // Comparing the whole event with an untouched copy also catches a field written before the
    // parse result was known.
    const ChordEvent original{"chord-1", "x", "import", 0, 960, 0.5f, 3, 3, ChordKind::FreeLabel};
    ChordEvent event = original;
    const auto result = set_chord_symbol(event, "H7");
    ASSERT_FALSE(result);
    EXPECT_EQ(to_string(result.error()), "invalid chord: invalid root: H7");
    EXPECT_EQ(event, original);
}

TEST(ScaleVelocity, ScalesRoundsAndClamps) {
    struct Case {
        const char* name;
        std::uint8_t velocity;
        std::uint8_t level;
        std::uint8_t expected;
    };
    // Some rows pass for different reasons: 1 at level 9 gives 0.74 and rounds to 1, while 0 stays
    // 0 and is lifted to 1 by the clamp. 25 at level 9 gives 18.5, which rounds to 19. 120 at
    // level 5 gives about 139 and is cut to 127.
    const Case cases[] = {
        {"neutral level", 100, 10, 100},
        {"clamped above", 120, 5, 127},
        {"rounds up to the floor", 1, 9, 1},
        {"lower clamp", 0, 10, 1},
        {"level 0", 100, 0, 78},
        {"level 7", 100, 7, 76},
        {"half rounds away from zero", 25, 9, 19},
        {"byte velocity", 255, 10, 127},
        {"level above the table is neutral", 100, 11, 100},
        {"largest level is neutral", 93, 255, 93},
    };
    for (const Case& c : cases) EXPECT_EQ(scale_velocity(c.velocity, c.level), c.expected) << c.name;
}

TEST(TimeSignatureDebugText, NamesBothFields) {
    // A denominator of 3 would fail validation, which shows that the text is produced without
    // checking the meter.
    EXPECT_EQ(debug_text(TimeSignature{5, 3}), "TimeSignature { numerator: 5, denominator: 3 }");
}

}  // namespace
}  // namespace tarvel::sequencer
