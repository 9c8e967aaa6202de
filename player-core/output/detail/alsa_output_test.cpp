// The standalone's output on real ALSA, end to end, without a sound card: the default PCM is
// redirected into a FIFO (while the program starts, before any ALSA call), and what the device got
// is compared with an offline render of the same score through the same gain and conversion.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "device-core/alsa/alsa_host.hpp"
#include "player-core/output/instrument_output.hpp"
#include "test-support/alsa_fifo/alsa_fifo.hpp"
#include "test-support/scores/test_scores.hpp"
#include "test-support/test_instruments/test_instruments.hpp"

namespace tarvel::player {
namespace {

using namespace std::chrono_literals;

// A namespace-scope object, so it is constructed before main runs and lives until the program
// exits; the reader in the test opens the FIFO it names.
const test_support::RedirectedPcm redirected_pcm;

// Each call makes the score anew. The comparison below rests on the device run and the offline
// render getting equal scores from it.
std::shared_ptr<const PreparedScore> groove() { return test_support::drum_groove({.length_ticks = 1920}); }

// Every call builds a separate rack with its own call log, so the device engine and the offline
// engine share no instrument state. The 48000 must match the rate of the engine that plays it.
std::unique_ptr<InstrumentRack> test_rack() {
    return std::move(*build_instrument_rack(
        PartRole::Drums, 48000, {}, test_support::test_instrument_sources(std::make_shared<test_support::CallLog>())));
}

// Division drops an incomplete last sample: 10 bytes give 2 floats and 8 copied bytes. The copy
// also avoids reading floats through a byte pointer.
std::vector<float> as_floats(const std::vector<std::uint8_t>& bytes) {
    std::vector<float> samples(bytes.size() / 4);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 4);
    return samples;
}

// The same engine, rendered offline in the device's 256-frame chunks and converted to f32.
std::vector<float> offline_render(std::shared_ptr<const PreparedScore> score, std::size_t frames) {
    auto [port, render] = new_render_engine(PartRole::Drums, 48000);
    // Rack and score are published before the first chunk is rendered, so this render has no
    // silent wait in front of the score, unlike the device run.
    port.shared().racks.publish(test_rack());
    port.shared().scores.publish(std::make_unique<ScoreHandoff>(ScoreHandoff{{}, std::move(score), 1}));
    auto [feed, inserts] = sync::new_mailbox<InsertFeedValue>(4);
    OutputEngine engine;
    engine.render = std::move(render);
    engine.inserts = std::move(inserts);
    engine.level = new_output_level();
    engine.level->set_playing(true);
    engine.context = std::make_unique<InsertContext>();
    engine.current_gain = engine.level->target_gain();
    engine.device = device::make_device_scratch(256, 2, 48000);
    engine.device.promote_pending = 0;
    std::vector<float> out(frames * 2);
    // 512 floats are 256 stereo frames. For 48000 frames the buffer holds 96000 floats: 187 full
    // chunks and a last one of 256 floats, which the min keeps inside the buffer.
    for (std::size_t done = 0; done < out.size(); done += 512) {
        device::fill_device_buffer<float>(
            std::span<float>(out.data() + done, std::min<std::size_t>(512, out.size() - done)), engine.device,
            [&](float* l, float* r, std::size_t n) { render_output(engine, l, n, r, n); },
            [](std::uint32_t, std::uint32_t) {});
    }
    return out;
}

// The index counts interleaved floats, not frames. A wholly silent buffer gives its size, which
// the caller tests for before indexing.
std::size_t first_sound(const std::vector<float>& samples) {
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] != 0.0f) return i;
    }
    return samples.size();
}

TEST(AlsaOutput, TheDeviceGetsExactlyTheOfflineRender) {
    constexpr std::size_t kept_frames = 48000;
    // The reader starts held and is released only once rack and score are published. It keeps
    // 48000 frames of two 4-byte samples, 384000 bytes.
    test_support::FifoReader reader(redirected_pcm.fifo(), kept_frames * 2 * 4, test_support::FifoReader::Start::held);
    auto level = new_output_level();
    level->set_playing(true);
    std::shared_ptr<device::AudioHost> host = device::make_alsa_host();
    InstrumentOutput output = start_instrument_output(PartRole::Drums, level, sync::RepaintNotifier{}, host);
    std::optional<AudioPort> port;
    // At least two seconds of polling before the test gives up; any text from the poll is a failed
    // start and ends it at once.
    for (int i = 0; i < 2000 && !port; ++i) {
        auto text = poll_instrument_output(output, [&](AudioPort attached) { port.emplace(std::move(attached)); });
        ASSERT_EQ(text, std::nullopt);
        std::this_thread::sleep_for(1ms);
    }
    ASSERT_TRUE(port);
    port->shared().racks.publish(test_rack());
    port->shared().scores.publish(std::make_unique<ScoreHandoff>(ScoreHandoff{{}, groove(), 1}));
    reader.release();
    ASSERT_TRUE(reader.wait_for_bytes());
    const std::vector<float> device_samples = as_floats(reader.kept());
    { InstrumentOutput stopped = std::move(output); }

    const std::size_t start = first_sound(device_samples);
    ASSERT_LT(start, device_samples.size()) << "the score never reached the device";
    // How many chunks of silence come before the score depends on timing, so only the position
    // inside a 512-float chunk is compared. A first sound at 5122 and one at 2 both leave 2.
    ASSERT_EQ(start % 512, first_sound(offline_render(groove(), 2048)) % 512) << "the score starts on a chunk boundary";
    const std::vector<float> offline = offline_render(groove(), kept_frames);
    const std::size_t offline_start = first_sound(offline);
    // The two starts are lined up and the rest must match bit for bit in value, with no tolerance.
    // The offline index stays in range as long as the offline start is not later than the
    // device's.
    const std::size_t compared = device_samples.size() - start;
    for (std::size_t i = 0; i < compared; ++i) {
        ASSERT_EQ(device_samples[start + i], offline[offline_start + i]) << "sample " << i;
    }
}

}  // namespace
}  // namespace tarvel::player
