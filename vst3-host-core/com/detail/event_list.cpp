/*
 * Keeps input events in a list of fixed capacity. Reading, inserting, clearing and sorting share
 * one lock, and once it is poisoned the list reports no events and refuses changes. Events stay in
 * arrival order until sort_by_offset puts them in time order.
 */
#include "vst3-host-core/com/event_list.hpp"

#include <algorithm>

namespace tarvel::vst3host {

ComPtr<InputEventList> InputEventList::create(std::size_t capacity) {
    return ComPtr<InputEventList>::adopt(new InputEventList(capacity));
}

// The full capacity is reserved here and both insert paths refuse at that count, so later inserts
// need no growth.
InputEventList::InputEventList(std::size_t capacity) : capacity_(capacity) { events_.reserve(capacity); }

std::int32_t InputEventList::getEventCount() {
    const auto guard = mutex_.lock();
    return guard.poisoned() ? 0 : static_cast<std::int32_t>(events_.size());
}

vst3::tresult InputEventList::getEvent(std::int32_t index, vst3::Event& e) {
    if (is_null_reference(e) || index < 0) return vst3::kInvalidArgument;
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return vst3::kResultFalse;
    if (std::size_t(index) >= events_.size()) return vst3::kInvalidArgument;
    e = events_[std::size_t(index)].event;
    return vst3::kResultOk;
}

vst3::tresult InputEventList::addEvent(vst3::Event& e) {
    if (is_null_reference(e)) return vst3::kInvalidArgument;
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return vst3::kResultFalse;
    if (events_.size() >= capacity_) return vst3::kOutOfMemory;
    // The size before the push is the arrival number, so numbering starts at 0 again after
    // clear().
    events_.push_back({e, events_.size()});
    return vst3::kResultOk;
}

bool InputEventList::clear() {
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return false;
    events_.clear();
    return true;
}

bool InputEventList::append(const vst3::Event& event) {
    const auto guard = mutex_.lock();
    if (guard.poisoned() || events_.size() >= capacity_) return false;
    events_.push_back({event, events_.size()});
    return true;
}

bool InputEventList::sort_by_offset() {
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return false;
    // Arrival breaks ties: offsets 64, 0, 64 with arrivals 0, 1, 2 come out as arrivals 1, 0, 2.
    stable_sort_events(events_, [](const StoredEvent& a, const StoredEvent& b) {
        if (a.event.sampleOffset != b.event.sampleOffset) return a.event.sampleOffset < b.event.sampleOffset;
        return a.arrival < b.arrival;
    });
    return true;
}

std::size_t InputEventList::size() {
    const auto guard = mutex_.lock();
    return guard.poisoned() ? 0 : events_.size();
}

}  // namespace tarvel::vst3host
