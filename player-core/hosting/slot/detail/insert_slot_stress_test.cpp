// The slot on the window thread, its processor in a playing output's callback and the plug-in's
// component handler on an editor thread, all at once: run under the tsan preset, it shows the
// flags, the processor hand-over and the instance's lock keep them apart.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "player-core/hosting/slot/insert_slot.hpp"
#include "test-support/fake_audio/fake_audio_host.hpp"
#include "test-support/vst3-fixtures/fixture_test.hpp"

namespace tarvel::player {
namespace {

using namespace std::chrono_literals;

class InsertSlotStress : public vst3fixture::FixturePlugInTest {};

TEST_F(InsertSlotStress, WindowAudioAndEditorThreadsShareOneInsert) {
    use("fixture_instrument");
    test_support::FakeDeviceScript device;
    device.pacing = test_support::FakePacing::real_time;
    device.default_buffer_frames = 256;
    test_support::FakeHostScript script;
    script.devices = {device};
    auto host = std::make_shared<test_support::FakeAudioHost>(script);
    auto level = new_output_level();
    level->set_playing(true);
    sync::RepaintNotifier repaint;
    InstrumentOutput output = start_instrument_output(PartRole::Drums, level, repaint, host);
    std::optional<AudioPort> port;
    // The output starts in the background and hands its port over through a poll, so the test
    // waits for it, for at most 1000 rounds of 2 ms, about two seconds.
    for (int i = 0; i < 1000 && !port; ++i) {
        ASSERT_EQ(poll_instrument_output(output, [&](AudioPort p) { port.emplace(std::move(p)); }), std::nullopt);
        if (!port) std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(port);

    InsertSlot slot(std::make_shared<vst3host::ModuleRegistry>(), "Tarvel");
    ASSERT_EQ(install_insert(slot, loaded.descriptor, &output), InsertStatus::done);
    control->misbehave.quiet = true;

    std::atomic<bool> stop{false};
    // Fetched before the editor thread starts, so that thread works on its own reference and never
    // reads slot.insert, which belongs to the window thread.
    vst3host::ComPtr<vst3host::HostComponentHandler> handler = slot.insert->cell->instance->handler;
    std::thread editor([&] {
        for (int i = 0; !stop; ++i) {
            handler->beginEdit(0);
            // Values run from 0.0 to 0.9 and start over: round 37 sends 0.7.
            handler->performEdit(0, (i % 10) / 10.0);
            handler->endEdit(0);
            if (i % 50 == 0) handler->restartComponent(vst3::kParamValuesChanged);
            std::this_thread::yield();
        }
    });
    const auto end = std::chrono::steady_clock::now() + 300ms;
    for (int i = 0; std::chrono::steady_clock::now() < end; ++i) {
        // Bypass is on in rounds 0, 3, 6 and so on, so the processor keeps switching between both
        // states while it is also being replaced.
        slot.flags.bypass->store(i % 3 == 0);
        EXPECT_TRUE(capture_insert_state(slot));
        // The output's rate does not change here, so this swaps in a new processor without
        // preparing the plug-in again.
        EXPECT_EQ(prepare_insert_for_rate(slot, output), InsertStatus::done);
        (void)take_insert_error(slot);
        EXPECT_EQ(poll_insert(slot, &output, 1.0f), InsertStatus::done);
        std::this_thread::sleep_for(1ms);
    }
    // The editor loop ends only on this flag, so it is set before the join. The join in turn comes
    // before the removal, so no handler call can overlap the plug-in's teardown.
    stop = true;
    editor.join();
    EXPECT_EQ(remove_insert(slot, &output), InsertStatus::done);
    EXPECT_FALSE(take_insert_error(slot));
}

}  // namespace
}  // namespace tarvel::player
