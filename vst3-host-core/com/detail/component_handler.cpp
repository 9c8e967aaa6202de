/*
 * Passes edits from the plug-in's controller to the audio thread and records restart requests.
 * performEdit appends to a bounded queue under the lock, and try_take_edits drains that queue from
 * the front. restartComponent works beside them on atomics alone.
 */
#include "vst3-host-core/com/component_handler.hpp"

#include <algorithm>
#include <cmath>

namespace tarvel::vst3host {

ComPtr<HostComponentHandler> HostComponentHandler::create() {
    return ComPtr<HostComponentHandler>::adopt(new HostComponentHandler());
}

vst3::tresult HostComponentHandler::beginEdit(vst3::ParamID) { return vst3::kResultOk; }
vst3::tresult HostComponentHandler::endEdit(vst3::ParamID) { return vst3::kResultOk; }

vst3::tresult HostComponentHandler::performEdit(vst3::ParamID id, vst3::ParamValue valueNormalized) {
    if (!std::isfinite(valueNormalized)) return vst3::kInvalidArgument;
    try {
        const auto guard = mutex_.lock();
        // At 4096 waiting edits the new one is dropped and the older ones stay.
        if (!guard.poisoned() && edits_.size() < max_waiting_edits) {
            edits_.push_back(PerformedEdit{std::clamp(valueNormalized, 0.0, 1.0), id, 0});
        }
    } catch (...) {}
    return vst3::kResultOk;
}

vst3::tresult HostComponentHandler::restartComponent(std::int32_t flags) {
    const auto bits = static_cast<std::uint32_t>(flags);
    // The counters rise before the flags are published, so whoever acquires the new bits also sees
    // the raised counters.
    if (bits & (vst3::kReloadComponent | vst3::kIoChanged)) io_changes_.fetch_add(1, std::memory_order_acq_rel);
    if (bits & (vst3::kReloadComponent | vst3::kIoChanged | vst3::kMidiCCAssignmentChanged)) {
        midi_mapping_changes_.fetch_add(1, std::memory_order_acq_rel);
    }
    restart_flags_.fetch_or(bits, std::memory_order_acq_rel);
    return vst3::kResultOk;
}

std::size_t HostComponentHandler::try_take_edits(std::span<PerformedEdit> room) {
    auto guard = mutex_.try_lock();
    if (!guard || guard->poisoned()) return 0;
    // With 10 edits waiting and room for 4, the first 4 move out and the other 6 stay at the front
    // for the next call.
    const std::size_t count = std::min(room.size(), edits_.size());
    std::copy_n(edits_.begin(), count, room.begin());
    edits_.erase(edits_.begin(), edits_.begin() + static_cast<std::ptrdiff_t>(count));
    return count;
}

}  // namespace tarvel::vst3host
