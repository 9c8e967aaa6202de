/*
 * Tests the start, polling, failure and shutdown of an instrument output against a scripted fake
 * audio host. A typical test scripts one device, starts an output on it, polls until a port is
 * attached or a text arrives, then steps the host by hand to run device callbacks. The fixture
 * holds the shared level and the attached port, so a test can go on publishing after the poll that
 * delivered it. Timing tests use a scripted build delay instead of steps.
 */
#include "player-core/output/instrument_output.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "test-support/fake_audio/fake_audio_host.hpp"
#include "test-support/heap/heap_counter.hpp"
#include "test-support/scores/test_scores.hpp"
#include "test-support/test_instruments/test_instruments.hpp"

namespace tarvel::player {
namespace {

using namespace std::chrono_literals;
using test_support::FakeAudioHost;
using test_support::FakeDeviceScript;
using test_support::FakeHostScript;

// Pins how the requested size and the device's range combine, including ranges that make no sense.
TEST(ChooseBufferFrames, RequestThenDeviceRange) {
    struct Case {
        std::uint32_t requested;
        std::optional<device::BufferSizeRange> range;
        std::uint32_t frames;
    };
    // With a range, 256 is raised to 512 or lowered to 128 to fit. Without one, 0 becomes 512,
    // while 8 and 100000 are limited to 16 and 16384. The reversed range 1024 to 512 gives the
    // same 512 as the ordered one, and a range of zeros leaves 256 as requested.
    const Case cases[] = {
        {256, device::BufferSizeRange{512, 1024}, 512},
        {256, device::BufferSizeRange{64, 128}, 128},
        {256, std::nullopt, 256},
        {0, std::nullopt, 512},
        {8, std::nullopt, 16},
        {100000, std::nullopt, 16384},
        {256, device::BufferSizeRange{1024, 512}, 512},
        {256, device::BufferSizeRange{0, 0}, 256},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_buffer_frames(c.requested, c.range), c.frames) << c.requested;
}

// The framework makes a new fixture for each test, so no port or level carries over. Outputs are
// locals of the test body and are therefore destroyed before these members.
struct OutputFixture : ::testing::Test {
    std::shared_ptr<OutputLevel> level = new_output_level();
    sync::RepaintNotifier repaint;
    std::optional<AudioPort> attached;

    std::shared_ptr<FakeAudioHost> host_with(FakeDeviceScript device) {
        FakeHostScript script;
        script.devices = {std::move(device)};
        return std::make_shared<FakeAudioHost>(script);
    }

    // Polls until the output reports its start (attached, or a text), as the frame loop would.
    std::optional<std::string> poll_until_started(InstrumentOutput& output) {
        // After at least two seconds the helper returns a text of its own, so a stuck start fails
        // the comparison instead of hanging. An attached port also ends the loop, so a test that
        // has one attached cannot use this to wait for a second start.
        for (int i = 0; i < 1000; ++i) {
            auto text = poll_instrument_output(output, [&](AudioPort port) { attached.emplace(std::move(port)); });
            if (text || attached) return text;
            std::this_thread::sleep_for(2ms);
        }
        return std::string("no outcome");
    }
};

TEST_F(OutputFixture, StartsAttachesThePortAndPlaysTheRackAndScore) {
    auto host = host_with({});
    InstrumentOutput output = start_instrument_output(PartRole::Drums, level, repaint, host);
    // No text alone could also mean that nothing has happened yet, but the helper returns it only
    // once a port is attached.
    EXPECT_EQ(poll_until_started(output), std::nullopt);
    ASSERT_TRUE(attached);
    ASSERT_EQ(host->streams().size(), 1u);
    EXPECT_EQ(host->streams()[0]->buffer_frames, 256u);
    // The default request asks for 256 frames, and this device accepts it as a fixed buffer, so
    // there is no second attempt.
    EXPECT_EQ(host->streams()[0]->config.fixed_buffer_frames, 256u);

    auto log = std::make_shared<test_support::CallLog>();
    auto rack = build_instrument_rack(PartRole::Drums, 48000, {}, test_support::test_instrument_sources(log));
    ASSERT_TRUE(rack);
    // The rack and score go in through the port after the stream is running, as the program's
    // session side would do it.
    attached->shared().racks.publish(std::move(*rack));
    PreparedScore score = test_support::finalized_score(PartRole::Drums, {test_support::note_event(0, 240, 36)});
    attached->shared().scores.publish(
        std::make_unique<ScoreHandoff>(ScoreHandoff{{}, std::make_shared<const PreparedScore>(std::move(score)), 1}));
    level->set_playing(true);
    // The fake device runs only when stepped, so the bytes read next cannot change during the
    // check.
    host->step(4);
    const auto& bytes = host->streams()[0]->bytes;
    bool sound = false;
    // The stream's bytes are read as 32-bit floats. One sample other than zero is enough: this
    // test asks whether sound arrives, not which.
    for (std::size_t i = 0; i + 4 <= bytes.size(); i += 4) {
        float sample;
        std::memcpy(&sample, &bytes[i], 4);
        sound = sound || sample != 0.0f;
    }
    EXPECT_TRUE(sound);
    EXPECT_EQ(poll_instrument_output(output, [](AudioPort) {}), std::nullopt);
}

// The first poll after the loss returns the text and destroys the worker; the second finds no
// worker and stays quiet.
TEST_F(OutputFixture, DeviceLossIsReportedOnceAndStopsTheWorker) {
    FakeDeviceScript device;
    device.lose_device_at_buffer = 2;
    auto host = host_with(device);
    InstrumentOutput output = start_instrument_output(PartRole::Drums, level, repaint, host);
    ASSERT_EQ(poll_until_started(output), std::nullopt);
    // Three steps carry the stream past the buffer at which the device is scripted to vanish.
    host->step(3);
    EXPECT_EQ(poll_instrument_output(output, [](AudioPort) {}), "audio output device is no longer available");
    EXPECT_EQ(poll_instrument_output(output, [](AudioPort) {}), std::nullopt);
    // No waiting is needed here, because the poll that returned the text had already stopped and
    // joined the worker.
    EXPECT_TRUE(host->streams()[0]->stopped);
    // The engine is gone with its stream: publishing to its port fails.
    EXPECT_EQ(attached->shared().scores.publish(std::make_unique<ScoreHandoff>()), sync::PublishResult::closed);
}

// Whatever stage fails, the poll gives one complete text and no port is attached.
TEST_F(OutputFixture, StartFailuresBecomeOneText) {
    struct Case {
        const char* name;
        FakeDeviceScript device;
        std::string text;
    };
    // Builds a device script with a single fault, so each row below differs from a working device
    // in one setting.
    auto device_with = [](auto fault) {
        FakeDeviceScript device;
        fault(device);
        return device;
    };
    // The scripted build error hits both the fixed-buffer attempt and the retry with the default
    // buffer, which is why the first text contains it twice. The other rows fail when starting the
    // stream and when reading the format.
    const Case cases[] = {
        {"both builds fail", device_with([](auto& d) { d.build_error = "no such format"; }),
         "audio stream error: output stream failed with fixed buffer (audio stream error: no such format); "
         "default buffer also failed: audio stream error: no such format"},
        {"start fails", device_with([](auto& d) { d.start_error = "device busy"; }),
         "audio stream error: could not start the output stream: device busy"},
        {"format unreadable",
         device_with([](auto& d) { d.default_config = std::unexpected(std::string("i/o error")); }),
         "audio device error: could not read the default output format: i/o error"},
    };
    for (const Case& c : cases) {
        auto host = host_with(c.device);
        InstrumentOutput output = start_instrument_output(PartRole::Drums, level, repaint, host);
        EXPECT_EQ(poll_until_started(output), c.text) << c.name;
        // The fixture is shared by all rows, so a port attached by one would end the next row's
        // polling early.
        EXPECT_FALSE(attached) << c.name;
    }
    // A host without a default device fails before there is any stream to build, so it needs a
    // host script of its own.
    FakeHostScript none;
    none.default_device.reset();
    InstrumentOutput output =
        start_instrument_output(PartRole::Drums, level, repaint, std::make_shared<FakeAudioHost>(none));
    EXPECT_EQ(poll_until_started(output), "audio device error: no default output device available");
}

// A refusal of the fixed size alone is not an error: the start succeeds, no text appears, and the
// one stream recorded has no fixed buffer size.
TEST_F(OutputFixture, ARefusedFixedBufferFallsBackWithoutATrace) {
    FakeDeviceScript device;
    device.refuse_fixed_buffer = true;
    auto host = host_with(device);
    InstrumentOutput output = start_instrument_output(PartRole::Drums, level, repaint, host);
    EXPECT_EQ(poll_until_started(output), std::nullopt);
    ASSERT_EQ(host->streams().size(), 1u);
    EXPECT_EQ(host->streams()[0]->config.fixed_buffer_frames, std::nullopt);
}

// The device takes 300 ms to build but the start waits only 100 ms, so the text must come while
// the build is still running.
TEST_F(OutputFixture, ASlowDeviceTimesOutAndLeavesNothingPlaying) {
    FakeDeviceScript device;
    device.build_delay = 300ms;
    auto host = host_with(device);
    InstrumentOutput output = start_instrument_output(PartRole::Drums, level, repaint, host, OutputTimings{100ms});
    EXPECT_EQ(poll_until_started(output), "audio stream start timed out after 100 ms");
    // The build has about 200 ms left when the timeout is reported, so 400 ms leaves room for it
    // to finish and be dropped.
    std::this_thread::sleep_for(400ms);  // the late worker finds nobody waiting and drops its stream
    // A stream may have been recorded or not; the rule is only that none is left playing and not
    // stopped.
    for (const auto& stream : host->streams()) EXPECT_FALSE(stream->playing && !stream->stopped);
}

// Covers the poll that finds the channel still empty and the destructor of a running output.
TEST_F(OutputFixture, AnEarlyPollChangesNothingAndDroppingStopsTheDeviceThread) {
    FakeDeviceScript device;
    // The delay keeps the start pending, so the poll right after it has no result to take.
    device.build_delay = 50ms;
    auto host = host_with(device);
    {
        InstrumentOutput output = start_instrument_output(PartRole::Drums, level, repaint, host);
        EXPECT_EQ(poll_instrument_output(output, [&](AudioPort) { FAIL() << "nothing to attach yet"; }), std::nullopt);
        ASSERT_EQ(poll_until_started(output), std::nullopt);
    }
    // Checked straight after the scope ends, without a sleep, because the destructor itself must
    // wait for the stream to stop.
    EXPECT_TRUE(host->streams()[0]->stopped) << "dropping the handle returns after the stream stopped";
}

// A long run on a paced device thread while the session side keeps publishing racks and scores:
// the data callback allocates, frees and locks nothing.
TEST_F(OutputFixture, TheDeviceThreadNeitherAllocatesNorLocks) {
    FakeDeviceScript device;
    // Heap and lock calls are counted only inside the device callbacks, so the many allocations
    // this test makes between steps do not count.
    device.count_in_callbacks = true;
    auto host = host_with(device);
    InstrumentOutput output = start_instrument_output(PartRole::Drums, level, repaint, host);
    ASSERT_EQ(poll_until_started(output), std::nullopt);
    level->set_playing(true);
    auto log = std::make_shared<test_support::CallLog>();
    auto sources = test_support::test_instrument_sources(log);
    // Clears the counts once the start is over, so that only the loop below is measured.
    test_support::reset_armed_counts();
    for (std::uint64_t generation = 1; generation <= 200; ++generation) {
        // Values the engine has finished with are freed here, on the session side; freeing them in
        // the callback would break the rule under test.
        attached->shared().racks.reclaim_parked();
        // A new rack goes out in rounds 1, 21, 41 and so on up to 181, ten in all, while a new
        // score goes out in every round.
        if (generation % 20 == 1) {
            attached->shared().racks.publish(std::move(*build_instrument_rack(PartRole::Drums, 48000, {}, sources)));
        }
        attached->shared().scores.reclaim_parked();
        // Keys run from 36 to 41, so neighbouring scores differ: round 1 uses 37, round 5 uses 41
        // and round 6 uses 36 again.
        const auto key = static_cast<std::uint8_t>(36 + generation % 6);
        PreparedScore score = test_support::finalized_score(PartRole::Drums, {test_support::note_event(0, 240, key)},
                                                            {.length_ticks = 960});
        attached->shared().scores.publish(std::make_unique<ScoreHandoff>(
            ScoreHandoff{{}, std::make_shared<const PreparedScore>(std::move(score)), generation}));
        host->step(4);
    }
    // 200 rounds of 4 steps make 800 callbacks. Without this check, the zero counts below would
    // also pass if the callback had never run.
    EXPECT_GE(host->streams()[0]->callbacks, 800u);
#if !defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer brings its own allocator, so the heap count is checked only in builds
    // without it; the lock count is checked in both.
    EXPECT_EQ(test_support::armed_heap_calls(), 0u);
#endif
    EXPECT_EQ(test_support::armed_lock_calls(), 0u);
}

// An output built from an error text never had an engine, so the publish is refused before the
// null processor is wrapped or sent.
TEST(PublishInsert, ADroppedOutputIsOffline) {
    InstrumentOutput failed(std::string("no threads"));
    EXPECT_EQ(publish_insert_processor(failed, nullptr).error(), "Device offline");
}

}  // namespace
}  // namespace tarvel::player
