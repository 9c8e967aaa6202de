/*
 * Captures the events and parameter points a plug-in emits during processing, in storage reserved
 * beforehand. For each run the host calls reset, then open_chunk before each chunk, then complete,
 * after which the results are in timeline order. Calls from the plug-in use offsets within the
 * open chunk, and these are stored as absolute positions by adding the chunk start. Events go into
 * one list with their payloads in two pools, while points from all queues share one pool and are
 * linked by index. Calls refused for bad input or lack of room are counted.
 */
#include "vst3-host-core/com/output_capture.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "base-core/unit_range.hpp"
#include "vst3-host-core/com/event_list.hpp"

namespace tarvel::vst3host {
namespace {

using vst3::kInvalidArgument;
using vst3::kNotImplemented;
using vst3::kOutOfMemory;
using vst3::kResultOk;

// The largest signed 32-bit value. Counts and indices go back to the plug-in as std::int32_t, so a
// higher limit could be cut by those casts.
constexpr std::uint64_t max_config_count = 2147483647;

// Stops at the maximum instead of wrapping to zero, so a counter that has seen a rejection cannot
// read as none.
void count(std::uint64_t& counter) {
    if (counter != std::numeric_limits<std::uint64_t>::max()) ++counter;
}

bool normalized(double value) { return base::in_unit_range(value); }

// The channel limit comes from the bus the event names: on a bus with 16 channels, 15 passes and
// 16 fails.
bool valid_note(std::int16_t channel, std::int16_t pitch, std::int32_t channels) {
    return channel >= 0 && channel < channels && pitch >= 0 && pitch <= 127;
}

// Turns an allocation failure, or a count beyond what the vector can hold, into an error value, so
// that create does not throw for it.
template <class T>
std::expected<void, Vst3HostError> reserve(std::vector<T>& items, std::uint64_t count) {
    try {
        items.reserve(static_cast<std::size_t>(count));
    } catch (const std::exception&) {
        return std::unexpected(Vst3HostError(host_error::OutputCaptureReserveFailed{}));
    }
    return {};
}

}  // namespace

// Reserves the event list but gives the pools their full size, since copy_payload writes into them
// by index and hands out pointers to them. Resizing a pool later would break those pointers. Only
// room for the buses is made here: the entries come from set_bus_table, and an event on a bus
// without an entry is rejected.
std::expected<ComPtr<OutputEventList>, Vst3HostError> OutputEventList::create(const OutputCaptureConfig& config) {
    auto list = ComPtr<OutputEventList>::adopt(new OutputEventList());
    if (auto r = reserve(list->captured_, config.max_events); !r) return std::unexpected(r.error());
    if (auto r = reserve(list->buses_, config.event_buses.size()); !r) return std::unexpected(r.error());
    try {
        list->data_pool_.resize(static_cast<std::size_t>(config.data_pool_bytes));
        list->text_pool_.resize(static_cast<std::size_t>(config.text_pool_units));
    } catch (const std::exception&) {
        return std::unexpected(Vst3HostError(host_error::OutputCaptureReserveFailed{}));
    }
    // The limit is kept apart from the capacity, because reserve may provide more room than was
    // asked for.
    list->max_events_ = static_cast<std::size_t>(config.max_events);
    return list;
}

std::int32_t OutputEventList::getEventCount() {
    const auto guard = mutex_.lock();
    if (guard.poisoned() || !open_) return 0;
    // Only the open chunk is visible to the plug-in: with 43 events captured and chunk_first_ at
    // 40, the count is 3 and index 0 is the event at 40.
    return static_cast<std::int32_t>(captured_.size() - chunk_first_);
}

vst3::tresult OutputEventList::getEvent(std::int32_t index, vst3::Event& e) {
    if (is_null_reference(e) || index < 0) return kInvalidArgument;
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return vst3::kResultFalse;
    if (!open_ || std::size_t(index) >= captured_.size() - chunk_first_) return kInvalidArgument;
    e = captured_[chunk_first_ + std::size_t(index)].event;
    return kResultOk;
}

// Counts the refusal by its kind and passes the same result on, so a caller can return it
// directly. The caller must hold the mutex.
vst3::tresult OutputEventList::reject(vst3::tresult result) {
    if (result == kNotImplemented) {
        count(rejected_.not_implemented);
    } else if (result == kOutOfMemory) {
        count(rejected_.out_of_memory);
    } else {
        count(rejected_.invalid);
    }
    return result;
}

// Checks an event by type and copies what it points at into the pools.
vst3::tresult OutputEventList::copy_payload(vst3::Event& e, std::int32_t channels) {
    if (!std::isfinite(e.ppqPosition)) return kInvalidArgument;
    // Copies the text with an added terminator and points the event at the copy. With text_used_
    // at 10, a length of 5 fills units 10 to 14, puts the zero at 15 and lets the next text start
    // at 16. The address must be even, as the source is read in two-byte units.
    const auto copy_text = [&](const vst3::TChar*& text, std::uint32_t length) {
        if (length == 0) return kResultOk;
        if (text == nullptr || reinterpret_cast<std::uintptr_t>(text) % 2 != 0) return kInvalidArgument;
        if (text_pool_.size() - text_used_ < std::size_t(length) + 1) return kOutOfMemory;
        std::copy_n(text, length, text_pool_.begin() + std::ptrdiff_t(text_used_));
        text_pool_[text_used_ + length] = 0;
        text = text_pool_.data() + text_used_;
        text_used_ += std::size_t(length) + 1;
        return kResultOk;
    };
    switch (e.type) {
        case vst3::kNoteOnEvent:
            return valid_note(e.noteOn.channel, e.noteOn.pitch, channels) && std::isfinite(e.noteOn.tuning) &&
                           normalized(e.noteOn.velocity) && e.noteOn.length >= 0
                       ? kResultOk
                       : kInvalidArgument;
        case vst3::kNoteOffEvent:
            return valid_note(e.noteOff.channel, e.noteOff.pitch, channels) && std::isfinite(e.noteOff.tuning) &&
                           normalized(e.noteOff.velocity)
                       ? kResultOk
                       : kInvalidArgument;
        case vst3::kDataEvent:
            if (e.data.size == 0) return kResultOk;
            if (e.data.bytes == nullptr) return kInvalidArgument;
            // Comparing with the room left avoids a sum that could overflow, and data_used_ does
            // not exceed the pool size, so the subtraction cannot wrap. With 100 bytes in the pool
            // and 90 used, a size of 12 is refused and the pool stays as it was.
            if (data_pool_.size() - data_used_ < e.data.size) return kOutOfMemory;
            std::copy_n(e.data.bytes, e.data.size, data_pool_.begin() + std::ptrdiff_t(data_used_));
            e.data.bytes = data_pool_.data() + data_used_;
            data_used_ += e.data.size;
            return kResultOk;
        case vst3::kPolyPressureEvent:
            return valid_note(e.polyPressure.channel, e.polyPressure.pitch, channels) &&
                           normalized(e.polyPressure.pressure)
                       ? kResultOk
                       : kInvalidArgument;
        case vst3::kNoteExpressionValueEvent:
            return normalized(e.noteExpressionValue.value) ? kResultOk : kInvalidArgument;
        case vst3::kNoteExpressionTextEvent:
            return copy_text(e.noteExpressionText.text, e.noteExpressionText.textLen);
        case vst3::kChordEvent:
            return copy_text(e.chord.text, e.chord.textLen);
        case vst3::kScaleEvent:
            return copy_text(e.scale.text, e.scale.textLen);
        case vst3::kNoteExpressionIntValueEvent:
            return kResultOk;
        case vst3::kLegacyMIDICCOutEvent: {
            auto& cc = e.midiCCOut;
            const bool channel_ok = cc.channel >= 0 && cc.channel <= 15 && cc.channel < channels;
            // These two controllers also use value2, so it is checked for them. For the others it
            // is set to 0, which gives captured events a fixed value in a field that carries
            // nothing. The plug-in's own event is not altered, because addEvent passes a copy.
            const bool two_values = cc.controlNumber == vst3::kPitchBend || cc.controlNumber == vst3::kCtrlPolyPressure;
            if (!channel_ok || cc.value < 0 || (two_values && cc.value2 < 0)) return kInvalidArgument;
            if (!two_values) cc.value2 = 0;
            return kResultOk;
        }
        default:
            // Unknown types get their own result, so reject counts them apart from malformed
            // events.
            return kNotImplemented;
    }
}

vst3::tresult OutputEventList::addEvent(vst3::Event& e) {
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return vst3::kResultFalse;
    // The null test comes before any field is read, and it is made under the lock because reject
    // changes a shared counter. Negative offsets and bus indices must be ruled out before the
    // casts to unsigned.
    if (is_null_reference(e) || !open_ || e.sampleOffset < 0 || std::uint64_t(e.sampleOffset) >= chunk_length_ ||
        e.busIndex < 0) {
        return reject(kInvalidArgument);
    }
    // The binary search relies on buses_ being sorted by bus index. It returns the first entry not
    // below the index, so equality still has to be tested.
    const auto bus = std::lower_bound(buses_.begin(), buses_.end(), std::uint32_t(e.busIndex),
                                      [](const auto& entry, std::uint32_t index) { return entry.first < index; });
    if (bus == buses_.end() || bus->first != std::uint32_t(e.busIndex)) return reject(kInvalidArgument);
    // Checked before the payload is copied, so a full list does not use up pool space.
    if (captured_.size() >= max_events_) return reject(kOutOfMemory);
    vst3::Event copy = e;
    if (const vst3::tresult result = copy_payload(copy, bus->second); result != kResultOk) return reject(result);
    // A chunk starting at 1024 and an offset of 10 give position 1034. The list size before
    // insertion serves as the arrival number, which keeps the order of calls for events at the
    // same position.
    captured_.push_back({copy, std::int64_t(chunk_start_) + copy.sampleOffset, captured_.size()});
    return kResultOk;
}

// Starts a new run but keeps the reserved storage and the bus table. The pools are reused from the
// beginning, so payload pointers in events obtained earlier must no longer be used after this.
bool OutputEventList::reset() {
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return false;
    captured_.clear();
    data_used_ = text_used_ = chunk_first_ = 0;
    rejected_ = {};
    open_ = false;
    return true;
}

bool OutputEventList::open_chunk(std::uint64_t start, std::uint64_t length) {
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return false;
    chunk_start_ = start;
    chunk_length_ = length;
    // Events of earlier chunks stay captured, but lie before this index and so cannot be reached
    // through getEvent.
    chunk_first_ = captured_.size();
    open_ = true;
    return true;
}

// Sorts the whole run, across chunks. The list is closed first because chunk_first_ no longer
// marks a chunk boundary once events have moved.
bool OutputEventList::complete() {
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return false;
    open_ = false;
    stable_sort_events(captured_, [](const CapturedEvent& a, const CapturedEvent& b) {
        return a.position != b.position ? a.position < b.position : a.arrival < b.arrival;
    });
    return true;
}

// The table must arrive sorted by bus index, as it is not sorted here and addEvent searches it by
// halves. The second member of each pair is the channel count used to check notes.
bool OutputEventList::set_bus_table(std::vector<std::pair<std::uint32_t, std::int32_t>> table) {
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return false;
    buses_ = std::move(table);
    return true;
}

// Copies the event records but not their payloads, so data and text pointers still lead into this
// list's pools.
std::vector<CapturedEvent> OutputEventList::events() {
    const auto guard = mutex_.lock();
    return captured_;
}

RejectedCalls OutputEventList::rejected() {
    const auto guard = mutex_.lock();
    return rejected_;
}

vst3::ParamID OutputParamQueue::getParameterId() {
    const auto guard = store_->mutex.lock();
    // A plug-in may hold this queue after its slot has been given up by open_chunk, complete or
    // reset. The slot test makes such a queue read as empty.
    if (guard.poisoned() || slot_ >= store_->used_slots) return 0;
    return store_->slots[slot_].id;
}

std::int32_t OutputParamQueue::getPointCount() {
    const auto guard = store_->mutex.lock();
    if (guard.poisoned() || slot_ >= store_->used_slots) return 0;
    return store_->slots[slot_].count;
}

vst3::tresult OutputParamQueue::getPoint(std::int32_t index, std::int32_t& sampleOffset, vst3::ParamValue& value) {
    if (is_null_reference(sampleOffset) || is_null_reference(value) || index < 0) return kInvalidArgument;
    OutputParameterStore& store = *store_;
    const auto guard = store.mutex.lock();
    if (guard.poisoned()) return vst3::kResultFalse;
    if (!store.open || slot_ >= store.used_slots || index >= store.slots[slot_].count) return kInvalidArgument;
    // Points are linked in position order, so reaching an index takes that many steps. The count
    // test above keeps the walk from running into the -1 at the end.
    std::int64_t at = store.slots[slot_].first;
    for (std::int32_t i = 0; i < index; ++i) at = store.pool[std::size_t(at)].next;
    const CapturedPoint& point = store.pool[std::size_t(at)].point;
    sampleOffset = static_cast<std::int32_t>(point.position - std::int64_t(store.chunk_start));
    value = point.value;
    return kResultOk;
}

// Keeps the queue sorted by position, whatever order the points arrive in. With points at 0 and
// 64, adding 32 stops the search with previous at 0, at on 64 and place 1; the new entry links to
// 64, and the entry for 0 then links to the new one.
vst3::tresult OutputParamQueue::addPoint(std::int32_t sampleOffset, vst3::ParamValue value, std::int32_t& index) {
    OutputParameterStore& store = *store_;
    const auto guard = store.mutex.lock();
    if (guard.poisoned()) return vst3::kResultFalse;
    if (slot_ >= store.used_slots || !store.open || sampleOffset < 0 ||
        std::uint64_t(sampleOffset) >= store.chunk_length || !normalized(value)) {
        count(store.rejected.invalid);
        return kInvalidArgument;
    }
    OutputParameterStore::Slot& slot = store.slots[slot_];
    const std::int64_t position = std::int64_t(store.chunk_start) + sampleOffset;
    std::int64_t previous = -1;
    std::int64_t at = slot.first;
    std::int32_t place = 0;
    while (at >= 0 && store.pool[std::size_t(at)].point.position < position) {
        previous = at;
        at = store.pool[std::size_t(at)].next;
        ++place;
    }
    if (at >= 0 && store.pool[std::size_t(at)].point.position == position) {
        // A second point at the same position replaces the value and keeps its arrival number. It
        // takes no new entry, so it works even when the pool is full.
        store.pool[std::size_t(at)].point.value = value;
    } else {
        // The limit is shared by all queues and all chunks of a run, since the pool is emptied
        // only by reset.
        if (store.pool.size() >= store.max_points) {
            count(store.rejected.out_of_memory);
            return kOutOfMemory;
        }
        // Entries are only appended during a run and are linked by index, so existing links hold.
        // When the point goes last, at is -1 and marks the end.
        store.pool.push_back({{position, value, slot.id, store.arrivals++}, at});
        const auto added = std::int64_t(store.pool.size() - 1);
        if (previous < 0) {
            slot.first = added;
        } else {
            store.pool[std::size_t(previous)].next = added;
        }
        ++slot.count;
    }
    if (!is_null_reference(index)) index = place;
    return kResultOk;
}

// Builds one queue object for each slot up front, so addParameterData does not have to allocate.
// Queues share ownership of the store, which keeps it alive for a queue that outlives this object.
std::expected<ComPtr<OutputParameterChanges>, Vst3HostError> OutputParameterChanges::create(
    const OutputCaptureConfig& config) {
    auto changes = ComPtr<OutputParameterChanges>::adopt(new OutputParameterChanges());
    changes->store_ = std::make_shared<OutputParameterStore>();
    if (auto r = reserve(changes->store_->pool, config.points); !r) return std::unexpected(r.error());
    try {
        changes->store_->slots.resize(static_cast<std::size_t>(config.queues));
        for (std::size_t i = 0; i < config.queues; ++i) {
            changes->queues_.push_back(ComPtr<OutputParamQueue>::adopt(new OutputParamQueue(changes->store_, i)));
        }
    } catch (const std::exception&) {
        return std::unexpected(Vst3HostError(host_error::OutputCaptureReserveFailed{}));
    }
    changes->store_->max_points = static_cast<std::size_t>(config.points);
    return changes;
}

std::int32_t OutputParameterChanges::getParameterCount() {
    const auto guard = store_->mutex.lock();
    return guard.poisoned() ? 0 : static_cast<std::int32_t>(store_->used_slots);
}

vst3::IParamValueQueue* OutputParameterChanges::getParameterData(std::int32_t index) {
    const auto guard = store_->mutex.lock();
    if (guard.poisoned() || index < 0 || std::size_t(index) >= store_->used_slots) return nullptr;
    return queues_[std::size_t(index)].get();
}

vst3::IParamValueQueue* OutputParameterChanges::addParameterData(const vst3::ParamID& id, std::int32_t& index) {
    OutputParameterStore& store = *store_;
    const auto guard = store.mutex.lock();
    if (guard.poisoned()) return nullptr;
    if (is_null_reference(id) || !store.open) {
        count(store.rejected.invalid);
        return nullptr;
    }
    // A parameter has at most one slot within a chunk, so asking again for the same id returns the
    // same queue with its points.
    for (std::size_t i = 0; i < store.used_slots; ++i) {
        if (store.slots[i].id == id) {
            if (!is_null_reference(index)) index = static_cast<std::int32_t>(i);
            return queues_[i].get();
        }
    }
    if (store.used_slots >= store.slots.size()) {
        count(store.rejected.no_free_queue);
        return nullptr;
    }
    // Begins with no points and -1 as the first link, which clears whatever an earlier chunk left
    // in the slot.
    store.slots[store.used_slots] = {id, 0, -1};
    if (!is_null_reference(index)) index = static_cast<std::int32_t>(store.used_slots);
    return queues_[store.used_slots++].get();
}

bool OutputParameterChanges::reset() {
    const auto guard = store_->mutex.lock();
    if (guard.poisoned()) return false;
    store_->pool.clear();
    store_->used_slots = 0;
    store_->arrivals = 0;
    store_->rejected = {};
    store_->open = false;
    return true;
}

bool OutputParameterChanges::open_chunk(std::uint64_t start, std::uint64_t length) {
    const auto guard = store_->mutex.lock();
    if (guard.poisoned()) return false;
    store_->chunk_start = start;
    store_->chunk_length = length;
    // Slots are given up for the new chunk, but their points stay in the pool for points to
    // return. The arrival counter also runs on, so ties can be settled across chunks.
    store_->used_slots = 0;
    store_->open = true;
    return true;
}

bool OutputParameterChanges::complete() {
    const auto guard = store_->mutex.lock();
    if (guard.poisoned()) return false;
    store_->open = false;
    // Sorting moves the entries and makes their index links meaningless, so the slots are given up
    // first and no queue can follow them.
    store_->used_slots = 0;
    stable_sort_events(store_->pool, [](const OutputParameterStore::Point& a, const OutputParameterStore::Point& b) {
        return a.point.position != b.point.position ? a.point.position < b.point.position
                                                    : a.point.arrival < b.point.arrival;
    });
    return true;
}

std::vector<CapturedPoint> OutputParameterChanges::points() {
    const auto guard = store_->mutex.lock();
    std::vector<CapturedPoint> out;
    for (const auto& entry : store_->pool) out.push_back(entry.point);
    return out;
}

RejectedCalls OutputParameterChanges::rejected() {
    const auto guard = store_->mutex.lock();
    return store_->rejected;
}

// Checks the configuration and builds only the parts it asks for. Success can carry a null
// pointer, when there are neither buses nor queues, so callers must test for that.
std::expected<std::unique_ptr<OutputCapture>, Vst3HostError> build_output_capture(OutputCaptureConfig config) {
    std::sort(config.event_buses.begin(), config.event_buses.end());
    // The sort above puts equal buses side by side, where adjacent_find can see them. Sizes must
    // also agree: buses need room for events and the reverse, pools need a bus, and queues and
    // points come together, so 4 queues with 0 points is refused.
    const bool valid =
        config.event_buses.empty() == (config.max_events == 0) &&
        (!config.event_buses.empty() || (config.data_pool_bytes == 0 && config.text_pool_units == 0)) &&
        (config.queues == 0) == (config.points == 0) &&
        std::adjacent_find(config.event_buses.begin(), config.event_buses.end()) == config.event_buses.end() &&
        config.max_events <= max_config_count && config.queues <= max_config_count && config.points <= max_config_count;
    if (!valid) return std::unexpected(Vst3HostError(host_error::InvalidOutputCapture{}));
    if (config.event_buses.empty() && config.queues == 0) return std::unique_ptr<OutputCapture>{};
    auto capture = std::make_unique<OutputCapture>();
    if (!config.event_buses.empty()) {
        auto events = OutputEventList::create(config);
        if (!events) return std::unexpected(events.error());
        capture->events = std::move(*events);
    }
    if (config.queues > 0) {
        auto parameters = OutputParameterChanges::create(config);
        if (!parameters) return std::unexpected(parameters.error());
        capture->parameters = std::move(*parameters);
    }
    // Moved last, because both create calls still read it.
    capture->config = std::move(config);
    return capture;
}

std::expected<std::vector<CapturedEvent>, Vst3HostError> completed_output_events(OutputCapture& capture) {
    // Before completion the events may still be unsorted, so they are withheld until the flag is
    // set.
    if (!capture.completed || !capture.events)
        return std::unexpected(Vst3HostError(host_error::NoCompletedEventOutput{}));
    return capture.events->events();
}

}  // namespace tarvel::vst3host
