#pragma once
// What a host hands the plug-in's objects, written for tests: a stream that can be told to read in
// small pieces or to fail, parameter changes holding given points, an event list that records, and
// one process block with its buffers, context and lists.

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "vst3-abi/processing.hpp"
#include "vst3-host-core/com/host_object.hpp"

namespace tarvel::test_support {

// A byte stream over `bytes`: reads hand out at most `piece` bytes per call with `read_result`;
// writes append with `write_result` (and write nothing when that is not kResultOk).
class ScriptedStream final : public vst3host::HostObject<ScriptedStream, vst3::IBStream> {
public:
    static vst3host::ComPtr<ScriptedStream> over(std::vector<std::uint8_t> bytes = {});

    vst3::tresult read(void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead) override;
    vst3::tresult write(void* buffer, std::int32_t numBytes, std::int32_t* numBytesWritten) override;
    vst3::tresult seek(std::int64_t pos, std::int32_t mode, std::int64_t* result) override;
    vst3::tresult tell(std::int64_t* pos) override;

    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
    std::size_t piece = SIZE_MAX;
    vst3::tresult read_result = vst3::kResultOk;
    vst3::tresult write_result = vst3::kResultOk;
    std::size_t read_calls = 0;

private:
    friend class vst3host::HostObject<ScriptedStream, vst3::IBStream>;
    ScriptedStream() = default;
    ~ScriptedStream() = default;
};

// The plug-in's state as a host stores it: the little-endian length (the payload's, unless given),
// then the payload.
[[nodiscard]] std::vector<std::uint8_t> state_blob(std::string_view payload,
                                                   std::optional<std::uint32_t> length = std::nullopt);

// One queue's points, as a host would deliver them.
struct QueuePoints {
    vst3::ParamID id = 0;
    std::vector<std::pair<std::int32_t, double>> points;  // offset, value
    vst3::tresult point_result = vst3::kResultOk;
};

class ScriptedQueue final : public vst3host::HostObject<ScriptedQueue, vst3::IParamValueQueue> {
public:
    explicit ScriptedQueue(QueuePoints points) : points_(std::move(points)) {}
    vst3::ParamID getParameterId() override { return points_.id; }
    std::int32_t getPointCount() override { return static_cast<std::int32_t>(points_.points.size()); }
    vst3::tresult getPoint(std::int32_t index, std::int32_t& sampleOffset, vst3::ParamValue& value) override;
    vst3::tresult addPoint(std::int32_t, vst3::ParamValue, std::int32_t&) override { return vst3::kResultFalse; }

private:
    friend class vst3host::HostObject<ScriptedQueue, vst3::IParamValueQueue>;
    ~ScriptedQueue() = default;
    QueuePoints points_;
};

// The queues of one block; a null entry stands for a queue the host fails to hand out.
class ScriptedChanges final : public vst3host::HostObject<ScriptedChanges, vst3::IParameterChanges> {
public:
    static vst3host::ComPtr<ScriptedChanges> of(const std::vector<std::optional<QueuePoints>>& queues);
    std::int32_t getParameterCount() override { return static_cast<std::int32_t>(queues_.size()); }
    vst3::IParamValueQueue* getParameterData(std::int32_t index) override;
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID&, std::int32_t&) override { return nullptr; }

private:
    friend class vst3host::HostObject<ScriptedChanges, vst3::IParameterChanges>;
    ScriptedChanges() = default;
    ~ScriptedChanges() = default;
    std::vector<vst3host::ComPtr<ScriptedQueue>> queues_;
};

// Keeps every added event, with room reserved so that adding allocates nothing.
class RecordingEvents final : public vst3host::HostObject<RecordingEvents, vst3::IEventList> {
public:
    static vst3host::ComPtr<RecordingEvents> create(std::size_t capacity = 1 << 16);
    std::int32_t getEventCount() override { return static_cast<std::int32_t>(events.size()); }
    vst3::tresult getEvent(std::int32_t index, vst3::Event& e) override;
    vst3::tresult addEvent(vst3::Event& e) override;

    std::vector<vst3::Event> events;

private:
    friend class vst3host::HostObject<RecordingEvents, vst3::IEventList>;
    RecordingEvents() = default;
    ~RecordingEvents() = default;
};

// The host's transport for one block.
struct HostClock {
    double tempo = 120.0;
    double quarter_notes = 0.0;
    bool playing = true;
    bool tempo_valid = true;
    bool position_valid = true;
};

// One process call's data over owned buffers: stereo out, a context, the event list and changes.
struct ProcessBlock {
    explicit ProcessBlock(std::int32_t frames, double sample_rate = 48000.0);
    ProcessBlock(const ProcessBlock&) = delete;
    ProcessBlock& operator=(const ProcessBlock&) = delete;

    void set_clock(const HostClock& clock);
    // Fills both channels with a value that no render writes, to see what a call leaves.
    void poison_buffers(float value = 7.0f);

    std::vector<float> left;
    std::vector<float> right;
    float* channels[2] = {nullptr, nullptr};
    vst3::AudioBusBuffers bus{};
    vst3::ProcessContext context{};
    vst3::ProcessData data{};
};

}  // namespace tarvel::test_support
