#pragma once
// The input parameter changes a hosted instance reads in each process call: a fixed set of queues,
// each with room for 32 points, reserved when the instance is made. The queues in use are the first
// ones; clearing touches only those. Like the event list they live under the instance's lock and
// take none of their own.

#include <cstdint>
#include <utility>
#include <vector>

#include "vst3-abi/processing.hpp"
#include "vst3-host-core/com/host_object.hpp"
#include "vst3-host-core/com/poison_mutex.hpp"

namespace tarvel::vst3host {

inline constexpr std::size_t queue_point_capacity = 32;

class InputParamQueue final : public HostObject<InputParamQueue, vst3::IParamValueQueue> {
public:
    static ComPtr<InputParamQueue> create();

    vst3::ParamID getParameterId() override;
    std::int32_t getPointCount() override;
    vst3::tresult getPoint(std::int32_t index, std::int32_t& sampleOffset, vst3::ParamValue& value) override;
    vst3::tresult addPoint(std::int32_t sampleOffset, vst3::ParamValue value, std::int32_t& index) override;

    // Host side. `append` fails when the queue is full or its lock poisoned.
    void reset(vst3::ParamID id);
    bool append(std::int32_t offset, double value);
    // A controller edit: same offset as the last point replaces its value; a full queue overwrites
    // its last point.
    void put_edit(std::int32_t offset, double value);
    [[nodiscard]] std::vector<std::pair<std::int32_t, double>> points();

private:
    friend class HostObject<InputParamQueue, vst3::IParamValueQueue>;
    InputParamQueue() { points_.reserve(queue_point_capacity); }
    ~InputParamQueue() = default;

    PoisonMark mutex_;
    vst3::ParamID id_ = 0;
    std::vector<std::pair<std::int32_t, double>> points_;
};

class InputParameterChanges final : public HostObject<InputParameterChanges, vst3::IParameterChanges> {
public:
    // The reservation is the instance's; failing to reserve is a fault of ours, not the plug-in's.
    static ComPtr<InputParameterChanges> create(std::size_t queues);

    std::int32_t getParameterCount() override;
    vst3::IParamValueQueue* getParameterData(std::int32_t index) override;
    vst3::IParamValueQueue* addParameterData(const vst3::ParamID& id, std::int32_t& index) override;

    // Host side. A poisoned lock makes `clear` do nothing and the look-ups answer null.
    void clear();
    // The next idle queue, given `id` and emptied; null when none is left.
    InputParamQueue* take_idle(vst3::ParamID id);
    InputParamQueue* find_used(vst3::ParamID id);
    [[nodiscard]] std::size_t used();
    [[nodiscard]] std::size_t total() const { return queues_.size(); }

private:
    friend class HostObject<InputParameterChanges, vst3::IParameterChanges>;
    explicit InputParameterChanges(std::size_t queues);
    ~InputParameterChanges() = default;

    PoisonMark mutex_;
    std::vector<ComPtr<InputParamQueue>> queues_;
    std::size_t used_ = 0;
};

}  // namespace tarvel::vst3host
