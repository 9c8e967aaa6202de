/*
 * Drives render_output and record_stream_error directly, without a device or a stream.
 * EngineHarness assembles an engine around a mailbox whose producer the test keeps, and
 * RecordingInsert reports the block sizes it was given. Results are read from the buffers, the
 * peak level and the countdown.
 */
#include "player-core/output/output_engine.hpp"

#include <gtest/gtest.h>

namespace tarvel::player {
namespace {

// An insert that records the blocks it is asked to process.
class RecordingInsert final : public InsertProcessor {
public:
    // Keeps a reference, so the vector must outlive every render that can still reach this insert.
    explicit RecordingInsert(std::vector<std::size_t>& blocks) : blocks_(blocks) {}
    std::uint32_t insert_latency() override { return 0; }
    std::expected<void, InsertBlockError> process_insert_block(const InsertContext&, float*, std::size_t left, float*,
                                                               std::size_t) override {
        blocks_.push_back(left);
        return {};
    }

private:
    std::vector<std::size_t>& blocks_;
};

// Fills the engine fields that render_output needs. The device scratch keeps its defaults because
// only the stream's data callback uses it.
struct EngineHarness {
    sync::MailboxProducer<InsertFeedValue> insert_feed;
    std::unique_ptr<OutputEngine> engine = std::make_unique<OutputEngine>();
    std::optional<AudioPort> port;

    EngineHarness() {
        auto [producer, consumer] = sync::new_mailbox<InsertFeedValue>(4);
        insert_feed = std::move(producer);
        engine->inserts = std::move(consumer);
        auto [audio_port, render] = new_render_engine(PartRole::Drums, 48000);
        port.emplace(std::move(audio_port));
        engine->render = std::move(render);
        engine->level = new_output_level();
        engine->context = std::make_unique<InsertContext>();
        // The wake touches nothing of the harness: the notifier thread may finish one after it is gone.
        engine->meter = *device::start_meter_notifier([] {});
        engine->sample_rate = 48000;
    }
};

// The insert is published once but must see both blocks: the second finds the mailbox empty and
// keeps the lease taken by the first.
TEST(RenderOutput, ChunksIntoBlocksOf512WithTheNewestInsert) {
    EngineHarness harness;
    std::vector<std::size_t> blocks;
    harness.insert_feed.publish(
        std::make_unique<InsertFeedValue>(InsertFeedValue{std::make_unique<RecordingInsert>(blocks)}));
    std::vector<float> left(1000), right(1000);
    render_output(*harness.engine, left.data(), 1000, right.data(), 1000);
    EXPECT_EQ(blocks, (std::vector<std::size_t>{512, 488}));

    harness.insert_feed.publish(std::make_unique<InsertFeedValue>());  // withdraws the insert
    render_output(*harness.engine, left.data(), 1000, right.data(), 1000);
    // Still the two entries of the first render: a value without a processor has replaced the
    // lease, so the recorder is not called.
    EXPECT_EQ(blocks.size(), 2u);
}

// A right length of 0 gives zero blocks, so the left samples keep their 0.25. The gain step still
// runs over 4800 frames, a tenth of a second at 48000 Hz, and must bring the peak below 1.
TEST(RenderOutput, NoRightFramesRendersNothingButThePeakStillDecays) {
    EngineHarness harness;
    harness.engine->level->set_peak(1.0f);
    std::vector<float> left(4800, 0.25f);
    render_output(*harness.engine, left.data(), left.size(), nullptr, 0);
    EXPECT_EQ(left[0], 0.25f);
    EXPECT_LT(harness.engine->level->peak(), 1.0f);
}

TEST(RenderOutput, MeterWakesOnlyWhilePlayingOrAudible) {
    EngineHarness harness;
    std::vector<float> left(256), right(256);
    harness.engine->level->set_peak(0.0004f);
    render_output(*harness.engine, left.data(), 256, right.data(), 256);
    EXPECT_EQ(harness.engine->notify_countdown, 0u) << "stopped and quiet: no wake-up";
    harness.engine->level->set_peak(0.001f);
    render_output(*harness.engine, left.data(), 256, right.data(), 256);
    EXPECT_EQ(harness.engine->notify_countdown, 1066u);
}

TEST(StreamErrors, ALaterErrorOverwritesTheKind) {
    StreamErrorSlot slot;
    record_stream_error(slot, device::StreamFailure::backend);
    EXPECT_EQ(slot.kind.load(), device::StreamErrorKind::backend);
    record_stream_error(slot, device::StreamFailure::device_unavailable);
    EXPECT_EQ(slot.kind.load(), device::StreamErrorKind::device_unavailable);
}

}  // namespace
}  // namespace tarvel::player
