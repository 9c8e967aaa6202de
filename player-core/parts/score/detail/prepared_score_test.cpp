/*
 * Checks finalising and the queries on small hand-made scores with 480 ticks per beat. The
 * finalising tests feed raw notes through finalize_score and read back events, timeline and pedal
 * states or the error text. The query tests fill the sorted lists directly and skip finalising, so
 * each expected value follows from the literal ticks in the test.
 */
#include "player-core/parts/score/prepared_score.hpp"

#include <cmath>

#include <gtest/gtest.h>

#include "test-support/scores/test_scores.hpp"

namespace tarvel::player {
namespace {

NoteEvent note(std::uint64_t start, std::uint64_t end, std::uint8_t key, std::uint8_t voice = 0) {
    return test_support::note_event(start, end, key, voice);
}

// The default length is four beats of 480 ticks. The timeline starts empty, so a test that needs
// pedal entries adds them before finalising.
PreparedScore score_of(PartRole part, std::vector<NoteEvent> events, std::uint64_t length = 1920) {
    PreparedScore score;
    score.events = std::move(events);
    score.length_ticks = length;
    score.tempo_bpm = 120.0f;
    score.ticks_per_beat = 480;
    score.part = static_cast<std::uint8_t>(part);
    return score;
}

// After sorting, the two notes on key 38 sit next to each other in input order. The backward walk
// keeps the later one at 0-100 and cuts the earlier one to 0-0, which removes it.
TEST(FinalizeScore, SortsAndCutsEachNoteAtTheNextOnItsKey) {
    PreparedScore score = score_of(
        PartRole::Drums, {
                             note(960, 2000, 36),  // ends at the loop length
                             note(0, 1500, 36),    // cut where the next kick starts
                             note(0, 300, 38),  // same key and tick as the next: sorted first, cut to nothing, removed
                             note(0, 100, 38),
                         });
    ASSERT_TRUE(finalize_score(score));
    ASSERT_EQ(score.events.size(), 3u);
    EXPECT_EQ(score.events[0].note, 36);
    EXPECT_EQ(score.events[0].end, 960u);
    EXPECT_EQ(score.events[1].note, 38);
    EXPECT_EQ(score.events[1].end, 100u);
    EXPECT_EQ(score.events[2].end, 1920u);
    // Both kicks last 960 ticks once cut: 0-960 and 960-1920.
    EXPECT_EQ(score.longest_ticks, 960u);
}

TEST(FinalizeScore, GuitarCutsPerStringAndKey) {
    // Same key on two strings, overlapping from 480; with one lane for all strings the first note
    // would end there.
    PreparedScore score = score_of(PartRole::Guitar, {note(0, 960, 64, 5), note(480, 960, 64, 4)});
    ASSERT_TRUE(finalize_score(score));
    EXPECT_EQ(score.events[0].end, 960u) << "a different string does not cut";
}

// Each score holds one note with a single value just outside its range, so the error can only come
// from that value. Start 1920 fails because the loop end is exclusive.
TEST(FinalizeScore, RefusesNotesOffTheClock) {
    struct Case {
        const char* name;
        PartRole part;
        NoteEvent event;
        const char* error;
    };
    NoteEvent silent = note(0, 10, 40);
    silent.velocity = 0;
    NoteEvent high = note(0, 10, 40);
    high.note = 128;
    const Case cases[] = {
        {"starts at the loop length", PartRole::Drums, note(1920, 1930, 36), "Invalid note on the performance clock"},
        {"velocity zero", PartRole::Bass, silent, "Invalid note on the performance clock"},
        {"key above 127", PartRole::Keys, high, "Invalid note on the performance clock"},
        {"guitar string 6", PartRole::Guitar, note(0, 10, 64, 6), "Invalid string"},
    };
    for (const Case& c : cases) {
        PreparedScore score = score_of(c.part, {c.event});
        auto result = finalize_score(score);
        // Stops the test here on success, since error() may only be read from a failed result.
        ASSERT_FALSE(result) << c.name;
        EXPECT_EQ(result.error(), c.error) << c.name;
    }
}

TEST(FinalizeScore, TimelineOrderAtOneTick) {
    PreparedScore score = score_of(PartRole::Keys, {note(0, 480, 60), note(480, 960, 60)});
    // Entered out of order on purpose, at the tick where one note ends and the next starts on the
    // same key.
    score.timeline = {
        {TimelineKind::pedal_down, 0, 480}, {TimelineKind::all_sound_off, 0, 480}, {TimelineKind::pedal_up, 0, 480}};
    ASSERT_TRUE(finalize_score(score));
    std::vector<TimelineKind> at_480;
    for (const TimelineEntry& entry : score.timeline) {
        if (entry.tick == 480) at_480.push_back(entry.kind);
    }
    EXPECT_EQ(at_480,
              (std::vector<TimelineKind>{TimelineKind::pedal_up, TimelineKind::note_end, TimelineKind::all_sound_off,
                                         TimelineKind::note_start, TimelineKind::pedal_down}));
    // Note entries leave no pedal state; the up and the cut each write 0, and the down comes last,
    // so the pedal is down after this tick.
    EXPECT_EQ(score.pedal, (std::vector<PedalEntry>{{480, 0}, {480, 0}, {480, 1}}));
}

TEST(ScoreQueries, GripAtBeatWrapsAndPedalIsTheStateBefore) {
    PreparedScore score = score_of(PartRole::Guitar, {}, 1920);  // four beats
    // Ticks 1440 to 1920 have no grip, which gives the wrapped beats a gap to land in.
    score.grips = {{0, 960, {}, {}}, {960, 1440, {}, {}}};
    score.pedal = {{480, 1}, {1440, 0}};
    struct Case {
        double beat;
        std::optional<std::uint64_t> grip_start;
    };
    // Beat 2.5 is tick 1200, in the second grip, and -1.5 wraps to the same place. Beat -1.0 wraps
    // to 3.0, tick 1440, where that grip has just ended. Beat 4.25 wraps to tick 120.
    for (const Case c : {Case{0.5, 0}, Case{2.5, 960}, Case{-1.0, std::nullopt}, Case{-1.5, 960},
                         Case{3.0, std::nullopt}, Case{4.25, 0}, Case{std::nan(""), std::nullopt},
                         Case{INFINITY, std::nullopt}, Case{-INFINITY, std::nullopt}}) {
        auto grip = score_entry_at_beat(score, c.beat);
        EXPECT_EQ(grip ? std::optional<std::uint64_t>(grip->start) : std::nullopt, c.grip_start) << c.beat;
    }
    EXPECT_EQ(score_control_at(score, 480.0), 0) << "the entry at the position has not acted yet";
    EXPECT_EQ(score_control_at(score, 480.5), 1);
    EXPECT_EQ(score_control_at(score, 1441.0), 0);
    EXPECT_EQ(score_control_at(score, 0.0), 0);
}

// An eighth of a beat is 60 ticks here. Starts 20 and 950 round to eighths 0 and 16 like the
// reference's 0 and 960, while 60 rounds to 1 and differs.
TEST(ScoreDiffersInRange, ComparesAtEighthBeats) {
    const PreparedScore reference = score_of(PartRole::Drums, {note(0, 10, 36), note(960, 970, 38)});
    struct Case {
        const char* name;
        std::vector<NoteEvent> candidate;
        std::optional<Beats> range;
        bool differs;
    };
    const Case cases[] = {
        {"same notes", {note(0, 10, 36), note(960, 970, 38)}, std::nullopt, false},
        {"starts within the same eighth", {note(20, 30, 36), note(950, 970, 38)}, std::nullopt, false},
        {"a note moved by an eighth", {note(60, 70, 36), note(960, 970, 38)}, std::nullopt, true},
        {"nothing in the range never differs", {note(960, 970, 38)}, Beats{0, 1}, false},
        {"notes where the reference has none", {note(480, 490, 42)}, Beats{1, 2}, true},
        {"outside the range changes nothing", {note(0, 10, 36), note(1440, 1450, 38)}, Beats{0, 1}, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(score_differs_in_range(score_of(PartRole::Drums, c.candidate), reference, c.range), c.differs)
            << c.name;
    }
    // The notes are identical in both scores below, so only the part or the chord spans can make
    // them differ.
    PreparedScore other_part = reference;
    other_part.part = static_cast<std::uint8_t>(PartRole::Bass);
    EXPECT_TRUE(score_differs_in_range(other_part, reference, std::nullopt));
    PreparedScore other_chords = reference;
    other_chords.segments = {{"G", 0, 1920}};
    EXPECT_TRUE(score_differs_in_range(other_chords, reference, std::nullopt));
}

}  // namespace
}  // namespace tarvel::player
