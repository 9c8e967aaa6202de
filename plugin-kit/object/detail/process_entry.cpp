// The process call's checks and its one lock: real-time code, it never waits.

#include <xmmintrin.h>

#include "plugin-kit/com/entry_guard.hpp"
#include "plugin-kit/object/detail/plugin_instance.hpp"

namespace tarvel::vst {
namespace {

// Release tails decay into subnormal floats, which cost time and which some hosts reject: the call
// runs with flush-to-zero and denormals-are-zero, and the host's own control word comes back after.
class FlushDenormals {
public:
    FlushDenormals() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | flush_bits); }
    ~FlushDenormals() { _mm_setcsr(saved_); }
    FlushDenormals(const FlushDenormals&) = delete;
    FlushDenormals& operator=(const FlushDenormals&) = delete;

private:
    static constexpr unsigned flush_bits = 0x8040;  // FTZ (bit 15) and DAZ (bit 6)
    unsigned saved_;
};

}  // namespace

vst3::tresult PluginInstance::process_body(vst3::ProcessData& data) {
    if (vst3host::is_null_reference(data)) return vst3::kInvalidArgument;
    const std::int32_t frames = data.numSamples;
    if (frames < 0 || static_cast<std::uint32_t>(frames) > max_block_size_.load(std::memory_order_relaxed)) {
        return vst3::kInvalidArgument;
    }
    if (frames == 0) {
        apply_volume_without_render(data.inputParameterChanges, *level_);
        return vst3::kResultOk;
    }
    vst3::IEventList* events =
        flags_.event_bus_active.load(std::memory_order_relaxed) != 0 ? data.outputEvents : nullptr;
    std::optional<OutputView> view;
    if (data.numOutputs != 0) {
        view = output_view(data);
        if (!view) return vst3::kInvalidArgument;
    }
    if (flags_.active.load(std::memory_order_relaxed) == 0 || flags_.processing.load(std::memory_order_relaxed) == 0) {
        if (view) silence_view(*view);
        return vst3::kResultOk;
    }
    std::optional<vst3host::PoisonMutex::Guard> slot = slot_mutex_.try_lock();
    if (!slot || slot->poisoned() || slot_ == nullptr) {
        if (view) silence_view(*view);
        return vst3::kResultFalse;
    }
    FlushDenormals flush;
    try {
        entry_fault_point("IAudioProcessor::process");
        render_process_block(*slot_, data, view, events, flags_.audio_bus_active.load(std::memory_order_relaxed) != 0);
    } catch (...) {
        if (view) silence_view(*view);
        throw;  // the slot's guard poisons it on the way out; the face answers kResultFalse
    }
    return vst3::kResultOk;
}

}  // namespace tarvel::vst
