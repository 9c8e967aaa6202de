/*
 * Checks how the insert's status key and preparation flag change across calls, using a real slot
 * with a fixture plug-in and a scripted audio device. Tests load the slot first, then call the
 * update repeatedly with or without an output, and alter the slot's flags or the state in between
 * to tell a fresh report from one that merely persisted. A separate table test maps each result
 * code to its key without any plug-in.
 */
#include "player-kit/inserts/insert_status/detail/insert_status.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "base-core/base64.hpp"
#include "test-support/fake_audio/fake_audio_host.hpp"
#include "test-support/vst3-fixtures/fixture_test.hpp"

namespace tarvel::player_kit {
namespace {

using namespace std::chrono_literals;
using player::InsertStatus;

class InsertStatusTest : public vst3fixture::FixturePlugInTest {
protected:
    // Call this first: `own_state` reads the descriptor of the plug-in chosen here. It installs
    // without an output, so no rate is involved yet.
    player::InsertSlot& loaded_slot() {
        use("fixture_gain");
        slot.emplace(std::make_shared<vst3host::ModuleRegistry>(), "Tarvel");
        EXPECT_EQ(player::install_insert(*slot, loaded.descriptor, nullptr), InsertStatus::done);
        return *slot;
    }
    // A saved state of the loaded gain plug-in (its component state is the level, a double).
    player::InsertState own_state() const {
        const double gain = 0.25;
        std::uint8_t bytes[sizeof gain];
        // The state text is the base64 of the double's own bytes, so it follows the number format
        // of the machine running the test.
        std::memcpy(bytes, &gain, sizeof gain);
        return {loaded.descriptor.uid,      loaded.descriptor.name,
                loaded.descriptor.vendor,   false,
                base::encode_base64(bytes), {}};
    }
    // A started output on the scripted device at `rate`.
    player::InstrumentOutput& running_output(std::uint32_t rate) {
        test_support::FakeDeviceScript device;
        device.default_config =
            device::OutputConfig{rate, 2, device::SampleFormat::f32, device::BufferSizeRange{16, 4096}};
        test_support::FakeHostScript script;
        script.devices = {device};
        host = std::make_shared<test_support::FakeAudioHost>(script);
        output.emplace(player::start_instrument_output(player::PartRole::Drums, level, repaint, host));
        // The port arrives through polling, so this waits up to about two seconds (1000 tries, 2
        // ms apart) and stops as soon as it is there. A port kept from an earlier call would end
        // the loop at once, so call this once per test.
        for (int i = 0; i < 1000 && !port; ++i) {
            (void)player::poll_instrument_output(*output, [&](player::AudioPort p) { port.emplace(std::move(p)); });
            if (!port) std::this_thread::sleep_for(2ms);
        }
        EXPECT_TRUE(port);
        return *output;
    }
    // The slot goes before the output, and both before the base class's tear-down; left to their
    // destructors, they would outlive it.
    void TearDown() override {
        slot.reset();
        output.reset();
        FixturePlugInTest::TearDown();
    }

    InsertStatusState state;
    std::shared_ptr<player::OutputLevel> level = player::new_output_level();
    sync::RepaintNotifier repaint;
    std::shared_ptr<test_support::FakeAudioHost> host;
    std::optional<player::AudioPort> port;
    std::optional<player::InstrumentOutput> output;
    std::optional<player::InsertSlot> slot;
};

TEST_F(InsertStatusTest, AnAudioSideErrorIsReportedOnce) {
    player::InsertSlot& s = loaded_slot();
    s.flags.error->store(true);
    const InsertStatusView first = update_insert_status(state, s, nullptr, 1.0f);
    EXPECT_EQ(first.status_key, "vstError");
    EXPECT_EQ(first.loaded_name, loaded.descriptor.name);
    EXPECT_FALSE(s.flags.error->load()) << "taken in one exchange";
    // A key stays until something replaces it, so it is cleared by hand; otherwise the old
    // "vstError" would look like a second report.
    state.key.reset();
    EXPECT_EQ(update_insert_status(state, s, nullptr, 1.0f).status_key, std::nullopt) << "not reported again";
    EXPECT_EQ(update_insert_status(state, s, nullptr, 1.0f).bypassed, false);
    s.flags.bypass->store(true);
    EXPECT_TRUE(update_insert_status(state, s, nullptr, 1.0f).bypassed);
}

TEST_F(InsertStatusTest, PreparedOncePerStartedOutput) {
    player::InsertSlot& s = loaded_slot();
    (void)update_insert_status(state, s, nullptr, 1.0f);
    EXPECT_FALSE(state.prepared) << "no output, no preparation";
    player::InstrumentOutput& out = running_output(44100);
    (void)update_insert_status(state, s, &out, 1.0f);
    EXPECT_TRUE(state.prepared);
    EXPECT_EQ(s.prepared_rate, 44100u);
    s.prepared_rate = 1;  // a second preparation would set the rate again
    (void)update_insert_status(state, s, &out, 1.0f);
    EXPECT_EQ(s.prepared_rate, 1u) << "prepared once";
    forget_insert_preparation(state);
    (void)update_insert_status(state, s, &out, 1.0f);
    EXPECT_EQ(s.prepared_rate, 44100u) << "prepared again after the audio restart";
}

TEST_F(InsertStatusTest, RestoreResultsSetOrClearTheKey) {
    player::InsertSlot& s = loaded_slot();
    // A stale key set beforehand, so that an empty key afterwards proves success cleared it.
    state.key = "vstMissing";
    restore_insert_from_state(state, s, own_state(), nullptr);
    EXPECT_EQ(state.key, std::nullopt) << "the loaded plug-in's own state succeeds and clears the key";

    player::InsertState foreign = own_state();
    // A uid unlike the loaded plug-in's rules out applying the state to it, which forces the
    // lookup.
    foreign.uid = "0123456789abcdef0123456789abcdef";
    foreign.name = "Elsewhere";
    restore_insert_from_state(state, s, foreign, nullptr);
    EXPECT_EQ(state.key, "vstIncompatible") << "the drum part has no companion, so its lookup answers code 1";
    // With no output the preparation step is skipped, and the poll's `done` leaves the key alone.
    const InsertStatusView view = update_insert_status(state, s, nullptr, 1.0f);
    EXPECT_EQ(view.status_key, "vstIncompatible") << "a poll with nothing to report keeps the key";
}

TEST(InsertStatusKeys, EveryResultCode) {
    struct Case {
        InsertStatus status;
        std::optional<std::string_view> key;
    };
    const Case cases[] = {{InsertStatus::missing, "vstMissing"}, {InsertStatus::incompatible, "vstIncompatible"},
                          {InsertStatus::error, "vstError"},     {InsertStatus::window, "vstWindow"},
                          {InsertStatus::device, "device"},      {InsertStatus::done, std::nullopt}};
    for (const Case& c : cases) EXPECT_EQ(insert_result_key(c.status), c.key);
}

}  // namespace
}  // namespace tarvel::player_kit
