/*
 * Supplies parameter changes to a plug-in from a fixed set of queues created in advance. The first
 * used_ queues are active, and taking another resets it for its parameter and raises that number,
 * while clear makes all of them idle again. Points stay in the order they were added, so whoever
 * fills a queue sets their order. The container and each queue have their own mutex, and the
 * container's is taken first where both are needed.
 */
#include "vst3-host-core/com/parameter_changes.hpp"

#include "base-core/invariant.hpp"

namespace tarvel::vst3host {

ComPtr<InputParamQueue> InputParamQueue::create() { return ComPtr<InputParamQueue>::adopt(new InputParamQueue()); }

vst3::ParamID InputParamQueue::getParameterId() {
    const auto guard = mutex_.lock();
    return guard.poisoned() ? 0 : id_;
}

std::int32_t InputParamQueue::getPointCount() {
    const auto guard = mutex_.lock();
    return guard.poisoned() ? 0 : static_cast<std::int32_t>(points_.size());
}

vst3::tresult InputParamQueue::getPoint(std::int32_t index, std::int32_t& sampleOffset, vst3::ParamValue& value) {
    if (is_null_reference(sampleOffset) || is_null_reference(value) || index < 0) return vst3::kInvalidArgument;
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return vst3::kResultFalse;
    if (std::size_t(index) >= points_.size()) return vst3::kInvalidArgument;
    sampleOffset = points_[std::size_t(index)].first;
    value = points_[std::size_t(index)].second;
    return vst3::kResultOk;
}

vst3::tresult InputParamQueue::addPoint(std::int32_t sampleOffset, vst3::ParamValue value, std::int32_t& index) {
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return vst3::kResultFalse;
    if (points_.size() >= queue_point_capacity) return vst3::kOutOfMemory;
    // A negative offset is moved to the start of the block, so -5 is stored as 0. The point goes
    // at the end without sorting.
    points_.emplace_back(sampleOffset < 1 ? 0 : sampleOffset, value);
    if (!is_null_reference(index)) index = static_cast<std::int32_t>(points_.size() - 1);
    return vst3::kResultOk;
}

void InputParamQueue::reset(vst3::ParamID id) {
    const auto guard = mutex_.lock();
    id_ = id;
    points_.clear();
}

// Stores the offset as given, unlike addPoint, and reports a full queue with false.
bool InputParamQueue::append(std::int32_t offset, double value) {
    const auto guard = mutex_.lock();
    if (guard.poisoned() || points_.size() >= queue_point_capacity) return false;
    points_.emplace_back(offset, value);
    return true;
}

// Lets the newest value win. With (64, 0.2) last, an edit of 0.7 at 64 changes that point instead
// of adding one. In a full queue the last point is overwritten, offset included, so the final
// value is kept at the cost of the one before it.
void InputParamQueue::put_edit(std::int32_t offset, double value) {
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return;
    if (!points_.empty() && points_.back().first == offset) {
        points_.back().second = value;
    } else if (points_.size() >= queue_point_capacity) {
        points_.back() = {offset, value};
    } else {
        points_.emplace_back(offset, value);
    }
}

std::vector<std::pair<std::int32_t, double>> InputParamQueue::points() {
    const auto guard = mutex_.lock();
    return points_;
}

ComPtr<InputParameterChanges> InputParameterChanges::create(std::size_t queues) {
    try {
        return ComPtr<InputParameterChanges>::adopt(new InputParameterChanges(queues));
    } catch (const std::bad_alloc&) {
        base::invariant_failure("reserve host parameter queues");
    }
}

// All queues exist from the start, so taking one later needs no new queue object and the pointers
// handed out stay the same.
InputParameterChanges::InputParameterChanges(std::size_t queues) {
    queues_.reserve(queues);
    for (std::size_t i = 0; i < queues; ++i) queues_.push_back(InputParamQueue::create());
}

std::int32_t InputParameterChanges::getParameterCount() {
    const auto guard = mutex_.lock();
    return guard.poisoned() ? 0 : static_cast<std::int32_t>(used_);
}

vst3::IParamValueQueue* InputParameterChanges::getParameterData(std::int32_t index) {
    const auto guard = mutex_.lock();
    if (guard.poisoned() || index < 0 || std::size_t(index) >= used_) return nullptr;
    return queues_[std::size_t(index)].get();
}

vst3::IParamValueQueue* InputParameterChanges::addParameterData(const vst3::ParamID& id, std::int32_t& index) {
    if (is_null_reference(id)) return nullptr;
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return nullptr;
    for (std::size_t i = 0; i < used_; ++i) {
        if (queues_[i]->getParameterId() == id) {
            if (!is_null_reference(index)) index = static_cast<std::int32_t>(i);
            return queues_[i].get();
        }
    }
    if (used_ >= queues_.size()) return nullptr;
    // Reset before the queue is handed out, so it carries the new id and no points from earlier
    // use.
    queues_[used_]->reset(id);
    if (!is_null_reference(index)) index = static_cast<std::int32_t>(used_);
    return queues_[used_++].get();
}

// Empties the active queues but does not free them, so a pointer still held leads to a queue with
// no points.
void InputParameterChanges::clear() {
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return;
    for (std::size_t i = 0; i < used_; ++i) queues_[i]->reset(0);
    used_ = 0;
}

// Does not look for an active queue with the same id. Call find_used first, or one parameter could
// occupy two queues and lookups would reach only the earlier one.
InputParamQueue* InputParameterChanges::take_idle(vst3::ParamID id) {
    const auto guard = mutex_.lock();
    if (guard.poisoned() || used_ >= queues_.size()) return nullptr;
    queues_[used_]->reset(id);
    return queues_[used_++].get();
}

InputParamQueue* InputParameterChanges::find_used(vst3::ParamID id) {
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return nullptr;
    for (std::size_t i = 0; i < used_; ++i) {
        if (queues_[i]->getParameterId() == id) return queues_[i].get();
    }
    return nullptr;
}

std::size_t InputParameterChanges::used() {
    const auto guard = mutex_.lock();
    return guard.poisoned() ? 0 : used_;
}

}  // namespace tarvel::vst3host
