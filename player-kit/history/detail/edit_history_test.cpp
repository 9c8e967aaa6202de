/*
 * Drives the undo and redo stacks with documents that differ only in their level. Where timing
 * matters, a time point is passed in by hand, so the spacing is exact and nothing sleeps; the
 * calls that leave the time at its default have merging off, where the stamp plays no part.
 * Records build up the undo stack, steps move documents between the two stacks, and the checks
 * read the stack sizes, the levels and the stamp that ties a gesture together.
 */
#include "player-kit/history/edit_history.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tarvel::player_kit {
namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Documents told apart by their level, the field a drag on the level control changes.
player::Document at_level(float level) {
    player::Document document = player::new_default_document(player::drum_part_profile);
    document.level = level;
    return document;
}

TEST(EditHistory, MergesRecordsOfOneGestureByTheirSpacing) {
    struct Case {
        const char* name;
        bool allow_merge;
        milliseconds spacing;
        std::size_t expected_steps;
    };
    const Case cases[] = {
        {"300 ms apart merge into one step", true, milliseconds(300), 1},
        {"449 ms apart still merge", true, milliseconds(449), 1},
        {"450 ms apart no longer merge", true, milliseconds(450), 3},
        {"500 ms apart are separate steps", true, milliseconds(500), 3},
        {"unmerged records never merge", false, milliseconds(1), 3},
    };
    // The levels differ on each pass, so a missing step can only come from merging, not from the
    // rule that skips equal snapshots. The window test is strict: 449 ms is below 450 and merges,
    // 450 ms is not and pushes all three.
    for (const Case& c : cases) {
        EditHistory history;
        Clock::time_point now{};
        for (int i = 0; i < 3; ++i) {
            record_edit_history(history, at_level(0.1f * static_cast<float>(i + 1)), c.allow_merge, now);
            now += c.spacing;
        }
        EXPECT_EQ(history.undo.size(), c.expected_steps) << c.name;
    }
}

TEST(EditHistory, AGestureOfManyCloseChangesStaysOneStep) {
    EditHistory history;
    Clock::time_point now{};
    // One step results only because each merged record renews the stamp. Measured from the first
    // record, the third one, at 800 ms, would already lie outside the window.
    for (int i = 0; i < 40; ++i) {
        record_edit_history(history, at_level(0.01f * static_cast<float>(i)), true, now);
        now += milliseconds(400);  // 16 s in all, never a 450 ms gap
    }
    EXPECT_EQ(history.undo.size(), 1u);
}

TEST(EditHistory, AStepEndsTheGesture) {
    EditHistory history;
    Clock::time_point now{};
    record_edit_history(history, at_level(0.1f), true, now);
    ASSERT_TRUE(step_edit_history(history, false, at_level(0.2f)));
    EXPECT_FALSE(history.last_record);
    // This record comes 10 ms after the first, well inside the window. The step emptied the undo
    // stack, so a size of 1 shows a push; a merge would have left it at 0.
    record_edit_history(history, at_level(0.3f), true, now + milliseconds(10));
    EXPECT_EQ(history.undo.size(), 1u);
}

TEST(EditHistory, AnEqualSnapshotIsNotPushedButRedoIsStillCleared) {
    EditHistory history;
    record_edit_history(history, at_level(0.5f), false);
    ASSERT_TRUE(step_edit_history(history, false, at_level(0.6f)));
    ASSERT_EQ(history.redo.size(), 1u);
    // The step left undo empty, so the first call pushes 0.6 and drops the redo entry. The second
    // finds an equal snapshot at the back and adds nothing.
    record_edit_history(history, at_level(0.6f), false);
    record_edit_history(history, at_level(0.6f), false);
    EXPECT_EQ(history.undo.size(), 1u);
    EXPECT_TRUE(history.redo.empty());
}

TEST(EditHistory, ANaNLevelNeverEqualsTheNewestSnapshot) {
    EditHistory history;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    record_edit_history(history, at_level(nan), false);
    record_edit_history(history, at_level(nan), false);
    EXPECT_EQ(history.undo.size(), 2u);
}

TEST(EditHistory, KeepsTheNewest64Snapshots) {
    EditHistory history;
    for (int i = 0; i < 70; ++i) record_edit_history(history, at_level(static_cast<float>(i) / 100.0f), false);
    ASSERT_EQ(history.undo.size(), edit_history_depth);
    // 70 records with 64 kept means levels 0.00 to 0.05 fell off the front. Both sides do the same
    // float division, so exact equality holds.
    EXPECT_EQ(history.undo.front().level, 6.0f / 100.0f);
    int undone = 0;
    while (step_edit_history(history, false, at_level(1.0f))) ++undone;
    EXPECT_EQ(undone, 64);
}

TEST(EditHistory, UndoThenRedoReturnsAndARecordInBetweenEmptiesRedo) {
    EditHistory history;
    record_edit_history(history, at_level(0.1f), false);
    const player::Document current = at_level(0.2f);

    const std::optional<player::Document> undone = step_edit_history(history, false, current);
    ASSERT_TRUE(undone);
    EXPECT_EQ(undone->level, 0.1f);
    // The caller passes the document it now shows, which goes back onto undo while redo hands out
    // the one set aside by the first step.
    const std::optional<player::Document> redone = step_edit_history(history, true, *undone);
    ASSERT_TRUE(redone);
    EXPECT_EQ(*redone, current);
    EXPECT_EQ(history.undo.back().level, 0.1f);

    ASSERT_TRUE(step_edit_history(history, false, *redone));
    record_edit_history(history, at_level(0.3f), false);
    EXPECT_FALSE(step_edit_history(history, true, at_level(0.3f)));
}

TEST(EditHistory, EmptyStacksGiveNothingAndOnlyClearTheStamp) {
    for (const bool redo : {false, true}) {
        EditHistory history;
        // The stamp is set by hand because a fresh history has none, which would make the last
        // check pass without any reset.
        history.last_record = Clock::time_point{};
        EXPECT_FALSE(step_edit_history(history, redo, at_level(0.4f))) << redo;
        EXPECT_TRUE(history.undo.empty());
        EXPECT_TRUE(history.redo.empty());
        EXPECT_FALSE(history.last_record);
    }
}

}  // namespace
}  // namespace tarvel::player_kit
