/*
 * Checks audition notes, which sound on a rack outside any score. Notes reach the rack either
 * through the ring, which render_audition empties while mixing a block, or straight through
 * start_audition_note when a test needs no rendering. The racks are built on test sources that
 * write to one shared call log, so the tests read both the rack's slots and counters and the calls
 * the instrument received.
 */
#include "player-core/stream/audition.hpp"

#include <gtest/gtest.h>

#include "test-support/test_instruments/test_instruments.hpp"

namespace tarvel::player {
namespace {

using test_support::CallLog;
using test_support::SourceCall;

struct AuditionFixture : ::testing::Test {
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    AuditionRing ring;
    InsertContext context;

    std::unique_ptr<InstrumentRack> rack(PartRole part) {
        auto built = build_instrument_rack(part, 48000, {}, test_support::test_instrument_sources(log));
        EXPECT_TRUE(built);
        return std::move(*built);
    }
    // Key comes first here because it is what the tests vary, while the struct itself starts with
    // the milliseconds, then key and string.
    static sync::AuditionNote note(std::uint8_t key, std::uint16_t ms = 25, std::uint8_t string = 0) {
        return {ms, key, string, 100, 0};
    }
    std::vector<std::uint8_t> programs_started() const {
        std::vector<std::uint8_t> programs;
        for (const auto& call : log->calls) {
            if (call.call == SourceCall::note_on) programs.push_back(call.program);
        }
        return programs;
    }
};

TEST_F(AuditionFixture, ADrumNoteSoundsItsDurationThenTwoSecondsOfTail) {
    auto drums = rack(PartRole::Drums);
    const sync::AuditionNote queued[] = {note(38)};
    ring.push(queued);
    std::vector<float> left(512), right(512);
    std::uint64_t blocks = 0;
    render_audition(*drums, ring, left.data(), 512, right.data(), 512, &context);
    ++blocks;
    // At 48000 Hz, 25 ms is 1200 frames and the two-second tail 96000, together 97200. The block
    // that starts the note already counts against them.
    EXPECT_EQ(drums->audition_frames_left, 97200u - 512u);
    EXPECT_TRUE(drums->audition_slots[0].note) << "1200 frames: still sounding after one block";
    while (drums->audition_frames_left > 0) {
        render_audition(*drums, ring, left.data(), 512, right.data(), 512, &context);
        ++blocks;
    }
    // Rounded up: 189 blocks cover 96768 frames, so the last 432 need a 190th block.
    EXPECT_EQ(blocks, (97200u + 511u) / 512u);
    EXPECT_FALSE(drums->audition_slots[0].note);
    EXPECT_EQ(log->calls.back().call, SourceCall::notes_off);
    EXPECT_TRUE(log->calls.back().flag) << "the audition instrument is cut once its time is up";
}

TEST_F(AuditionFixture, OneKeyReusesItsSlotAndProgramsCycle) {
    auto drums = rack(PartRole::Drums);
    // No block is rendered between the starts, so a slot can only be freed by the next note on the
    // same key.
    for (int i = 0; i < 5; ++i) start_audition_note(*drums, note(38), nullptr);
    EXPECT_EQ(programs_started(), (std::vector<std::uint8_t>{0, 1, 2, 3, 0}));
    int occupied = 0;
    for (const auto& slot : drums->audition_slots) occupied += slot.note ? 1 : 0;
    EXPECT_EQ(occupied, 1);
}

TEST_F(AuditionFixture, SixteenNotesABlockAndTheRestInTheNext) {
    auto keys = rack(PartRole::Keys);
    for (std::uint8_t k = 0; k < 20; ++k) {
        // Pushed one at a time so that each push can be checked to have been accepted; the keys 40
        // to 59 are all different.
        const sync::AuditionNote queued[] = {note(static_cast<std::uint8_t>(40 + k))};
        ASSERT_EQ(ring.push(queued), 1u);
    }
    std::vector<float> left(64), right(64);
    render_audition(*keys, ring, left.data(), 64, right.data(), 64, nullptr);
    EXPECT_EQ(keys->audition_count, 16u);
    render_audition(*keys, ring, left.data(), 64, right.data(), 64, nullptr);
    // The count runs on across blocks: 16 from the first, then the 4 that had waited in the ring.
    EXPECT_EQ(keys->audition_count, 20u);
}

TEST_F(AuditionFixture, MixClampsToFullScaleAndCancelCutsAtOnce) {
    auto bass = rack(PartRole::Bass);
    start_audition_note(*bass, {2500, 40, 0, 127, 0}, nullptr);
    // Both channels start at a limit, one at each end, so anything the audition adds in that
    // direction would pass full scale without the clamp.
    std::vector<float> left(256, 1.0f), right(256, -1.0f);
    render_audition(*bass, ring, left.data(), 256, right.data(), 256, nullptr);
    for (float sample : left) EXPECT_LE(sample, 1.0f);
    for (float sample : right) EXPECT_GE(sample, -1.0f);
    cancel_audition(*bass, ring);
    // The note had 2500 ms to run and one block of 256 frames was played, so zero here means that
    // cancelling skips the tail too.
    EXPECT_EQ(bass->audition_frames_left, 0u);
    EXPECT_FALSE(bass->audition_slots[0].note);
}

TEST_F(AuditionFixture, GuitarStringsSoundTogetherAndASecondNoteEndsTheFirst) {
    auto guitar = rack(PartRole::Guitar);
    start_audition_note(*guitar, note(52, 500, 0), &context);
    start_audition_note(*guitar, note(57, 500, 1), &context);
    EXPECT_TRUE(guitar->audition_slots[0].note && guitar->audition_slots[1].note);
    start_audition_note(*guitar, note(55, 500, 0), &context);
    // On 52, on 57, then off 52 and on 55: the third note shares string 0 with the first, so its
    // note-off is event 2.
    ASSERT_EQ(context.event_count, 4u);
    EXPECT_EQ(context.events[2].kind, InsertEventKind::note_off);
    EXPECT_EQ(context.events[2].channel, 15);
}

}  // namespace
}  // namespace tarvel::player
