#pragma once
// The built plug-in bundle in our own VST3 host: the module loaded and an instance built through the
// host's own path (output-only buses, set-up, activation, a restored state), then driven on a host
// clock that the test moves: blocks of chosen sizes, tempo changes, jumps and stops, with the audio
// and the note events collected at their frames from the start.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "test-support/vst_plugin/plugin_host.hpp"
#include "vst3-host-core/runtime/instance.hpp"

namespace tarvel::test_support {

// An instance of the bundle's first class at the rate and block size, optionally restored from state.
[[nodiscard]] std::expected<std::unique_ptr<vst3host::Vst3Instance>, std::string> host_bundle_instance(
    const std::filesystem::path& bundle, double sample_rate, std::uint64_t max_block, bool offline = false,
    const std::optional<std::vector<std::uint8_t>>& state = std::nullopt);

struct TimedEvent {
    std::uint64_t frame = 0;  // from the timeline's start
    vst3::Event event{};
};

// What a timeline rendered so far.
struct Rendered {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<TimedEvent> events;
    std::vector<vst3::tresult> results;

    // (frame, key) of every note-on.
    [[nodiscard]] std::vector<std::pair<std::uint64_t, std::int16_t>> note_ons() const;
    [[nodiscard]] std::vector<float> interleaved() const;
};

// A host transport over one processor: its position moves with the frames rendered at the tempo.
class HostTimeline {
public:
    HostTimeline(vst3::IAudioProcessor& processor, double sample_rate);

    // Renders `frames` frames in blocks whose sizes cycle through `block_sizes`.
    void render(std::uint64_t frames, std::span<const std::int32_t> block_sizes);
    void render(std::uint64_t frames, std::int32_t block_size = 512);

    double tempo = 120.0;
    double quarter_notes = 0.0;  // the host's position at the next block
    bool playing = true;
    std::int32_t mode = vst3::kRealtime;
    vst3::IParameterChanges* changes = nullptr;  // handed to the next block only
    Rendered out;

private:
    vst3::IAudioProcessor& processor_;
    double sample_rate_;
    vst3host::ComPtr<RecordingEvents> events_ = RecordingEvents::create();
};

// The frame the timeline gives a score tick at a constant tempo from position 0.
[[nodiscard]] std::uint64_t tick_frame_at(std::uint64_t tick, std::uint16_t ticks_per_beat, double tempo,
                                          double sample_rate);

}  // namespace tarvel::test_support
