#pragma once
// What a plug-in emits during a block, when a caller asks for it: events on chosen event output buses
// and parameter changes it reports. Room for both is reserved at creation, so capture never
// allocates while processing; texts and data the plug-in hands over are copied into fixed pools.
// The capture lives under the instance's lock and takes none of its own.

#include <cstdint>
#include <expected>
#include <memory>
#include <vector>

#include "vst3-abi/processing.hpp"
#include "vst3-host-core/com/host_object.hpp"
#include "vst3-host-core/com/poison_mutex.hpp"
#include "vst3-host-core/error.hpp"

namespace tarvel::vst3host {

// No event buses and no queues means no capture.
struct OutputCaptureConfig {
    std::vector<std::uint32_t> event_buses;
    std::uint64_t max_events = 0;
    std::uint64_t data_pool_bytes = 0;
    std::uint64_t text_pool_units = 0;
    std::uint64_t queues = 0;
    std::uint64_t points = 0;
    friend bool operator==(const OutputCaptureConfig&, const OutputCaptureConfig&) = default;
};

struct CapturedEvent {
    vst3::Event event;
    std::int64_t position;  // from the block start
    std::uint64_t arrival;
};

// Calls the host rejected, by reason; each count stops at its maximum.
struct RejectedCalls {
    std::uint64_t invalid = 0;
    std::uint64_t not_implemented = 0;
    std::uint64_t out_of_memory = 0;
    std::uint64_t no_free_queue = 0;
};

class OutputEventList final : public HostObject<OutputEventList, vst3::IEventList> {
public:
    static std::expected<ComPtr<OutputEventList>, Vst3HostError> create(const OutputCaptureConfig& config);

    std::int32_t getEventCount() override;
    vst3::tresult getEvent(std::int32_t index, vst3::Event& e) override;
    vst3::tresult addEvent(vst3::Event& e) override;

    // Host side; false when the lock is poisoned.
    bool reset();
    bool open_chunk(std::uint64_t start, std::uint64_t length);
    bool complete();
    // Bus index and channel count of each configured bus, read at preparation.
    bool set_bus_table(std::vector<std::pair<std::uint32_t, std::int32_t>> table);
    [[nodiscard]] std::vector<CapturedEvent> events();
    [[nodiscard]] RejectedCalls rejected();

private:
    friend class HostObject<OutputEventList, vst3::IEventList>;
    OutputEventList() = default;
    ~OutputEventList() = default;
    vst3::tresult copy_payload(vst3::Event& event, std::int32_t channels);
    vst3::tresult reject(vst3::tresult result);

    PoisonMark mutex_;
    bool open_ = false;
    std::uint64_t chunk_start_ = 0;
    std::uint64_t chunk_length_ = 0;
    std::vector<CapturedEvent> captured_;
    std::size_t max_events_ = 0;
    std::size_t chunk_first_ = 0;
    std::vector<std::pair<std::uint32_t, std::int32_t>> buses_;
    std::vector<std::uint8_t> data_pool_;
    std::size_t data_used_ = 0;
    std::vector<char16_t> text_pool_;
    std::size_t text_used_ = 0;
    RejectedCalls rejected_;
};

// One captured parameter point of the block.
struct CapturedPoint {
    std::int64_t position;
    double value;
    vst3::ParamID id;
    std::uint64_t arrival;
};

class OutputParameterChanges;

// The points and queue slots shared by the output parameter changes and their queues.
struct OutputParameterStore {
    struct Point {
        CapturedPoint point;
        std::int64_t next;  // -1 ends a slot's list
    };
    struct Slot {
        vst3::ParamID id = 0;
        std::int32_t count = 0;
        std::int64_t first = -1;
    };
    PoisonMark mutex;
    bool open = false;
    std::uint64_t chunk_start = 0;
    std::uint64_t chunk_length = 0;
    std::vector<Point> pool;
    std::size_t max_points = 0;
    std::vector<Slot> slots;
    std::size_t used_slots = 0;
    std::uint64_t arrivals = 0;
    RejectedCalls rejected;
};

class OutputParamQueue final : public HostObject<OutputParamQueue, vst3::IParamValueQueue> {
public:
    OutputParamQueue(std::shared_ptr<OutputParameterStore> store, std::size_t slot)
        : store_(std::move(store)), slot_(slot) {}

    vst3::ParamID getParameterId() override;
    std::int32_t getPointCount() override;
    vst3::tresult getPoint(std::int32_t index, std::int32_t& sampleOffset, vst3::ParamValue& value) override;
    vst3::tresult addPoint(std::int32_t sampleOffset, vst3::ParamValue value, std::int32_t& index) override;

private:
    friend class HostObject<OutputParamQueue, vst3::IParamValueQueue>;
    ~OutputParamQueue() = default;
    std::shared_ptr<OutputParameterStore> store_;
    std::size_t slot_;
};

class OutputParameterChanges final : public HostObject<OutputParameterChanges, vst3::IParameterChanges> {
public:
    static std::expected<ComPtr<OutputParameterChanges>, Vst3HostError> create(const OutputCaptureConfig& config);

    std::int32_t getParameterCount() override;
    vst3::IParamValueQueue* getParameterData(std::int32_t index) override;
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, std::int32_t& index) override;

    bool reset();
    bool open_chunk(std::uint64_t start, std::uint64_t length);
    bool complete();
    // The block's points, ordered by position then arrival (after `complete`).
    [[nodiscard]] std::vector<CapturedPoint> points();
    [[nodiscard]] RejectedCalls rejected();

private:
    friend class HostObject<OutputParameterChanges, vst3::IParameterChanges>;
    OutputParameterChanges() = default;
    ~OutputParameterChanges() = default;
    std::shared_ptr<OutputParameterStore> store_;
    std::vector<ComPtr<OutputParamQueue>> queues_;
};

// The capture of one instance: either part may be absent.
struct OutputCapture {
    OutputCaptureConfig config;
    ComPtr<OutputEventList> events;
    ComPtr<OutputParameterChanges> parameters;
    bool completed = false;
    std::uint64_t completed_frames = 0;
};

// Checks the configuration and reserves its room; empty for a configuration that asks for nothing.
[[nodiscard]] std::expected<std::unique_ptr<OutputCapture>, Vst3HostError> build_output_capture(
    OutputCaptureConfig config);
// The last completed block's events; an error when no block has completed since the last reset.
[[nodiscard]] std::expected<std::vector<CapturedEvent>, Vst3HostError> completed_output_events(OutputCapture& capture);

}  // namespace tarvel::vst3host
