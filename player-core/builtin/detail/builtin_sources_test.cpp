#include "player-core/builtin/builtin_sources.hpp"

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "player-core/stream/render/render_engine.hpp"
#include "test-support/heap/heap_counter.hpp"
#include "test-support/scores/test_scores.hpp"

namespace tarvel::player {
namespace {

// Renders a played note for a while; true when every sample is finite and some are not zero.
bool sounds(PartInstrument& instrument, const PlayedNote& note) {
    part_note(instrument, note, true);
    std::vector<float> left(512), right(512);
    bool heard = false;
    for (int block = 0; block < 16; ++block) {
        render_part_instrument(instrument, left.data(), left.size(), right.data(), right.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (!std::isfinite(left[i]) || !std::isfinite(right[i])) return false;
            heard = heard || left[i] != 0.0f;
        }
    }
    return heard;
}

TEST(BuiltinSources, EveryPartSoundsAt48kHz) {
    struct Case {
        PartRole part;
        PlayedNote note;
    };
    const Case cases[] = {
        {PartRole::Drums, {38, 38, 100, 0, false, 0}},
        {PartRole::Keys, {60, 1, 100, 0, false, 0}},
    };
    const InstrumentSources sources = builtin_instrument_sources();
    for (const Case& c : cases) {
        auto instrument = build_part_instrument(c.part, 48000, Sound{}, sources);
        ASSERT_TRUE(instrument) << instrument.error();
        EXPECT_TRUE(sounds(*instrument, c.note)) << static_cast<int>(c.part);
    }
}

TEST(BuiltinSources, ThePianoIgnoresANoteOffForAKeyItDoesNotHold) {
    auto instrument = build_part_instrument(PartRole::Keys, 48000, Sound{}, builtin_instrument_sources());
    ASSERT_TRUE(instrument);
    instrument->piano->note_off(61);
    instrument->piano->note_on(60, 0.8f);
    instrument->piano->note_off(61);
    std::vector<float> left(4096), right(4096);
    instrument->piano->render(left.data(), right.data(), left.size());
    float peak = 0.0f;
    for (float sample : left) peak = std::max(peak, std::fabs(sample));
    EXPECT_GT(peak, 0.0f) << "the held key still sounds";
}

// The render engine on the real kit, a minute of audio in 512-frame blocks, while another thread
// builds and publishes racks of twelve synthesizers, publishes scores whose channel mixes ramp the
// kit's gains, reclaims what the audio side parked and queues auditions: the render thread
// allocates, frees and locks nothing, at a rate FluidSynth runs directly and at one it runs at half
// rate behind the upsampler.
class RealKitEngine : public testing::TestWithParam<std::uint32_t> {};

TEST_P(RealKitEngine, TheRenderThreadNeverAllocatesFreesOrLocks) {
    const std::uint32_t rate = GetParam();
    const InstrumentSources sources = builtin_instrument_sources();
    auto [port, engine] = new_render_engine(PartRole::Drums, rate);
    const auto score = test_support::drum_groove();
    const auto publish = [&, &port = port](std::uint64_t generation) {
        port.shared().racks.reclaim_parked();
        port.shared().scores.reclaim_parked();
        if (generation % 4 == 1) {
            auto rack = build_instrument_rack(PartRole::Drums, rate, Sound{}, sources);
            ASSERT_TRUE(rack) << rack.error();
            ASSERT_EQ(port.shared().racks.publish(std::move(*rack)), sync::PublishResult::ok);
        }
        std::array<Channel, 6> channels{};
        channels[generation % 6].pan = static_cast<std::int8_t>(generation % 2 == 0 ? 60 : -60);
        channels[(generation + 3) % 6].db = -6;
        ASSERT_EQ(
            port.shared().scores.publish(std::make_unique<ScoreHandoff>(ScoreHandoff{channels, score, generation})),
            sync::PublishResult::ok);
    };
    publish(1);
    std::atomic<bool> done{false};
    std::thread producer([&, &port = port] {
        for (std::uint64_t generation = 2; !done.load(); ++generation) {
            publish(generation);
            queue_audition_note(port, {60, 38, 0, 90, 0});
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    test_support::reset_armed_counts();
    // At least a minute, and on until the engine has taken a few dozen hand-offs and racks.
    constexpr std::uint64_t generations = 24;
    std::thread render([&, &engine = engine] {
        std::vector<float> left(512), right(512);
        const std::uint32_t minute = rate * 60 / 512;
        test_support::arm_thread_counting();
        for (std::uint32_t block = 0;
             block < 20 * minute && (block < minute || engine.status->generation < generations); ++block)
            render_engine_block(engine, {std::nullopt, std::nullopt, true}, left.data(), left.size(), right.data(),
                                right.size(), true, nullptr, InsertMode::none);
        test_support::disarm_thread_counting();
    });
    render.join();
    done.store(true);
    producer.join();
    EXPECT_GE(engine.status->generation.load(), generations);
    if constexpr (test_support::counts_heap_calls) {
        EXPECT_EQ(test_support::armed_heap_calls(), 0u);
    }
    if constexpr (test_support::counts_lock_calls) {
        EXPECT_EQ(test_support::armed_lock_calls(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Rates, RealKitEngine, testing::Values(48000u, 192000u));

}  // namespace
}  // namespace tarvel::player
