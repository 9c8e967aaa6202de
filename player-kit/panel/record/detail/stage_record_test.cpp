#include <gtest/gtest.h>

#include "player-kit/panel/record/stage_record.hpp"
#include "test-support/scores/test_scores.hpp"

namespace tarvel::player_kit {
namespace {

using test_support::note_event;

StageRecord record_of(std::vector<player::NoteEvent> events, double position, bool playing,
                      player::PartRole part = player::PartRole::Drums) {
    StageRecord record;
    record.score = std::make_shared<const player::PreparedScore>(
        test_support::finalized_score(part, std::move(events), {.length_ticks = 7680}));
    record.position = position;
    record.playing = playing;
    return record;
}

TEST(NoteName, SharpsAndFlatsWithTheOctave) {
    struct Case {
        std::uint8_t pitch;
        const char* name;
    };
    const Case cases[] = {{28, "E1"}, {60, "C4"},  {63, "E\u266D4"}, {66, "F\u266F4"}, {5, "F-1"},
                          {0, "C-1"}, {127, "G9"}, {70, "B\u266D4"}, {56, "A\u266D3"}};
    for (const Case& c : cases) EXPECT_EQ(note_name(c.pitch), c.name) << int(c.pitch);
}

TEST(SoundingQueries, DrumGroupsAndTolerance) {
    // A snare of 1/20 beat at beat 1; the playhead 1/10 beat after it.
    StageRecord record = record_of({note_event(480, 504, 38), note_event(0, 120, 36)}, 1.1, false);
    const player::NoteEvent* snare = sounding_event_for_drum(record, 38);
    ASSERT_NE(snare, nullptr);
    EXPECT_EQ(snare->note, 38);
    EXPECT_EQ(sounding_event_for_drum(record, 36), nullptr);  // the kick ended a beat ago
    EXPECT_EQ(sounding_event_for_drum(record, std::nullopt), snare);
    // While stopped an event up to 1/5 beat ahead counts; while playing it does not.
    record.position = 0.85;
    EXPECT_NE(sounding_event_for_drum(record, 38), nullptr);
    record.playing = true;
    EXPECT_EQ(sounding_event_for_drum(record, 38), nullptr);
    record.score = nullptr;
    EXPECT_EQ(sounding_event_for_drum(record, std::nullopt), nullptr);
}

TEST(SoundingQueries, TheLoopKeepsSoundingAfterItsFirstPass) {
    // The playhead runs on past the score's end; the kit must glow in the third loop as in the first.
    StageRecord record = record_of({note_event(960, 1080, 42)}, 2.0 + 2 * 16.0, true);
    EXPECT_NE(sounding_event_for_drum(record, 42), nullptr);
    record.playhead_rule = PlayheadRule::cap;  // a host's timeline ends at the score's last tick
    EXPECT_EQ(sounding_event_for_drum(record, 42), nullptr);
}

TEST(SoundingQueries, APlacedNoteStopsAtItsReleaseOnlyWhilePlaying) {
    player::NoteEvent held = note_event(0, 960, 40, 0);
    held.fret = 0;
    held.released_end = 480;
    StageRecord record = record_of({held}, 1.5, true, player::PartRole::Bass);
    EXPECT_EQ(sounding_event_on_string(record, 0), nullptr);
    record.playing = false;
    EXPECT_NE(sounding_event_on_string(record, 0), nullptr);
    EXPECT_EQ(sounding_event_on_string(record, 1), nullptr);
    EXPECT_NE(sounding_event_of_pitch(record, 40), nullptr);
    EXPECT_EQ(sounding_unplaced_event(record), nullptr);
}

TEST(SoundingQueries, ScanStopsAfterSixtyFourEvents) {
    std::vector<player::NoteEvent> events{note_event(0, 7000, 49)};
    for (std::uint64_t i = 1; i <= 64; ++i) events.push_back(note_event(i * 10, i * 10 + 5, 42));
    StageRecord record = record_of(events, 10.0, true);
    EXPECT_EQ(sounding_event_for_drum(record, 49), nullptr);
    events.pop_back();
    record = record_of(events, 10.0, true);
    EXPECT_NE(sounding_event_for_drum(record, 49), nullptr);
}

}  // namespace
}  // namespace tarvel::player_kit
