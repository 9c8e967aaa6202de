/*
 * Checks the two bass passes against lines built in memory: fixed quarter-note bars with answers
 * worked by hand, then seeded random lines checked only for what a pass must preserve. The fixed
 * tests build a song, fill it with a quarter line, run one pass with settings and options for a
 * chosen take and level, and look up the written note by its start tick. Ticks are literal
 * throughout, 960 to a quarter and 3840 to a bar, so the expected offsets hold only for songs of
 * that resolution and meter. The seeded test chains both passes, feeding the varied line to the
 * embellishment, and compares each result with its own input.
 */
#include "arranger-core/generate/engine/detail/bass_variation.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <ranges>
#include <string>
#include <vector>

#include "arranger-core/generate/phrase/song_cover.hpp"
#include "base-core/checked_math.hpp"
#include "rhythm-core/feel/groove_feel.hpp"
#include "test-support/composer/songs.hpp"

namespace tarvel::arranger {
namespace {

using test_songs::bar_chord_song;

// The search scans upward from 7 below the reference to 7 above, clipped to 0..127, and replaces
// its find only when strictly nearer. For 60 and class 6 it meets 54 first, and 66, also 6 away,
// does not displace it.
TEST(NearestPitchOfClass, FindsTheNearestWithinAFifth) {
    struct Case {
        int reference;
        std::uint8_t pitch_class;
        std::optional<std::uint8_t> expected;
    };
    // The last two rows end with no pitch for different reasons: from 3 the scan covers 0..10 and
    // never reaches 11, while 12 is not a remainder of division by 12, so no pitch can match it.
    const Case cases[] = {
        {60, 6, 54},    // 66 is as near; the lower wins
        {125, 0, 120},  // 132 is outside MIDI
        {36, 7, 31},
        {36, 4, 40},
        {36, 0, 36},
        {3, 11, std::nullopt},  // -1 is outside MIDI, 11 more than 7 away
        {60, 12, std::nullopt},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(nearest_pitch_of_class(c.reference, c.pitch_class), c.expected)
            << c.reference << " class " << int{c.pitch_class};
    }
}

// Quarter notes through every bar at that bar's pitch (the last one given for the bars after it),
// labelled with the bar's chord.
std::vector<BassEvent> quarter_line(const sequencer::Song& song, std::vector<std::uint8_t> bar_pitches) {
    // The role is left at its default, which the tests count on being a root. A length of 900
    // leaves 60 ticks before the next beat, so a note shortened by a pass shows up as a smaller
    // number.
    std::vector<BassEvent> events;
    for (std::uint64_t tick = 0; tick < song.length_ticks; tick += 960) {
        const auto bar = tick / 3840;
        BassEvent event;
        // Needs a chord entry for each bar, in bar order, since the bar number indexes the chord
        // list directly.
        event.chord_id = song.chords[bar].id;
        event.section_id = "section-a";
        event.start_tick = tick;
        event.duration_ticks = 900;
        // The index stops at the last pitch given: with {36, 41}, bars 1, 2 and 3 all read 41. The
        // list must not be empty, as size() - 1 would then wrap round and the index would no
        // longer be held inside it.
        event.pitch = bar_pitches[std::min<std::size_t>(bar, bar_pitches.size() - 1)];
        event.velocity = 100;
        events.push_back(event);
    }
    return events;
}

// Quarter-note roots: C2 (36) through the C bar, F2 (41) through the F bar.
std::vector<BassEvent> quarter_roots(const sequencer::Song& song) { return quarter_line(song, {36, 41}); }

// The variation pass works on (seed - generation_base_seed) % 3, so adding the take to the base
// makes that remainder the take modulo 3: take 4 behaves as take 1. Levels used here are 0 for
// sparse, 2 for full, and 1 between them, where the variation runs but the embellishment does not.
GenerationOptions take_options(std::uint32_t take, std::uint8_t pattern_level = 1) {
    auto options = default_generation_options();
    options.base_seed = generation_base_seed + take;
    options.bass_pattern_level = static_cast<PatternLevel>(pattern_level);
    return options;
}

// The groove feel keeps its default, so offsets are expected on the straight grid; a test that
// wants swing sets the feel afterwards.
EngineSettings straight_settings(std::uint8_t style) {
    EngineSettings settings;
    settings.styleCodeA = style;
    return settings;
}

// Returns the first event in line order with that start, or null. The pointer looks into the
// vector passed in, so it is good only until that vector is changed.
const BassEvent* event_starting_at(const std::vector<BassEvent>& events, std::uint64_t tick) {
    const auto found =
        std::find_if(events.begin(), events.end(), [&](const BassEvent& e) { return e.start_tick == tick; });
    return found == events.end() ? nullptr : &*found;
}

// Take 1 lands at 3 x 960 / 2 = 1440 and take 2 at 5 x 960 / 2 = 2400. Above the 36 of the C bar,
// G at 43 is 7 away, so the fifth goes to 31, 5 below; the third is E at 40, since 28 is out of
// reach.
TEST(VaryBassLine, AddsTheTakesChordToneIntoEveryBar) {
    struct Case {
        std::uint32_t take;
        std::uint8_t pattern_level;
        std::uint64_t offset;  // 0 = no variation
        std::uint8_t c_pitch;
        std::uint8_t f_pitch;
        BassNoteRole role;
    };
    const Case cases[] = {
        {0, 1, 0, 0, 0, BassNoteRole::Root},
        {3, 2, 0, 0, 0, BassNoteRole::Root},
        {6, 1, 0, 0, 0, BassNoteRole::Root},
        {1, 1, 1440, 31, 36, BassNoteRole::Fifth},  // G below C2, C2 below F2
        {4, 2, 1440, 31, 36, BassNoteRole::Fifth},
        {2, 1, 2400, 40, 45, BassNoteRole::Third},  // E2 over C2, A2 over F2
        {5, 1, 2400, 40, 45, BassNoteRole::Third},
        {1, 0, 0, 0, 0, BassNoteRole::Root},  // the sparse level never varies
    };
    const auto song = bar_chord_song({"C", "F"});
    for (const auto& c : cases) {
        const auto before = quarter_roots(song);
        auto events = before;
        vary_bass_line(song, straight_settings(1), take_options(c.take, c.pattern_level).base_seed,
                       take_options(c.take, c.pattern_level).bass_pattern_level, events);
        // Zero can stand for "unchanged" because neither variation choice has an offset of 0. The
        // comparison covers whole events, so even a shortened note would fail it.
        if (c.offset == 0) {
            EXPECT_EQ(events, before) << c.take;
            continue;
        }
        // One note more for each of the two bars: 1440 and 2400 are both 480 from the nearest
        // beat, far outside the 60 ticks in which a note would be taken over instead.
        ASSERT_EQ(events.size(), before.size() + 2) << c.take;
        EXPECT_TRUE(std::is_sorted(events.begin(), events.end(),
                                   [](const auto& a, const auto& b) { return a.start_tick < b.start_tick; }));
        for (const auto& [bar, pitch] : {std::pair{0ull, c.c_pitch}, std::pair{1ull, c.f_pitch}}) {
            const auto tick = bar * 3840 + c.offset;
            const auto* added = event_starting_at(events, tick);
            ASSERT_NE(added, nullptr) << c.take << " bar " << bar;
            EXPECT_EQ(added->pitch, pitch) << c.take;
            EXPECT_EQ(added->role, c.role) << c.take;
            EXPECT_EQ(added->chord_id, song.chords[bar].id) << c.take;
            EXPECT_EQ(added->duration_ticks, 360u) << c.take;  // 3/4 of the 480 to the next beat
            // The model has velocity 100, and an inserted note gets 0.84 of its model's.
            EXPECT_EQ(added->velocity, 84) << c.take;
            // The beat before it now ends where the added note begins.
            const auto* before_it = event_starting_at(events, tick - 480);
            ASSERT_NE(before_it, nullptr);
            EXPECT_EQ(before_it->duration_ticks, 480u) << c.take;
        }
    }
}

// The pass looks 960 / 16 = 60 ticks either side of 1440, so 1450 falls in 1380..1500 and is
// rewritten where it stands. Start, length and velocity stay those of the old note; pitch and role
// are new.
TEST(VaryBassLine, TakesOverAnOffBeatNoteNearTheTick) {
    const auto song = bar_chord_song({"C"});
    auto events = quarter_roots(song);
    BassEvent off_beat = events[1];
    off_beat.start_tick = 1450;  // ten ticks after 1.5 quarters, inside a sixteenth of a quarter
    off_beat.duration_ticks = 200;
    off_beat.velocity = 70;
    off_beat.pitch = 48;
    // Goes between the beats at 960 and 1920. The passes find positions by bisection on the start
    // tick, so a line out of start order would give wrong positions.
    events.insert(events.begin() + 2, off_beat);
    const auto count = events.size();
    vary_bass_line(song, straight_settings(1), take_options(1).base_seed, take_options(1).bass_pattern_level, events);
    ASSERT_EQ(events.size(), count);
    const auto* replaced = event_starting_at(events, 1450);
    ASSERT_NE(replaced, nullptr);
    // 31 shows which note served as the model. It is the 36 at 960, the last one at or before
    // 1440; modelled on the 48 it replaces, the fifth would have come out as 43.
    EXPECT_EQ(replaced->pitch, 31);
    EXPECT_EQ(replaced->role, BassNoteRole::Fifth);
    EXPECT_EQ(replaced->duration_ticks, 200u);
    EXPECT_EQ(replaced->velocity, 70);
}

// The pass draws no random numbers: the take only selects one of two fixed choices or none. Takes
// 1 and 4 share the remainder 1 and must agree exactly, while 0 leaves the line untouched and 2
// writes thirds at another offset.
TEST(VaryBassLine, IsDeterministicPerTakeAndDiffersBetweenTakes) {
    const auto song = bar_chord_song({"C", "Am", "F", "G7"});
    auto line_for = [&](std::uint32_t take) {
        auto events = quarter_roots(song);
        vary_bass_line(song, straight_settings(5), take_options(take).base_seed, take_options(take).bass_pattern_level,
                       events);
        return events;
    };
    EXPECT_EQ(line_for(1), line_for(1));
    EXPECT_EQ(line_for(1), line_for(4));
    EXPECT_NE(line_for(1), line_for(2));
    EXPECT_NE(line_for(0), line_for(1));
}

TEST(VaryBassLine, SwingsTheOffsetWithTheGroove) {
    const auto song = bar_chord_song({"C"});
    auto settings = straight_settings(1);
    // The full triplet feel moves the half-beat to two thirds of its beat: 1440 is 960 + 480 and
    // becomes 960 + 640 = 1600. The swing is applied to the offset in the bar before the bar's
    // start is added.
    settings.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 1.0f};
    auto events = quarter_roots(song);
    vary_bass_line(song, settings, take_options(1).base_seed, take_options(1).bass_pattern_level, events);
    EXPECT_EQ(event_starting_at(events, 1440), nullptr);
    const auto* swung = event_starting_at(events, 1600);  // the off-beat eighth at two thirds
    ASSERT_NE(swung, nullptr);
    EXPECT_EQ(swung->role, BassNoteRole::Fifth);
}

struct Added {
    std::uint64_t start;
    std::uint8_t pitch;
    BassNoteRole role;
};

// With a quarter of 960, style 1 and metal fall at 7/4 and 15/4 quarters, 1680 and 3600; funk at
// 15/8 and 31/8, 1800 and 3720. The approach into F at 41 is 40 rather than 42, as 40 is nearer
// the 36 before it.
TEST(EmbellishBassLine, AddsTwoNotesPerBarAtTheStylesOffsets) {
    struct Case {
        const char* name;
        std::uint8_t style;
        std::vector<Added> added;
    };
    // Bar 1 (F) has no bar after it, so its second note cannot lead anywhere.
    // clang-format off
    const Case cases[] = {
        {"others lead into the next root", 1,
         {{1680, 36, BassNoteRole::Root}, {3600, 40, BassNoteRole::Approach},
          {5520, 41, BassNoteRole::Root}, {7440, 41, BassNoteRole::Root}}},
        {"country", 6,
         {{1440, 36, BassNoteRole::Root}, {3360, 40, BassNoteRole::Approach},
          {5280, 41, BassNoteRole::Root}, {7200, 41, BassNoteRole::Root}}},
        {"walking styles never lead", 3,
         {{480, 36, BassNoteRole::Root}, {2400, 36, BassNoteRole::Root},
          {4320, 41, BassNoteRole::Root}, {6240, 41, BassNoteRole::Root}}},
        {"metal plays the fifth first", 4,
         {{1680, 31, BassNoteRole::Fifth}, {3600, 40, BassNoteRole::Approach},
          {5520, 36, BassNoteRole::Fifth}, {7440, 41, BassNoteRole::Root}}},
        {"funk", 2,
         {{1800, 36, BassNoteRole::Root}, {3720, 40, BassNoteRole::Approach},
          {5640, 41, BassNoteRole::Root}, {7560, 41, BassNoteRole::Root}}},
    };
    // clang-format on
    const auto song = bar_chord_song({"C", "F"});
    for (const auto& c : cases) {
        auto events = quarter_roots(song);
        const auto before = events.size();
        embellish_bass_line(song, straight_settings(c.style), take_options(0, 2).bass_pattern_level,
                            take_options(0, 2).intensity, events);
        // The count grows by all four notes because none of these offsets lies within a tick of a
        // beat, so metal has nothing to replace and the other styles nothing to yield to.
        ASSERT_EQ(events.size(), before + c.added.size()) << c.name;
        for (const auto& expected : c.added) {
            const auto* added = event_starting_at(events, expected.start);
            ASSERT_NE(added, nullptr) << c.name << " at " << expected.start;
            EXPECT_EQ(added->pitch, expected.pitch) << c.name << " at " << expected.start;
            EXPECT_EQ(added->role, expected.role) << c.name << " at " << expected.start;
            EXPECT_EQ(added->velocity, 84) << c.name;
        }
    }
}

TEST(EmbellishBassLine, ShortensByTouchAndCutsTheNoteBefore) {
    const auto song = bar_chord_song({"C", "F"});
    auto events = quarter_roots(song);
    embellish_bass_line(song, straight_settings(1), take_options(0, 2).bass_pattern_level, take_options(0, 2).intensity,
                        events);
    // 1680 up to the next beat at 1920: 4 x 240 / 5 = 192, times 1 - 0.16 x (1 - 0.82).
    const auto* added = event_starting_at(events, 1680);
    ASSERT_NE(added, nullptr);
    // The product is 186.47 and rounds to 186. Without the tightening the length would be the
    // plain 192, so this value also proves that the style's touch was applied.
    EXPECT_EQ(added->duration_ticks, 186u);
    const auto* before = event_starting_at(events, 960);
    ASSERT_NE(before, nullptr);
    EXPECT_EQ(before->duration_ticks, 720u);
}

// A note within one tick either side of the offset counts as already there, and 1679 is inside
// 1679..1681. Metal erases it and writes its own at 1680; the other styles give up that offset and
// leave the line as it is there.
TEST(EmbellishBassLine, MetalReplacesANoteOnTheOffsetOthersKeepIt) {
    const auto song = bar_chord_song({"C", "F"});
    auto line = quarter_roots(song);
    BassEvent on_offset = line[1];
    on_offset.start_tick = 1679;
    on_offset.duration_ticks = 100;
    line.insert(line.begin() + 2, on_offset);

    auto metal = line;
    embellish_bass_line(song, straight_settings(4), take_options(0, 2).bass_pattern_level, take_options(0, 2).intensity,
                        metal);
    EXPECT_EQ(event_starting_at(metal, 1679), nullptr);
    ASSERT_NE(event_starting_at(metal, 1680), nullptr);
    // The erased note was also the model: it is the last one at or before 1680. The pass copies it
    // before erasing, then moves the copy to the fifth.
    EXPECT_EQ(event_starting_at(metal, 1680)->role, BassNoteRole::Fifth);

    auto rock = line;
    embellish_bass_line(song, straight_settings(1), take_options(0, 2).bass_pattern_level, take_options(0, 2).intensity,
                        rock);
    EXPECT_NE(event_starting_at(rock, 1679), nullptr);
    EXPECT_EQ(event_starting_at(rock, 1680), nullptr);
}

// The pass keeps a table of each chord's first root and enters the roots it adds itself, so the
// result at 3720 depends on 1800 having been handled earlier. Without that entry the later note
// would keep the 40 of its model at 2400.
TEST(EmbellishBassLine, FunkRepeatsTheChordsFirstRootEvenOneItAdded) {
    // No roots in the C bar: the note at 1800 becomes one on the fifth it is modelled on, and the
    // one at 3720 repeats it rather than taking the third it is modelled on.
    const auto song = bar_chord_song({"C", "F"});
    auto events = quarter_roots(song);
    // Leaves the C bar with its opening note alone, which is the only possible model for 1800; the
    // third put in at 2400 becomes the model for 3720.
    std::erase_if(events, [](const BassEvent& e) { return e.start_tick < 3840 && e.start_tick != 0; });
    events[0].pitch = 43;
    events[0].role = BassNoteRole::Fifth;
    BassEvent third = events[0];
    third.start_tick = 2400;
    third.pitch = 40;
    third.role = BassNoteRole::Third;
    events.insert(events.begin() + 1, third);
    for (auto& event : events) {
        if (event.start_tick >= 3840) event.role = BassNoteRole::Fifth;  // no approach into bar 2
    }
    embellish_bass_line(song, straight_settings(2), take_options(0, 2).bass_pattern_level, take_options(0, 2).intensity,
                        events);
    for (const std::uint64_t tick : {1800, 3720}) {
        const auto* added = event_starting_at(events, tick);
        ASSERT_NE(added, nullptr) << tick;
        EXPECT_EQ(added->pitch, 43) << tick;
        EXPECT_EQ(added->role, BassNoteRole::Root) << tick;
    }
}

// Funk copies its model and then overrides pitch, role and articulation. The picked 48 at 960 is
// there so that a plain copy would differ in both pitch and articulation from what is expected.
TEST(EmbellishBassLine, FunkTakesThePitchOfTheChordsFirstRoot) {
    // Roots C2, C3, C2, G2 through the C bar: the note at 1800, modelled on the picked C3 at 960,
    // takes the first root's C2 and is fingered.
    const auto song = bar_chord_song({"C", "F"});
    auto events = quarter_roots(song);
    events[1].pitch = 48;
    events[1].articulation = BassArticulation::Pick;
    events[3].pitch = 43;
    embellish_bass_line(song, straight_settings(2), take_options(0, 2).bass_pattern_level, take_options(0, 2).intensity,
                        events);
    const auto* added = event_starting_at(events, 1800);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->pitch, 36);
    EXPECT_EQ(added->role, BassNoteRole::Root);
    EXPECT_EQ(added->articulation, BassArticulation::Finger);
}

// Two separate early exits: any level but full, and fewer than 8 ticks to a quarter, where offsets
// in eighths of a quarter can no longer be told apart.
TEST(EmbellishBassLine, NeedsTheFullLevelAndAFineEnoughResolution) {
    const auto song = bar_chord_song({"C", "F"});
    const auto before = quarter_roots(song);
    auto medium = before;
    embellish_bass_line(song, straight_settings(1), take_options(0, 1).bass_pattern_level, take_options(0, 1).intensity,
                        medium);
    EXPECT_EQ(medium, before);

    auto coarse = bar_chord_song({"C", "F"}, 16);
    // At 4 ticks a quarter, style 1's first offset would be 7 x 4 / 4 = 7, still inside the bar,
    // so it is the resolution check and not the bar's length that leaves the line alone.
    coarse.ticks_per_quarter = 4;
    std::vector<BassEvent> events = {before[0]};
    events[0].start_tick = 0;
    events[0].duration_ticks = 4;
    const auto coarse_before = events;
    embellish_bass_line(coarse, straight_settings(1), take_options(0, 2).bass_pattern_level,
                        take_options(0, 2).intensity, events);
    EXPECT_EQ(events, coarse_before);
}

// Known answers worked by hand: one bar of quarter notes at the reference pitch under the chord,
// and the note the take adds (1.5 quarters in for takes 1 and 4, 2.5 for takes 2 and 5), if any.
TEST(VaryBassLine, AddsTheChordToneNearestTheReference) {
    struct Case {
        const char* chord;
        std::uint32_t take;
        std::uint8_t reference;
        std::optional<std::uint8_t> expected;  // none: the line stays as it was
        const char* why;
    };
    // Both choices count tones from the chord's root: the fifth is the tone at index 2, the third
    // the one at index 1. C5 has two tones, so take 1 finds no index 2, and take 2 is refused as
    // well because the number of tones must exceed the choice's own number, 2.
    const Case cases[] = {
        {"C", 1, 36, 31, "G1 lies 5 below, G2 7 above"},
        {"Am", 1, 33, 28, "E1 5 below, E2 7 above"},
        {"G7", 4, 43, 38, "D2 5 below; take 4 chooses as take 1"},
        {"Bb", 1, 34, 29, "Bb's fifth wraps round the octave to F"},
        {"Bdim", 1, 35, 29, "F1 and F2 both 6 away: the lower"},
        {"C/E", 1, 40, 43, "the fifth above the root C, not above the bass E"},
        {"Csus4", 1, 36, 31, "G1"},
        {"C5", 1, 36, std::nullopt, "a power chord has no third tone"},
        {"D", 1, 125, std::nullopt, "A8 lies 8 below, A9 above MIDI"},
        {"C", 2, 36, 40, "E2 4 above, E1 8 below"},
        {"Am", 5, 33, 36, "C2 3 above; take 5 chooses as take 2"},
        {"F#m", 2, 42, 45, "A2 3 above"},
        {"Eb", 2, 39, 43, "G2 4 above"},
        {"B", 2, 47, 51, "B's third wraps round the octave to D#3"},
        {"Csus4", 2, 36, 41, "the fourth stands where the third would"},
        {"C5", 2, 36, std::nullopt, "the second choice needs more than two tones"},
        {"C", 3, 36, std::nullopt, "take 3 keeps the line"},
    };
    for (const auto& c : cases) {
        const auto song = bar_chord_song({c.chord});
        const auto before = quarter_line(song, {c.reference});
        auto events = before;
        const auto options = take_options(c.take);
        vary_bass_line(song, straight_settings(1), options.base_seed, options.bass_pattern_level, events);
        if (!c.expected) {
            EXPECT_EQ(events, before) << c.chord << " take " << c.take << ": " << c.why;
            continue;
        }
        // The role follows from the take and not from the interval, so the fourth that Csus4
        // receives on take 2 is still labelled a third.
        const bool fifth = c.take % 3 == 1;
        const auto* added = event_starting_at(events, fifth ? 1440 : 2400);
        ASSERT_NE(added, nullptr) << c.chord << " take " << c.take;
        EXPECT_EQ(added->pitch, *c.expected) << c.chord << " take " << c.take << ": " << c.why;
        EXPECT_EQ(added->role, fifth ? BassNoteRole::Fifth : BassNoteRole::Third) << c.chord;
    }
}

// The search for a model runs backwards from the tick and passes over the notes at 1300, 1250 and
// 1200 in turn, each for a different reason, before it settles on 960. Neighbours in time are
// treated differently: any note, whatever its chord or kind, can be shortened or can limit the new
// one's length.
TEST(VaryBassLine, ModelsTheNoteOnTheLastPitchedNoteOfItsChord) {
    // Between the model at 960 and the tick at 1440 lie a ghost, an unpitched note and a note of
    // another chord; a ghost right after the tick is neither replaced nor overlapped.
    const auto song = bar_chord_song({"C"});
    auto note = [&](std::uint64_t start, std::uint8_t pitch, BassNoteRole role) {
        BassEvent event;
        event.chord_id = song.chords[0].id;
        event.section_id = "section-a";
        event.start_tick = start;
        event.duration_ticks = 400;
        event.pitch = pitch;
        event.role = role;
        return event;
    };
    std::vector<BassEvent> events = {note(0, 36, BassNoteRole::Root),         note(960, 40, BassNoteRole::Third),
                                     note(1200, 50, BassNoteRole::GhostNote), note(1250, 52, BassNoteRole::Root),
                                     note(1300, 55, BassNoteRole::Root),      note(1450, 30, BassNoteRole::GhostNote)};
    events[1].articulation = BassArticulation::Pick;
    events[1].velocity = 90;
    events[3].kind = bass_kind_unpitched;
    events[4].chord_id = "elsewhere";
    const auto options = take_options(1);
    vary_bass_line(song, straight_settings(1), options.base_seed, options.bass_pattern_level, events);

    ASSERT_EQ(events.size(), 7u);
    const auto* added = event_starting_at(events, 1440);
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->pitch, 43);  // G2, 3 above the E2 it is modelled on
    EXPECT_EQ(added->role, BassNoteRole::Fifth);
    EXPECT_EQ(added->chord_id, song.chords[0].id);
    EXPECT_EQ(added->articulation, BassArticulation::Pick);
    EXPECT_EQ(added->velocity, 76);        // 90 x 0.84 = 75.6
    EXPECT_EQ(added->duration_ticks, 7u);  // 3/4 of the 10 ticks to the ghost
    // The note at 1300 belongs to another chord yet is still cut, from 400 to 1440 - 1300 = 140:
    // the cut takes the last note starting before the tick without looking at its label.
    EXPECT_EQ(event_starting_at(events, 1300)->duration_ticks, 140u);
    EXPECT_EQ(event_starting_at(events, 1450)->role, BassNoteRole::GhostNote);
}

// Known answers worked by hand: a bar of quarter notes at the reference pitch, then a bar that opens
// on the given note; the note the pass writes at the tick, where the second offset leads into a
// root of the next bar by the semitone nearer the reference.
TEST(EmbellishBassLine, LeadsIntoTheNextRootByTheNearerSemitone) {
    // The defaults describe a pitched root, the only kind of note the second offset leads into;
    // the two rows that set a role or kind each break one half of that condition.
    struct Next {
        const char* chord;
        std::uint8_t pitch;
        BassNoteRole role = BassNoteRole::Root;
        std::uint8_t kind = bass_kind_pitched;
    };
    struct Case {
        const char* why;
        std::uint8_t style;
        const char* chord;
        std::uint8_t reference;
        Next next;
        std::uint64_t tick;
        std::uint8_t pitch;
        BassNoteRole role;
    };
    constexpr auto root = BassNoteRole::Root;
    constexpr auto approach = BassNoteRole::Approach;
    const Case cases[] = {
        {"E2 is 4 from C2, F#2 6", 1, "C", 36, {"F", 41}, 3600, 40, approach},
        {"C#2 is 4 from F2, B1 6", 1, "F", 41, {"C", 36}, 3600, 37, approach},
        {"both neighbours 1 away: the lower", 1, "C", 36, {"C", 36}, 3600, 35, approach},
        {"nothing below note 0", 1, "F", 5, {"C", 0}, 3600, 1, approach},
        {"nothing above note 127", 1, "G", 120, {"G", 127}, 3600, 126, approach},
        {"a fifth is no target", 1, "C", 36, {"F", 41, BassNoteRole::Fifth}, 3600, 36, root},
        {"an unpitched root is no target", 1, "C", 36, {"F", 41, root, bass_kind_unpitched}, 3600, 36, root},
        {"the first offset copies its model", 1, "C", 36, {"F", 41}, 1680, 36, root},
        {"funk leads in", 2, "C", 36, {"F", 41}, 3720, 40, approach},
        {"walking never leads", 3, "C", 36, {"F", 41}, 2400, 36, root},
        {"nor does style 7", 7, "C", 36, {"F", 41}, 2400, 36, root},
        {"metal leads in", 4, "C", 36, {"F", 41}, 3600, 40, approach},
        {"metal's first offset: G1 5 below", 4, "C", 36, {"F", 41}, 1680, 31, BassNoteRole::Fifth},
        {"metal's first offset: Bb's fifth F1", 4, "Bb", 34, {"F", 41}, 1680, 29, BassNoteRole::Fifth},
        {"metal's first offset needs three tones", 4, "C5", 36, {"F", 41}, 1680, 36, root},
        {"style 5 leads in", 5, "C", 36, {"F", 41}, 3600, 40, approach},
        {"country leads in", 6, "C", 36, {"F", 41}, 3360, 40, approach},
    };
    for (const auto& c : cases) {
        const auto song = bar_chord_song({c.chord, c.next.chord});
        auto events = quarter_line(song, {c.reference, c.next.pitch});
        // Index 4 is the note on the second bar's first beat, after four quarters of the first
        // bar. The pass reads its target from the first note at or after the bar line, so altering
        // this one note decides whether there is an approach.
        events[4].role = c.next.role;
        events[4].kind = c.next.kind;
        const auto options = take_options(0, 2);
        embellish_bass_line(song, straight_settings(c.style), options.bass_pattern_level, options.intensity, events);
        const auto* written = event_starting_at(events, c.tick);
        ASSERT_NE(written, nullptr) << c.why;
        EXPECT_EQ(written->pitch, c.pitch) << c.why;
        EXPECT_EQ(written->role, c.role) << c.why;
    }
}

// A busy, untidy line in bass-event order: notes on beats, sixteenths and odd ticks, some sharing a
// start, ghosts, unpitched notes, roots and approaches, and notes stamped with another chord's id.
std::vector<BassEvent> seeded_line(const sequencer::Song& song, std::uint64_t seed) {
    std::mt19937_64 draw(seed);
    // A plain remainder is used instead of a standard distribution: the engine's sequence is fixed
    // by the standard but a distribution's results are not, so a seed gives the same line with
    // every library. The argument must not be 0.
    const auto below = [&](std::uint64_t n) { return draw() % n; };
    constexpr std::uint64_t bar = 3840;
    // Root and Approach are listed twice and so come up in 2 of 8 draws each. More roots give the
    // embellishment more notes to lead into.
    constexpr std::array roles = {BassNoteRole::Root,        BassNoteRole::Fifth,    BassNoteRole::Third,
                                  BassNoteRole::PassingTone, BassNoteRole::Approach, BassNoteRole::GhostNote,
                                  BassNoteRole::Root,        BassNoteRole::Approach};
    std::vector<BassEvent> line;
    for (std::uint64_t bar_start = 0; bar_start < song.length_ticks; bar_start += bar) {
        // From 0 to 8 notes a bar, so some bars are empty and the passes must look further back
        // for a model or further on for the next note.
        const std::uint64_t count = below(9);
        for (std::uint64_t j = 0; j < count; ++j) {
            std::uint64_t tick = bar_start;
            switch (below(5)) {
                case 0:
                    tick += below(4) * 960;
                    break;
                case 1:
                    tick += below(16) * 240;
                    break;
                case 2:
                    tick += below(bar);
                    break;
                case 3:
                    // A sixteenth plus 1 to 60 ticks reaches exactly as far as the variation's
                    // takeover window: from 1440 it gives 1441..1500. These notes make takeovers
                    // common enough to be tested.
                    tick += below(16) * 240 + 1 + below(60);
                    break;  // near an offset, off the grid
                default:
                    // Repeats the start of the note drawn last, which makes chords of equal start
                    // where order depends on pitch. That note may belong to an earlier bar, one
                    // reason the line has to be sorted at the end.
                    tick = line.empty() ? bar_start : line.back().start_tick;
            }
            tick = std::min(tick, song.length_ticks - 1);
            const sequencer::ChordEvent* chord = covering_chord(song, tick);
            BassEvent event;
            // Seven in eight notes under a chord carry its id. Half of the rest get a foreign id
            // and the others none, and neither sort can serve as a model.
            if (chord != nullptr && below(8) != 0) event.chord_id = chord->id;
            else if (below(2) == 0) event.chord_id = "elsewhere";
            event.section_id = "section-a";
            event.start_tick = tick;
            // Up to two quarters long, so many notes ring past the next start and the passes have
            // something to shorten.
            event.duration_ticks = 1 + below(2 * 960);
            event.pitch = static_cast<std::uint8_t>(28 + below(30));
            event.role = roles[below(roles.size())];
            if (below(10) == 0) event.kind = bass_kind_unpitched;
            event.velocity = static_cast<std::uint8_t>(1 + below(127));
            line.push_back(event);
        }
    }
    sort_bass_events(line);
    return line;
}

// A chord counts from its start up to but not including its end. Any chord with the id will do,
// because several may sound at one tick.
bool sounds_at(const sequencer::Song& song, const std::optional<std::string>& chord_id, std::uint64_t tick) {
    return std::ranges::any_of(song.chords, [&](const sequencer::ChordEvent& chord) {
        return chord.id == chord_id && chord.start_tick <= tick && tick < chord_end(chord);
    });
}

struct PassTally {
    std::size_t replaced = 0;
    std::size_t added = 0;
};

// What a pass keeps whatever it writes: the line in bass-event order; every note it was given,
// unchanged but perhaps shortened, or replaced by one starting within `shift` ticks of it; at most
// `per_bar` new notes a bar, each labelled with a chord sounding where it starts, ending before
// the next note starts, with the note before it ending by its start.
PassTally expect_line_kept(const sequencer::Song& song, const std::vector<BassEvent>& before,
                           const std::vector<BassEvent>& after, std::uint64_t shift, std::size_t per_bar,
                           const std::string& context) {
    // The sort is stable, so a line already in order comes back identical and a difference can
    // only mean a misplaced note. Notes of equal start and pitch may stand in either order.
    auto sorted = after;
    sort_bass_events(sorted);
    EXPECT_EQ(after, sorted) << context << ": out of bass-event order";
    // Each output note can account for one input note only. Without this, two equal input notes
    // could both be matched to a single survivor and a lost one would go unnoticed.
    std::vector<bool> used(after.size(), false);
    std::vector<const BassEvent*> replaced_inputs;
    for (const BassEvent& given : before) {
        bool kept = false;
        for (std::size_t i = 0; i < after.size() && !kept; ++i) {
            // A pass may shorten a note but never lengthen it, so a longer one cannot be the same
            // note. The length is then put back on a copy, and every other field has to match.
            if (used[i] || after[i].duration_ticks > given.duration_ticks) continue;
            BassEvent unshortened = after[i];
            unshortened.duration_ticks = given.duration_ticks;
            kept = unshortened == given;
            used[i] = kept;
        }
        if (!kept) replaced_inputs.push_back(&given);
    }
    PassTally tally;
    // Replacements are claimed before additions are counted; otherwise the note that took over an
    // old one would be tallied as added and the old one reported as lost.
    for (const BassEvent* given : replaced_inputs) {
        const auto low = base::saturating_sub(given->start_tick, shift);
        std::size_t i = 0;
        while (i < after.size() &&
               (used[i] || after[i].start_tick < low || after[i].start_tick > given->start_tick + shift)) {
            ++i;
        }
        if (i == after.size()) {
            ADD_FAILURE() << context << ": the note at " << given->start_tick << " is lost";
            continue;
        }
        used[i] = true;
        ++tally.replaced;
        EXPECT_TRUE(sounds_at(song, after[i].chord_id, after[i].start_tick)) << context;
    }
    for (std::size_t i = 0; i < after.size(); ++i) {
        if (used[i]) continue;
        ++tally.added;
        const BassEvent& added = after[i];
        const auto at = added.start_tick;
        EXPECT_TRUE(is_pitched(added)) << context << " at " << at;
        EXPECT_TRUE(sounds_at(song, added.chord_id, at)) << context << " at " << at;
        // Strictly later, so notes sharing the new one's start are not taken as its neighbour; at
        // the same tick an overlap cannot be avoided.
        const auto next = std::ranges::find_if(after, [&](const BassEvent& e) { return e.start_tick > at; });
        if (next != after.end()) {
            EXPECT_LE(at + added.duration_ticks, next->start_tick) << context << " at " << at;
        }
        // The last earlier note in line order is the one the passes cut. Notes before that may
        // ring on across the new one, so they are not checked.
        const auto previous =
            std::ranges::find_if(after | std::views::reverse, [&](const BassEvent& e) { return e.start_tick < at; });
        if (previous != after.rend()) {
            EXPECT_LE(previous->start_tick + previous->duration_ticks, at) << context << " at " << at;
        }
    }
    const auto bar = std::uint64_t{3840};
    // A part bar at the end counts as a whole one: 8 bars at two notes each allow 16. Replacements
    // are outside this limit.
    EXPECT_LE(tally.added, per_bar * ((song.length_ticks + bar - 1) / bar)) << context;
    return tally;
}

// Runs both passes over two songs, six styles, straight and swung, with 40 seeds each. In the
// tangled song no chord reaches the last bar, from 26880 on, so both passes must leave that bar
// without new notes.
TEST(BassVariationPasses, KeepEveryNoteAndTheOrderOnSeededLines) {
    struct Case {
        const char* name;
        sequencer::Song song;
    };
    using test_songs::chord_song;
    // Chords that overlap, leave gaps and come out of start order; the first in list order holds a
    // tick. Two sections overlap as well.
    sequencer::Song tangled = chord_song(8 * 3840, {{"C", 3 * 3840, 3840},
                                                    {"D7", 960, 5 * 3840},
                                                    {"Am7", 0, 3840},
                                                    {"F", 5 * 3840, 2 * 3840},
                                                    {"G7", 2 * 3840, 3840}});
    tangled.sections.push_back({"section-b", "B", 2 * 3840, 7 * 3840, 1.0f, 6});
    tangled.sections.front().end_tick = 4 * 3840;
    const Case cases[] = {
        {"a bar per chord", bar_chord_song({"C", "Am7", "F", "G7", "Dm7", "E7", "A7", "Bdim"})},
        {"overlapping chords out of order", tangled},
    };
    std::optional<rhythm::GrooveFeel> swing = rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 1.8f};
    PassTally varied;
    PassTally embellished;
    for (const Case& c : cases) {
        for (const std::uint8_t style : {1, 2, 3, 4, 6, 7}) {
            for (const auto& feel : {std::optional<rhythm::GrooveFeel>{}, swing}) {
                EngineSettings settings = straight_settings(style);
                settings.grooveFeel = feel;
                for (std::uint64_t seed = 1; seed <= 40; ++seed) {
                    const auto context =
                        fmt::format("{} style {} seed {}{}", c.name, style, seed, feel ? " swung" : "");
                    // The line depends on seed and style but not on the feel, so the straight and
                    // swung runs start from the same notes and differ only in the offsets.
                    const auto line = seeded_line(c.song, seed * 7919 + style);
                    // The full level lets both passes act. Seeds divisible by 3 give take 0, where
                    // the variation changes nothing and the embellishment works on the raw line.
                    const auto options = take_options(static_cast<std::uint32_t>(seed % 3), 2);
                    auto after_variation = line;
                    vary_bass_line(c.song, settings, options.base_seed, options.bass_pattern_level, after_variation);
                    // The variation rewrites a note without moving its start, hence a shift of 0,
                    // and adds at most one a bar. The embellishment's limits are 1 and 2: metal
                    // puts its note on the offset in place of one a tick away.
                    const auto v = expect_line_kept(c.song, line, after_variation, 0, 1, context + " varied");
                    auto after_embellishment = after_variation;
                    embellish_bass_line(c.song, settings, options.bass_pattern_level, options.intensity,
                                        after_embellishment);
                    const auto e =
                        expect_line_kept(c.song, after_variation, after_embellishment, 1, 2, context + " embellished");
                    varied.replaced += v.replaced;
                    varied.added += v.added;
                    embellished.replaced += e.replaced;
                    embellished.added += e.added;
                }
            }
        }
    }
    // The lines leave room for both passes to add and to replace notes.
    EXPECT_GT(varied.added, 0u);
    // The checks above would also pass if the passes did nothing at all; the totals rule that out.
    // The embellishment's replacements come from metal alone, so dropping style 4 from the list
    // would make the last of these fail.
    EXPECT_GT(varied.replaced, 0u);
    EXPECT_GT(embellished.added, 0u);
    EXPECT_GT(embellished.replaced, 0u);
}

}  // namespace
}  // namespace tarvel::arranger
