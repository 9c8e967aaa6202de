/*
 * Checks the velocity and length arithmetic of shape_event case by case, then the whole-score path
 * through apply_shaping. The score tests start from a small finalized keys score with a pedal
 * press and release, and look at what finalize_score rebuilt after shaping: the pedal list, the
 * note ends in the timeline and the untouched source.
 */
#include "player-core/parts/expression/detail/shaping.hpp"

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

namespace tarvel::player {
namespace {

NoteEvent note(std::uint8_t key, std::uint8_t velocity, std::uint64_t start = 0, std::uint64_t end = 100,
               std::uint8_t voice = 0) {
    NoteEvent event;
    event.start = start;
    event.end = end;
    event.note = key;
    event.velocity = velocity;
    event.voice = voice;
    return event;
}

TEST(ShapeEvent, MovesVelocityAndLengthByPart) {
    struct Case {
        const char* name;
        PartRole part;
        NoteEvent event;
        float balance, ring;
        std::uint8_t velocity;
        std::uint64_t end;
    };
    // Balance 1 gives the full lean, balance 0 the same lean reversed, and 0.5 none. A ride at 100
    // therefore goes to 120, and a left-hand key at 80 goes to 80 + 19 = 99 at balance 0. The
    // one-tick hat would round 0.16 down to 0 and is held at 1. The clamp cases would otherwise
    // reach 140 and -10.
    const Case cases[] = {
        {"ride leans up", PartRole::Drums, note(51, 100), 1.0f, 1.0f, 120, 100},
        {"snare leans down", PartRole::Drums, note(38, 100), 1.0f, 1.0f, 80, 100},
        {"closed hat leans up", PartRole::Drums, note(42, 100), 1.0f, 1.0f, 120, 100},
        {"ring 0 keeps 16% of a hat, 18 softer", PartRole::Drums, note(42, 100), 0.5f, 0.0f, 82, 16},
        {"ring 0 keeps a kick whole", PartRole::Drums, note(36, 100), 0.5f, 0.0f, 100, 100},
        {"a hat of one tick keeps one", PartRole::Drums, note(42, 100, 0, 1), 0.5f, 0.0f, 82, 1},
        {"left hand gains at balance 0", PartRole::Keys, note(60, 80, 0, 100, 0), 0.0f, 1.0f, 99, 100},
        {"right hand loses at balance 0", PartRole::Keys, note(60, 80, 0, 100, 1), 0.0f, 1.0f, 61, 100},
        {"keys ring 0 keeps 27%", PartRole::Keys, note(60, 80, 0, 100, 2), 0.5f, 0.0f, 80, 27},
        {"bass on the beat leans down", PartRole::Bass, note(40, 100, 480, 580), 1.0f, 1.0f, 86, 580},
        {"bass off the beat leans up", PartRole::Bass, note(40, 100, 240, 340), 1.0f, 1.0f, 118, 340},
        {"high guitar string leans up", PartRole::Guitar, note(64, 100, 0, 100, 5), 1.0f, 1.0f, 123, 100},
        {"low guitar string leans down", PartRole::Guitar, note(40, 100, 0, 100, 0), 1.0f, 1.0f, 77, 100},
        {"clamped at 127", PartRole::Drums, note(51, 120), 1.0f, 1.0f, 127, 100},
        {"clamped at 1", PartRole::Drums, note(51, 10), 0.0f, 1.0f, 1, 100},
        {"zero length stays zero", PartRole::Drums, note(42, 100, 50, 50), 0.5f, 0.0f, 82, 50},
    };
    for (const Case& c : cases) {
        NoteEvent event = c.event;
        // At 480 ticks per beat the bass note at 480 falls on a beat and the one at 240 halfway
        // between two.
        shape_event(event, c.part, 480, c.balance, c.ring);
        EXPECT_EQ(event.velocity, c.velocity) << c.name;
        EXPECT_EQ(event.end, c.end) << c.name;
    }
}

// One note for each hand, both 400 ticks long, under a pedal held from 0 to 480. Finalizing here
// adds the note entries to the timeline, so the tests shape a complete score.
PreparedScore keys_score() {
    PreparedScore score;
    score.events = {note(60, 80, 0, 400, 0), note(64, 80, 0, 400, 1)};
    score.timeline = {{TimelineKind::pedal_down, 0, 0}, {TimelineKind::pedal_up, 0, 480}};
    score.length_ticks = 960;
    score.tempo_bpm = 120.0f;
    score.ticks_per_beat = 480;
    score.part = static_cast<std::uint8_t>(PartRole::Keys);
    EXPECT_TRUE(finalize_score(score));
    return score;
}

TEST(ApplyShaping, LiftsThePedalBelowTheThresholdOnly) {
    const PreparedScore score = keys_score();
    // The two ring values lie on either side of the threshold. 0.54 itself still keeps the pedal,
    // because the comparison is strictly below.
    const auto lifted = apply_shaping(score, 0.5f, 0.53f);
    ASSERT_TRUE(lifted);
    ASSERT_EQ(lifted->pedal.size(), 1u);
    // The remaining entry is the release. Shaping edits just the timeline, so the shorter pedal
    // list also shows that finalize_score derives it from there.
    EXPECT_EQ(lifted->pedal[0].down, 0);
    const auto kept = apply_shaping(score, 0.5f, 0.54f);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->pedal.size(), 2u);
    EXPECT_EQ(score, keys_score()) << "the source is never changed";
}

TEST(ApplyShaping, NeutralIsACopyAndOutOfRangeFails) {
    const PreparedScore score = keys_score();
    EXPECT_EQ(apply_shaping(score, 0.5f, 1.0f).value(), score);
    // Each bad value is tried in one control while the other is valid, so both range checks are
    // exercised. NaN has to fail too, though it is neither below 0 nor above 1.
    for (float bad : {1.2f, -0.1f, std::nanf("")}) {
        EXPECT_EQ(apply_shaping(score, bad, 1.0f).error(), "Invalid gesture");
        EXPECT_EQ(apply_shaping(score, 0.5f, bad).error(), "Invalid gesture");
    }
}

TEST(ApplyShaping, RebuildsTheTimelineOverShapedLengths) {
    const auto shaped = apply_shaping(keys_score(), 0.5f, 0.0f);
    ASSERT_TRUE(shaped);
    // Keys keep 27% at ring 0: 400 * 0.27 = 108. The floor is the same for both hands.
    EXPECT_EQ(shaped->events[0].end, 108u);
    const auto ends = std::count_if(shaped->timeline.begin(), shaped->timeline.end(), [](const TimelineEntry& e) {
        return e.kind == TimelineKind::note_end && e.tick == 108;
    });
    // Both notes end at 108, and entries left over from tick 400 would not be counted here.
    EXPECT_EQ(ends, 2);
}

}  // namespace
}  // namespace tarvel::player
