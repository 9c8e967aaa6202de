/*
 * Checks the pitch search and the two passes that add bass notes, using lines small enough to work
 * out by hand. Most tests build a line of quarter-note roots at 960 ticks per quarter, run one
 * pass over it and look up the result by start tick. The seed offset selects the variation and the
 * pattern level decides which pass acts, so each test sets both through take_options.
 */
#include "arranger-core/accompaniment/generate/engine/bass_variation.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "arranger-core/accompaniment/generate/engine/engine_test_songs.hpp"

namespace tarvel::arranger {
namespace {

using engine_testing::bar_chord_song;

// Near 36, class 7 has two candidates inside the window, 31 at distance five and 43 at seven.
// Class 12 matches no pitch, since a remainder of 12 cannot occur.
TEST(NearestPitchOfClass, FindsTheNearestWithinAFifth) {
    struct Case {
        int reference;
        std::uint8_t pitch_class;
        std::optional<std::uint8_t> expected;
    };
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

// Quarter-note roots: C2 (36) through the C bar, F2 (41) through the F bar.
std::vector<BassEvent> quarter_roots(const sequencer::Song& song) {
    // Fixed to bars of 3840 ticks with one chord each. Every bar after the first gets pitch 41
    // whatever its chord is, which is enough for tests that only compare lines.
    std::vector<BassEvent> events;
    for (std::uint64_t tick = 0; tick < song.length_ticks; tick += 960) {
        const auto bar = tick / 3840;
        BassEvent event;
        event.chord_id = song.chords[bar].id;
        event.section_id = "section-a";
        event.start_tick = tick;
        // Long enough to still sound at the offsets used in these tests, so an added note has to
        // cut it; 1800, for example, is 840 ticks after the beat at 960.
        event.duration_ticks = 900;
        event.pitch = bar == 0 ? 36 : 41;
        event.velocity = 100;
        events.push_back(event);
    }
    return events;
}

// With the default level of 1 the variation pass acts and the embellishment pass does not; the
// embellishment tests pass 2.
GenerationOptions take_options(std::uint32_t take, std::uint8_t pattern_level = 1) {
    auto options = default_generation_options();
    options.base_seed = generation_base_seed + take;
    options.bass_pattern_level = pattern_level;
    return options;
}

// Sets no groove feel, so offsets are expected exactly where the tables put them.
EngineSettings straight_settings(std::uint8_t style) {
    EngineSettings settings;
    settings.styleCodeA = style;
    return settings;
}

// The first event at the tick, or null. The pointer goes into the vector and is good only until
// the vector changes.
const BassEvent* event_starting_at(const std::vector<BassEvent>& events, std::uint64_t tick) {
    const auto found = std::find_if(events.begin(), events.end(),
                                    [&](const BassEvent& e) { return e.start_tick == tick; });
    return found == events.end() ? nullptr : &*found;
}

// Takes three apart give the same result, as the rows for 1 and 4 or 2 and 5 show. The pitches are
// the nearest ones to each bar's root: over F2 (41) the fifth C is 36, five below, rather than 48,
// seven above.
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
        vary_bass_line(song, straight_settings(1), take_options(c.take, c.pattern_level), events);
        if (c.offset == 0) {
            EXPECT_EQ(events, before) << c.take;
            continue;
        }
        // One added note for each of the two bars.
        ASSERT_EQ(events.size(), before.size() + 2) << c.take;
        EXPECT_TRUE(std::is_sorted(events.begin(), events.end(), [](const auto& a, const auto& b) {
            return a.start_tick < b.start_tick;
        }));
        for (const auto& [bar, pitch] : {std::pair{0ull, c.c_pitch}, std::pair{1ull, c.f_pitch}}) {
            // Take 1 lands on 1440 in the C bar and on 3840 + 1440 = 5280 in the F bar.
            const auto tick = bar * 3840 + c.offset;
            const auto* added = event_starting_at(events, tick);
            ASSERT_NE(added, nullptr) << c.take << " bar " << bar;
            EXPECT_EQ(added->pitch, pitch) << c.take;
            EXPECT_EQ(added->role, c.role) << c.take;
            EXPECT_EQ(added->chord_id, song.chords[bar].id) << c.take;
            EXPECT_EQ(added->duration_ticks, 360u) << c.take;  // 3/4 of the 480 to the next beat
            EXPECT_EQ(added->velocity, 84) << c.take;
            // The beat before it now ends where the added note begins.
            const auto* before_it = event_starting_at(events, tick - 480);
            ASSERT_NE(before_it, nullptr);
            EXPECT_EQ(before_it->duration_ticks, 480u) << c.take;
        }
    }
}

// The note at 1450 is off the beat and within 60 ticks of 1440, so it is retuned in place and the
// event count stays the same.
TEST(VaryBassLine, TakesOverAnOffBeatNoteNearTheTick) {
    const auto song = bar_chord_song({"C"});
    auto events = quarter_roots(song);
    BassEvent off_beat = events[1];
    off_beat.start_tick = 1450;  // ten ticks after 1.5 quarters, inside a sixteenth of a quarter
    off_beat.duration_ticks = 200;
    off_beat.velocity = 70;
    off_beat.pitch = 48;
    // Position 2 lies between the beats at 960 and 1920 and keeps the list sorted, as the pass
    // requires.
    events.insert(events.begin() + 2, off_beat);
    const auto count = events.size();
    vary_bass_line(song, straight_settings(1), take_options(1), events);
    ASSERT_EQ(events.size(), count);
    const auto* replaced = event_starting_at(events, 1450);
    ASSERT_NE(replaced, nullptr);
    // The reference is the C2 at 960, because the note at 1450 starts after the tick. Measured
    // from its own pitch of 48, the nearest G would have been 43.
    EXPECT_EQ(replaced->pitch, 31);
    EXPECT_EQ(replaced->role, BassNoteRole::Fifth);
    EXPECT_EQ(replaced->duration_ticks, 200u);
    EXPECT_EQ(replaced->velocity, 70);
}

// Takes 1 and 4 leave the same remainder by three and must agree, 1 and 2 must differ, and take 0
// leaves the line unvaried.
TEST(VaryBassLine, IsDeterministicPerTakeAndDiffersBetweenTakes) {
    const auto song = bar_chord_song({"C", "Am", "F", "G7"});
    auto line_for = [&](std::uint32_t take) {
        auto events = quarter_roots(song);
        vary_bass_line(song, straight_settings(5), take_options(take), events);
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
    // At full strength the triplet feel moves the middle of a beat to two thirds of it: 1440
    // becomes 960 + 640 = 1600.
    settings.grooveFeel = rhythm::GrooveFeel{rhythm::GrooveKind::Triplet, 1.0f};
    auto events = quarter_roots(song);
    vary_bass_line(song, settings, take_options(1), events);
    EXPECT_EQ(event_starting_at(events, 1440), nullptr);
    const auto* swung = event_starting_at(events, 1600);  // the off-beat eighth at two thirds
    ASSERT_NE(swung, nullptr);
    EXPECT_EQ(swung->role, BassNoteRole::Fifth);
}

// One expected note: its start tick, pitch and role.
struct Added {
    std::uint64_t start;
    std::uint8_t pitch;
    BassNoteRole role;
};

// Starts in the second bar are those of the first plus 3840. The approach pitch 40 is the
// neighbour of the coming F2 (41) that lies closer to the C2 (36) before it. In the last bar the
// second note keeps the pitch and role of its reference.
TEST(EmbellishBassLine, AddsTwoNotesPerBarAtTheStylesOffsets) {
    struct Case {
        const char* name;
        std::uint8_t style;
        std::vector<Added> added;
    };
    // Bar 1 (F) has no bar after it, so its second note cannot lead anywhere.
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
    const auto song = bar_chord_song({"C", "F"});
    for (const auto& c : cases) {
        auto events = quarter_roots(song);
        const auto before = events.size();
        embellish_bass_line(song, straight_settings(c.style), take_options(0, 2), events);
        // The quarter-note line has nothing on any of these offsets, so every expected note is an
        // insertion, in the metal row too.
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
    embellish_bass_line(song, straight_settings(1), take_options(0, 2), events);
    // 1680 up to the next beat at 1920: 4 x 240 / 5 = 192, times 1 - 0.16 x (1 - 0.82).
    const auto* added = event_starting_at(events, 1680);
    ASSERT_NE(added, nullptr);
    // 192 x 0.9712 is about 186.47, which rounds to 186.
    EXPECT_EQ(added->duration_ticks, 186u);
    const auto* before = event_starting_at(events, 960);
    ASSERT_NE(before, nullptr);
    // The beat at 960 now ends where the added note starts: 1680 - 960 = 720, down from 900.
    EXPECT_EQ(before->duration_ticks, 720u);
}

// A note at 1679 is one tick from the offset 1680 and so counts as already there.
TEST(EmbellishBassLine, MetalReplacesANoteOnTheOffsetOthersKeepIt) {
    const auto song = bar_chord_song({"C", "F"});
    auto line = quarter_roots(song);
    BassEvent on_offset = line[1];
    on_offset.start_tick = 1679;
    on_offset.duration_ticks = 100;
    line.insert(line.begin() + 2, on_offset);

    auto metal = line;
    embellish_bass_line(song, straight_settings(4), take_options(0, 2), metal);
    // The replaced note was itself the reference at 1680, so its values must be copied before it
    // is erased.
    EXPECT_EQ(event_starting_at(metal, 1679), nullptr);
    ASSERT_NE(event_starting_at(metal, 1680), nullptr);
    EXPECT_EQ(event_starting_at(metal, 1680)->role, BassNoteRole::Fifth);

    // The pass may still add notes at the other offsets, so only these two ticks are checked.
    auto rock = line;
    embellish_bass_line(song, straight_settings(1), take_options(0, 2), rock);
    EXPECT_NE(event_starting_at(rock, 1679), nullptr);
    EXPECT_EQ(event_starting_at(rock, 1680), nullptr);
}

// Both guards must leave the line untouched: a level other than 2, and fewer than eight ticks per
// quarter.
TEST(EmbellishBassLine, NeedsTheFullLevelAndAFineEnoughResolution) {
    const auto song = bar_chord_song({"C", "F"});
    const auto before = quarter_roots(song);
    auto medium = before;
    embellish_bass_line(song, straight_settings(1), take_options(0, 1), medium);
    EXPECT_EQ(medium, before);

    // Four quarters of 4 ticks make the bar of 16.
    auto coarse = bar_chord_song({"C", "F"}, 16);
    coarse.ticks_per_quarter = 4;
    std::vector<BassEvent> events = {before[0]};
    events[0].start_tick = 0;
    events[0].duration_ticks = 4;
    const auto coarse_before = events;
    embellish_bass_line(coarse, straight_settings(1), take_options(0, 2), events);
    EXPECT_EQ(events, coarse_before);
}

}  // namespace
}  // namespace tarvel::arranger
