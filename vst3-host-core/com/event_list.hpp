#pragma once
// The input event list a hosted instance reads in each process call. Its room is reserved when the
// instance is made, so filling it on the audio thread never allocates. The host fills it under the
// instance's lock and the plug-in reads it inside `process`, so it takes no lock of its own.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "vst3-abi/processing.hpp"
#include "vst3-host-core/com/host_object.hpp"
#include "vst3-host-core/com/poison_mutex.hpp"

namespace tarvel::vst3host {

// An event and the number of events the list held when it was appended.
struct StoredEvent {
    vst3::Event event;
    std::uint64_t arrival;
};

class InputEventList final : public HostObject<InputEventList, vst3::IEventList> {
public:
    static ComPtr<InputEventList> create(std::size_t capacity);

    std::int32_t getEventCount() override;
    vst3::tresult getEvent(std::int32_t index, vst3::Event& e) override;
    vst3::tresult addEvent(vst3::Event& e) override;

    // Host side; each returns false when the list is poisoned (append also when the list is full).
    bool clear();
    bool append(const vst3::Event& event);
    // Orders by sample offset, then arrival, as a plug-in expects within one call.
    bool sort_by_offset();
    [[nodiscard]] std::size_t size();
    [[nodiscard]] std::size_t capacity() const { return capacity_; }
    [[nodiscard]] bool poisoned() const { return mutex_.poisoned(); }

private:
    friend class HostObject<InputEventList, vst3::IEventList>;
    explicit InputEventList(std::size_t capacity);
    ~InputEventList() = default;

    PoisonMark mutex_;
    std::vector<StoredEvent> events_;
    std::size_t capacity_;
};

// Stable order by a key, insertion sort for short runs and a stable merge above 20 (no allocation
// for the short runs the audio thread sees).
template <class T, class Less>
void stable_sort_events(std::vector<T>& items, Less less) {
    if (items.size() <= 20) {
        for (std::size_t i = 1; i < items.size(); ++i) {
            for (std::size_t j = i; j > 0 && less(items[j], items[j - 1]); --j) std::swap(items[j], items[j - 1]);
        }
        return;
    }
    std::stable_sort(items.begin(), items.end(), less);
}

}  // namespace tarvel::vst3host
