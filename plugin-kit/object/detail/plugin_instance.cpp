/*
 * Implements the bodies behind the plug-in object's faces: lifetime, activation, buses, render
 * setup and the volume parameter. A host has to call setup_processing() before set_active(1), and
 * that before set_processing(1); a new setup is refused while the object is active. Setup makes a
 * renderer from the shared engine and swaps it into slot_ under slot_mutex_, while the on/off
 * state is kept in relaxed atomics. Deactivation, the end of processing, termination and the last
 * release all go through stop_playback().
 */
#include "plugin-kit/object/detail/plugin_instance.hpp"

#include <cmath>
#include <cstring>

#include "base-core/unit_range.hpp"
#include "plugin-kit/editor/editor_view.hpp"
#include "plugin-kit/object/detail/volume_parameter.hpp"

namespace tarvel::vst {
namespace {

using vst3::kInvalidArgument;
using vst3::kResultFalse;
using vst3::kResultOk;
using vst3::tresult;

struct BusRow {
    vst3::MediaType type;
    std::int32_t channels;
    std::string_view name;
};
// The output buses; there are no inputs.
constexpr BusRow output_buses[] = {
    {vst3::kAudio, 2, "Stereo"},
    {vst3::kEvent, 16, "MIDI"},
};

// Decides which buses exist for bus_count(), bus_info() and activate_bus(), so the three agree.
// Each media type has a single output bus, hence the one valid index. The pointer returned leads
// into the constant table and stays valid.
const BusRow* output_bus(vst3::MediaType type, vst3::BusDirection dir, std::int32_t index) {
    if (dir != vst3::kOutput || index != 0) return nullptr;
    for (const BusRow& row : output_buses) {
        if (row.type == type) return &row;
    }
    return nullptr;
}

}  // namespace

// The bridge is made here and not in initialize_body(), because drop_reference() dereferences
// host_ even when the object was never initialized, as when the factory refuses an interface.
PluginInstance::PluginInstance(EngineBinding binding)
    : engine_(std::move(binding.engine)),
      level_(std::move(binding.level)),
      follow_(std::move(binding.follow)),
      reset_(std::move(binding.reset)),
      host_(new_host_bridge()) {}

vst3::FUnknown* new_plugin_instance(EngineBinding binding) {
    // The object has an FUnknown base in each of its five faces, so the conversion must name one.
    // BaseFace is the one query() also gives for FUnknown.
    return static_cast<detail::BaseFace*>(new PluginInstance(std::move(binding)));
}

tresult PluginInstance::query(const char* iid, void** obj) {
    // Each row casts to its own face because the faces lie at different addresses. FUnknown always
    // maps to BaseFace: COM callers compare that pointer to tell whether two interfaces belong to
    // one object.
    const FaceEntry table[] = {
        {&vst3::FUnknown::iid, static_cast<detail::BaseFace*>(this)},
        {&vst3::IPluginBase::iid, static_cast<detail::BaseFace*>(this)},
        {&vst3::IComponent::iid, static_cast<detail::ComponentFace*>(this)},
        {&vst3::IAudioProcessor::iid, static_cast<detail::ProcessorFace*>(this)},
        {&vst3::IEditController::iid, static_cast<detail::ControllerFace*>(this)},
        {&vst3::IProcessContextRequirements::iid, static_cast<detail::RequirementsFace*>(this)},
    };
    return answer_query(table, iid, obj, count_);
}

std::uint32_t PluginInstance::drop_reference() {
    const std::uint64_t left = count_.drop();
    if (left == 0) {
        // The level, the reset flag and the bridge are held by shared pointers and may outlive
        // this object, so they are put into their stopped state explicitly before the delete.
        stop_playback();
        flags_.active.store(0, std::memory_order_relaxed);
        close_host_bridge(*host_);
        delete this;
    }
    return static_cast<std::uint32_t>(left);
}

void PluginInstance::stop_playback() {
    flags_.processing.store(0, std::memory_order_relaxed);
    // Only a flag is set, so stopping needs no slot lock. setup_processing() gives the same flag
    // to the processor.
    reset_->store(1);
    level_->set_playing(false);
}

// The host context is not kept: the plug-in asks nothing of the host application.
tresult PluginInstance::initialize_body() {
    // Undoes the close in terminate_body(), so an object can be initialized again after it was
    // terminated.
    host_->reopen();
    return kResultOk;
}

tresult PluginInstance::terminate_body() {
    flags_.active.store(0, std::memory_order_relaxed);
    stop_playback();
    close_host_bridge(*host_);
    return kResultOk;
}

tresult PluginInstance::get_controller_class_id(vst3::TUID class_id) {
    if (class_id == nullptr) return kInvalidArgument;
    // class_id is a pointer here, as array parameters are, so the size is taken from the type:
    // sizeof class_id would cover just the pointer's own bytes.
    std::memset(class_id, 0, sizeof(vst3::TUID));
    return kResultFalse;  // no separate controller
}

std::int32_t PluginInstance::bus_count(vst3::MediaType type, vst3::BusDirection dir) const {
    // No type has more than one bus, so looking up index 0 settles the count.
    return output_bus(type, dir, 0) != nullptr ? 1 : 0;
}

tresult PluginInstance::bus_info(vst3::MediaType type, vst3::BusDirection dir, std::int32_t index,
                                 vst3::BusInfo& bus) const {
    const BusRow* row = output_bus(type, dir, index);
    // A reference crosses the binary interface as a pointer, so a host can pass null. It has to be
    // tested before the first write.
    if (row == nullptr || vst3host::is_null_reference(bus)) return kInvalidArgument;
    bus.mediaType = row->type;
    bus.direction = vst3::kOutput;
    bus.channelCount = row->channels;
    write_string128(row->name, bus.name);
    bus.busType = vst3::kMain;
    bus.flags = vst3::kDefaultActive;
    return kResultOk;
}

tresult PluginInstance::activate_bus(vst3::MediaType type, vst3::BusDirection dir, std::int32_t index,
                                     vst3::TBool state) {
    if (output_bus(type, dir, index) == nullptr) return kInvalidArgument;
    // output_bus() has already refused types that are not in the table, so whatever is not audio
    // here is the event bus.
    std::atomic<std::uint8_t>& flag = type == vst3::kAudio ? flags_.audio_bus_active : flags_.event_bus_active;
    flag.store(state != 0 ? 1 : 0, std::memory_order_relaxed);
    return kResultOk;
}

tresult PluginInstance::set_active(vst3::TBool state) {
    if (state != 0) {
        // The block size starts at 0 and a successful setup stores at least 1, so 0 means there
        // has been no setup yet.
        if (max_block_size_.load(std::memory_order_relaxed) == 0) return kResultFalse;
        flags_.active.store(1, std::memory_order_relaxed);
        return kResultOk;
    }
    flags_.active.store(0, std::memory_order_relaxed);
    stop_playback();
    return kResultOk;
}

tresult PluginInstance::set_bus_arrangements(std::int32_t inputs, const vst3::SpeakerArrangement* outputs,
                                             std::int32_t output_count) const {
    // The order matters: outputs[0] is read only once the pointer is known to be non-null and the
    // count to be 1.
    const bool accepted = outputs != nullptr && inputs == 0 && output_count == 1 && outputs[0] == vst3::kStereo;
    return accepted ? kResultOk : kResultFalse;
}

tresult PluginInstance::bus_arrangement(vst3::BusDirection dir, std::int32_t index,
                                        vst3::SpeakerArrangement& arr) const {
    if (dir != vst3::kOutput || index != 0 || vst3host::is_null_reference(arr)) return kInvalidArgument;
    arr = vst3::kStereo;
    return kResultOk;
}

tresult PluginInstance::setup_processing(vst3::ProcessSetup& setup) {
    if (vst3host::is_null_reference(setup)) return kInvalidArgument;
    if (flags_.active.load(std::memory_order_relaxed) != 0) return kInvalidArgument;
    if (setup.symbolicSampleSize != vst3::kSample32) return kInvalidArgument;
    // The lower bound keeps 0 free as the mark for no setup, and it rules out negative sizes
    // before the unsigned cast below.
    if (setup.maxSamplesPerBlock < 1 || setup.maxSamplesPerBlock > max_block_frames) return kInvalidArgument;
    // Written as a negated range test so that NaN is refused too: both comparisons are false for
    // NaN. The limits also keep the rounded rate within 32 bits.
    if (!(setup.sampleRate >= min_setup_rate && setup.sampleRate <= max_setup_rate)) return kResultFalse;
    // The renderer takes a whole rate, so 44099.6 becomes 44100.
    const auto rate = static_cast<std::uint32_t>(std::round(setup.sampleRate));

    // Declared outside the block so that the engine lock is released before the processor is
    // built. The engine lock and the slot lock are never held together here.
    std::optional<player::RenderEngine> renderer;
    {
        vst3host::PoisonMutex::Guard engine = engine_->mutex.lock();
        if (engine.poisoned()) return kResultFalse;
        renderer = engine_->engine->create_renderer(rate);
    }
    if (!renderer) return kResultFalse;
    // Built in full before the slot lock is taken, which keeps that lock short for process(). The
    // ramp starts at the current target gain, so a new processor begins with no gap between the
    // two.
    auto processor = std::make_unique<PluginProcessor>(PluginProcessor{
        .renderer = std::move(*renderer),
        .level = level_,
        .follow = follow_,
        .reset = reset_,
        .sample_rate = rate,
        .ramp_gain = level_->target_gain(),
        .events = {},
    });

    vst3host::PoisonMutex::Guard slot = slot_mutex_.lock();
    // Returning here drops the new processor and leaves the earlier one, its rate and its block
    // size in place.
    if (slot.poisoned()) return kResultFalse;
    sample_rate_.store(rate, std::memory_order_relaxed);
    // Locals are destroyed in reverse order, so the slot guard unlocks first and the earlier
    // processor is freed outside the lock.
    std::swap(slot_, processor);  // the earlier processor goes when this call returns
    max_block_size_.store(static_cast<std::uint32_t>(setup.maxSamplesPerBlock), std::memory_order_relaxed);
    return kResultOk;
}

tresult PluginInstance::set_processing(vst3::TBool state) {
    if (state != 0) {
        // Processing can start only on an active object, whereas stopping below is accepted in any
        // state.
        if (flags_.active.load(std::memory_order_relaxed) == 0) return kResultFalse;
        flags_.processing.store(1, std::memory_order_relaxed);
        return kResultOk;
    }
    stop_playback();
    return kResultOk;
}

// Two seconds at the current rate: 96000 samples at 48000 Hz, and 0 before the first setup.
std::uint32_t PluginInstance::tail_samples() const { return 2 * sample_rate_.load(std::memory_order_relaxed); }

tresult PluginInstance::parameter_info(std::int32_t index, vst3::ParameterInfo& info) const {
    if (index != 0 || vst3host::is_null_reference(info)) return kInvalidArgument;
    fill_volume_info(info);
    return kResultOk;
}

tresult PluginInstance::parameter_text(vst3::ParamID id, vst3::ParamValue value, vst3::String128 text) const {
    if (id != volume_parameter_id || !std::isfinite(value) || text == nullptr) return kInvalidArgument;
    // The parameter has decayed to a pointer, and the cast restores the array type. The caller's
    // buffer must therefore really hold 128 characters.
    write_string128(volume_text(value), *reinterpret_cast<vst3::String128*>(text));
    return kResultOk;
}

tresult PluginInstance::parameter_from_text(vst3::ParamID id, const vst3::TChar* text, vst3::ParamValue& value) const {
    if (id != volume_parameter_id || text == nullptr || vst3host::is_null_reference(value)) return kInvalidArgument;
    // Parsed into a local first, so text that cannot be read leaves the caller's value unchanged.
    const std::optional<double> parsed = volume_from_text(text);
    if (!parsed) return kResultFalse;
    value = *parsed;
    return kResultOk;
}

vst3::ParamValue PluginInstance::parameter_value(vst3::ParamID id) const {
    // The return type has no room for an error, so an unknown id reads as 0.0.
    return id == volume_parameter_id ? static_cast<double>(level_->target_gain()) : 0.0;
}

tresult PluginInstance::set_parameter_value(vst3::ParamID id, vst3::ParamValue value) {
    // NaN and infinities are refused here; finite values outside the range are clamped on the next
    // line instead.
    if (id != volume_parameter_id || !std::isfinite(value)) return kInvalidArgument;
    level_->set_target_gain(static_cast<float>(base::clamp_unit(value)));
    return kResultOk;
}

tresult PluginInstance::set_component_handler(vst3::IComponentHandler* handler) {
    // The qualifier is needed because this method hides the free function of the same name. That
    // function reports success as 0.
    return vst::set_component_handler(*host_, handler) == 0 ? kResultOk : kResultFalse;
}

vst3::IPlugView* PluginInstance::create_view(vst3::FIDString name) {
    // The view gets the same shared state as the processor, so a volume change made through either
    // side reaches the other.
    return create_editor_view(name, {engine_, level_, follow_, reset_, host_, editor_passes_});
}

}  // namespace tarvel::vst
