// The built plug-in with the host's threads: the audio thread allocates, frees and waits on nothing
// while the host's other thread saves, loads, automates and sets up again.

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "test-support/heap/heap_counter.hpp"
#include "test-support/vst_plugin/bundle_host.hpp"

namespace tarvel::plugin {
namespace {

using test_support::ProcessBlock;
using test_support::RecordingEvents;
using test_support::ScriptedStream;

std::unique_ptr<vst3host::Vst3Instance> make() {
    auto instance = test_support::host_bundle_instance(TARVEL_PLUGIN_BUNDLE, 48000.0, 512);
    EXPECT_TRUE(instance) << instance.error();
    return instance ? std::move(*instance) : nullptr;
}

// Every sample is finite and none subnormal.
TEST(HostedThreads, TheAudioThreadAllocatesAndWaitsOnNothing) {
    auto instance = make();
    ASSERT_TRUE(instance);
    auto events = RecordingEvents::create();
    auto changes = test_support::ScriptedChanges::of({test_support::QueuePoints{0, {{100, 0.4}, {300, 0.9}}}});
    ProcessBlock block(512);
    block.data.outputEvents = events.get();
    ASSERT_EQ(instance->processor->process(block.data), vst3::kResultOk);  // the first block takes the score
    test_support::reset_armed_counts();
    for (int i = 1; i < 400; ++i) {
        // Rounded to 1/1920 beat as Ardour sends it, so the cursor takes up the difference as it plays.
        block.set_clock({.tempo = 120.0, .quarter_notes = std::round(i * 512.0 / 24000.0 * 1920.0) / 1920.0});
        block.data.inputParameterChanges = i % 7 == 0 ? changes.get() : nullptr;
        events->events.clear();
        test_support::arm_thread_counting();
        const vst3::tresult result = instance->processor->process(block.data);
        test_support::disarm_thread_counting();
        ASSERT_EQ(result, vst3::kResultOk);
        for (float s : block.left) ASSERT_TRUE(std::isfinite(s) && std::fpclassify(s) != FP_SUBNORMAL);
    }
    if (test_support::counts_heap_calls) {
        EXPECT_EQ(test_support::armed_heap_calls(), 0u);
    }
    if (test_support::counts_lock_calls) {
        EXPECT_EQ(test_support::armed_lock_calls(), 0u);
    }
}

// The audio thread renders on while the host's other thread calls everything else; every block is
// finite and either rendered or, while set-up holds the processor, silent.
TEST(HostedThreads, ProcessRunsBesideStateParameterAndSetupCalls) {
    auto instance = make();
    ASSERT_TRUE(instance);
    std::atomic<bool> done{false};
    std::atomic<int> rendered{0}, busy{0}, broken{0};
    std::jthread audio([&] {
        auto events = RecordingEvents::create();
        ProcessBlock block(512);
        block.data.outputEvents = events.get();
        for (int i = 0; !done.load() || i < 50; ++i) {
            // Rounded to 1/1920 beat as Ardour sends it, so the cursor takes up the difference as it plays.
            block.set_clock({.tempo = 120.0, .quarter_notes = std::round(i * 512.0 / 24000.0 * 1920.0) / 1920.0});
            events->events.clear();
            const vst3::tresult result = instance->processor->process(block.data);
            if (result == vst3::kResultOk) ++rendered;
            if (result == vst3::kResultFalse) ++busy;
            if (result != vst3::kResultOk && result != vst3::kResultFalse) ++broken;
            for (float s : block.left) {
                if (!std::isfinite(s)) ++broken;
            }
        }
    });
    vst3::IComponent& component = *instance->component;
    vst3::IEditController& controller = *instance->controller;
    vst3::IAudioProcessor& processor = *instance->processor;
    for (int round = 0; round < 6; ++round) {
        auto saved = ScriptedStream::over();
        EXPECT_EQ(component.getState(saved.get()), vst3::kResultOk);
        auto load = ScriptedStream::over(saved->bytes);
        EXPECT_EQ(controller.setState(load.get()), vst3::kResultOk);
        EXPECT_EQ(controller.setParamNormalized(0, round / 6.0), vst3::kResultOk);
        EXPECT_GE(controller.getParamNormalized(0), 0.0);
        component.activateBus(vst3::kEvent, vst3::kOutput, 0, round % 2);
        EXPECT_EQ(processor.setProcessing(0), vst3::kResultOk);
        EXPECT_EQ(component.setActive(0), vst3::kResultOk);
        vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 512, round % 2 ? 44100.0 : 48000.0};
        EXPECT_EQ(processor.setupProcessing(setup), vst3::kResultOk);
        EXPECT_EQ(component.setActive(1), vst3::kResultOk);
        EXPECT_EQ(processor.setProcessing(1), vst3::kResultOk);
    }
    done.store(true);
    audio.join();
    EXPECT_EQ(broken.load(), 0);
    EXPECT_GT(rendered.load(), 0);
}

}  // namespace
}  // namespace tarvel::plugin
