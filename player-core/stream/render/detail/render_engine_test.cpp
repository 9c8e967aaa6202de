/*
 * Drives the engine through its port as a session would, and checks the output gain and peak meter
 * on their own. The fixture publishes racks and scores into the mailboxes and renders blocks on
 * the same thread. The last test moves publishing and rendering to two threads and counts heap and
 * lock calls on the rendering one.
 */
#include "player-core/stream/render/render_engine.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "player-core/stream/render/output_level.hpp"
#include "test-support/heap/heap_counter.hpp"
#include "test-support/scores/test_scores.hpp"
#include "test-support/test_instruments/test_instruments.hpp"

namespace tarvel::player {
namespace {

using test_support::CallLog;

std::shared_ptr<const PreparedScore> groove() { return test_support::drum_groove(); }

// Declaration order matters: the sources need the log, and port and engine are references into the
// pair above them.
struct EngineFixture : ::testing::Test {
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    InstrumentSources sources = test_support::test_instrument_sources(log);
    std::pair<AudioPort, RenderEngine> parts = new_render_engine(PartRole::Drums, 48000);
    AudioPort& port = parts.first;
    RenderEngine& engine = parts.second;
    std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);

    void publish_rack() {
        // Clears out what the engine has parked before publishing, so used racks are dealt with on
        // this side and not by the render thread.
        port.shared().racks.reclaim_parked();
        ASSERT_EQ(port.shared().racks.publish(std::move(*build_instrument_rack(PartRole::Drums, 48000, {}, sources))),
                  sync::PublishResult::ok);
    }
    void publish_score(std::uint64_t generation, std::array<Channel, 6> channels = {}) {
        port.shared().scores.reclaim_parked();
        auto handoff = std::make_unique<ScoreHandoff>(ScoreHandoff{channels, groove(), generation});
        ASSERT_EQ(port.shared().scores.publish(std::move(handoff)), sync::PublishResult::ok);
    }
    void block(std::size_t frames = 512) {
        render_engine_block(engine, {std::nullopt, std::nullopt, true}, left.data(), frames, right.data(), frames, true,
                            nullptr, InsertMode::none);
    }
    // Looks at all 512 samples of the left buffer, so it fits a full block; a shorter one leaves
    // older samples at the end.
    bool silent() const {
        for (float s : left)
            if (s != 0.0f) return false;
        return true;
    }
};

TEST_F(EngineFixture, SilentUntilBothARackAndAScoreHaveArrived) {
    block();
    EXPECT_TRUE(silent());
    publish_rack();
    block();
    EXPECT_TRUE(silent()) << "a rack alone is taken only with the next score";
    publish_score(3);
    block();
    EXPECT_FALSE(silent());
    EXPECT_EQ(engine.status->generation.load(), 3u);
    EXPECT_GT(port.position_beats(), 0.0);
}

TEST_F(EngineFixture, NewChannelsRampOnBothInstruments) {
    publish_rack();
    publish_score(1);
    block();
    std::array<Channel, 6> mix{};
    // By the decibel formula -60 dB is a gain of 0.001, yet the target below is checked to be
    // exactly 0: this level mutes.
    mix[0].db = -60;
    publish_score(2, mix);
    block(100);
    EXPECT_GT(engine.rack->performance.kit[0].current.left, 0.0f) << "240 frames of ramp, not a jump";
    EXPECT_EQ(engine.rack->audition.kit[0].target.left, 0.0f);
}

TEST_F(EngineFixture, DroppingTheEngineClosesThePort) {
    { RenderEngine gone = std::move(engine); }
    // The engine was moved into the inner block and died at its end, and its mailbox consumers
    // went with it.
    EXPECT_EQ(port.shared().scores.publish(std::make_unique<ScoreHandoff>()), sync::PublishResult::closed);
    EXPECT_FALSE(queue_audition_note(port, {100, 38, 0, 100, 0}));
}

TEST(OutputGain, RampsFullScaleInFiveMillisecondsAndMetersThePeak) {
    OutputLevel level;
    level.set_target_gain(1.0f);
    float gain = 0.0f;
    std::vector<float> left(240, 0.5f), right(240, 0.5f);
    apply_output_gain(level, left.data(), 240, right.data(), 240, gain, 48000);
    EXPECT_FLOAT_EQ(gain, 1.0f);
    // The gain climbs by 200 / 48000 = 1/240 a frame, so the first sample is 0.5 / 240, about
    // 0.002. A jump to full gain would give 0.5.
    EXPECT_LT(left[0], 0.01f);
    EXPECT_FLOAT_EQ(level.peak(), 0.5f);
    // 8640 frames are 0.18 s, the meter's decay time, so over this silent block the peak falls by
    // a factor of e, from 0.5 to about 0.184.
    std::vector<float> quiet(48000 * 18 / 100, 0.0f);
    apply_output_gain(level, quiet.data(), quiet.size(), quiet.data(), quiet.size(), gain, 48000);
    EXPECT_NEAR(level.peak(), 0.5f / std::exp(1.0f), 1e-4);
    // A NaN target must leave the old one standing, and 7.0 must not lift it above full scale.
    level.set_target_gain(std::nanf(""));
    EXPECT_EQ(level.target_gain(), 1.0f);
    level.set_target_gain(7.0f);
    EXPECT_EQ(level.target_gain(), 1.0f);
}

// A NaN sample in either channel is passed over by the meter: the block's peak is that of its good
// samples, not NaN (which would blank the meter) and not zero.
TEST(OutputGain, MetersPastANaNSample) {
    const float nan = std::nanf("");
    struct Case {
        const char* name;
        std::vector<float> left, right;
    };
    const Case cases[] = {
        {"NaN on the left", {0.25f, nan, -0.5f}, {0.1f, 0.2f, 0.3f}},
        {"NaN on the right", {0.1f, 0.2f, 0.3f}, {0.25f, nan, -0.5f}},
        {"NaN on both", {-0.5f, nan, 0.1f}, {0.2f, nan, 0.3f}},
    };
    for (const Case& c : cases) {
        OutputLevel level;
        level.set_target_gain(1.0f);
        // The gain starts at its target, so there is no ramp and the -0.5 sample counts at its
        // full magnitude of 0.5.
        float gain = 1.0f;
        std::vector<float> left = c.left, right = c.right;
        apply_output_gain(level, left.data(), left.size(), right.data(), right.size(), gain, 48000);
        EXPECT_NEAR(level.peak(), 0.5f, 1e-4) << c.name;
    }
}

// Minutes of audio in 512-frame blocks while another thread publishes racks and scores and queues
// auditions: the render thread allocates, frees and locks nothing.
TEST_F(EngineFixture, TheRenderThreadNeverAllocatesFreesOrLocks) {
    publish_rack();
    publish_score(1);
    std::atomic<bool> done{false};
    std::thread producer([&] {
        for (std::uint64_t generation = 2; !done.load(); ++generation) {
            // Every eighth round brings a new rack, published ahead of the score because the
            // engine takes a rack only along with a score.
            if (generation % 8 == 0) publish_rack();
            publish_score(generation);
            // The result is ignored: a note the queue does not take is no failure here.
            queue_audition_note(port, {60, 38, 0, 90, 0});
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    test_support::reset_armed_counts();
    std::thread render([&] {
        // The buffers are allocated before counting is armed and freed after it is disarmed, so
        // only the engine's own calls are counted.
        std::vector<float> l(512), r(512);
        test_support::arm_thread_counting();
        // 48000 * 60 / 512 is 5625 blocks, one minute of audio.
        for (int b = 0; b < 48000 * 60 / 512; ++b) {
            render_engine_block(engine, {std::nullopt, std::nullopt, true}, l.data(), 512, r.data(), 512, true, nullptr,
                                InsertMode::none);
        }
        test_support::disarm_thread_counting();
    });
    // Rendering is joined before the producer is told to stop, so new material can keep arriving
    // until the last block.
    render.join();
    done.store(true);
    producer.join();
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer puts its own allocator in place of the usual one, so the heap count is
    // checked only without it. The lock count is checked in both builds.
    EXPECT_EQ(test_support::armed_heap_calls(), 0u);
#endif
    EXPECT_EQ(test_support::armed_lock_calls(), 0u);
}

}  // namespace
}  // namespace tarvel::player
