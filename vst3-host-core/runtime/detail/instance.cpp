/*
 * Takes a VST3 plug-in from class id to running instance and tears it down again. The creation
 * functions check their own input and then go through build_instance, which makes the component,
 * finds or creates its controller, restores saved state and prepares processing last. After that
 * share_instance puts the instance in a mutex-guarded cell, and the functions taking a
 * HostedInsert work on it through with_instance while holding that lock. describe_instance and
 * recreate_instance form a pair: one reads a recipe from a live instance, the other builds an
 * offline twin from it.
 */
#include "vst3-host-core/runtime/instance.hpp"

#include <algorithm>

#include "vst3-host-core/com/memory_stream.hpp"
#include "vst3-host-core/com/text_fields.hpp"
#include "vst3-host-core/runtime/detail/preparation.hpp"

namespace tarvel::vst3host {
namespace {

using vst3::kResultOk;

Vst3HostError abi_call(const char* call, vst3::tresult status) { return host_error::AbiCall{call, status}; }

// The query makes this a no-op for an object that does not expose IPluginBase, so callers need not
// know whether initialize was ever called on it.
void terminate_object(vst3::FUnknown* object) {
    if (auto base = ComPtr<vst3::IPluginBase>::query(object)) base->terminate();
}

// Carries the results of create_component until build_instance moves them into the instance. The
// host is part of it because the component received a pointer to it in initialize.
struct CreatedComponent {
    ComPtr<vst3::IComponent> component{};
    ComPtr<vst3::IAudioProcessor> processor{};
    ComPtr<HostApplication> host{};
};

// Creates the component through the factory, initializes it with the host application as context
// and then queries its audio processor. Failure at any step returns the ABI status of that step. A
// component whose initialize failed is released without a terminate call, while one that fails
// after initialize is terminated first.
std::expected<CreatedComponent, Vst3HostError> create_component(vst3::IPluginFactory& factory, const ClassUid& cid,
                                                                const std::string& host_name) {
    CreatedComponent made{.host = HostApplication::create(host_name)};
    void* obj = nullptr;
    const vst3::tresult created =
        factory.createInstance(reinterpret_cast<const char*>(cid.data()), vst3::IComponent::iid.data(), &obj);
    if (created != kResultOk || obj == nullptr) return std::unexpected(abi_call("createInstance(IComponent)", created));
    // createInstance hands back a reference that the caller owns, so it is adopted rather than
    // counted again. From here on an early return releases the component.
    made.component = ComPtr<vst3::IComponent>::adopt(static_cast<vst3::IComponent*>(obj));
    if (auto base = ComPtr<vst3::IPluginBase>::query(made.component.get())) {
        const vst3::tresult initialized = base->initialize(static_cast<vst3::IHostApplication*>(made.host.get()));
        // A plug-in may leave initialize unimplemented and still be usable, so kNotImplemented
        // passes. kResultFalse does not: it ends creation like any other failure status.
        if (initialized != kResultOk && initialized != vst3::kNotImplemented) {
            return std::unexpected(abi_call("IPluginBase::initialize", initialized));
        }
    }
    made.processor = ComPtr<vst3::IAudioProcessor>::query(made.component.get());
    if (!made.processor) {
        // Initialization has already succeeded at this point, so it must be paired with terminate
        // before the last reference goes.
        terminate_object(made.component.get());
        return std::unexpected(abi_call("query IAudioProcessor", vst3::kNoInterface));
    }
    return made;
}

// Returns the object's state, or nullopt when getState does not report success. The status goes
// out through result so that callers can tell kNotImplemented, which they tolerate, from a real
// failure. A successful call that writes nothing gives an engaged but empty vector, which is
// different from nullopt.
std::optional<std::vector<std::uint8_t>> read_state(auto& object, vst3::tresult& result) {
    auto stream = MemoryStream::create();
    result = object.getState(stream.get());
    if (result != kResultOk) return std::nullopt;
    return stream->bytes();
}

// Never fails: an instance may end up without a controller.
void create_controller(Vst3Instance& instance, vst3::IPluginFactory& factory) {
    // The handler, host and component must already be set on the instance, since all three are
    // used below.
    auto* handler = static_cast<vst3::IComponentHandler*>(instance.handler.get());
    // A component that also answers for IEditController is a single-object plug-in. It was
    // initialized as a component already, so it only gets the handler here: no second initialize,
    // no connection and no state copy. controller_separate stays false, which later keeps the
    // destructor from terminating the same object twice.
    if (auto single = ComPtr<vst3::IEditController>::query(instance.component.get())) {
        instance.controller = std::move(single);
        instance.controller->setComponentHandler(handler);
        return;
    }
    vst3::TUID controller_cid{};
    // Both early returns leave controller null, and the rest of the code treats that as a plug-in
    // without a controller.
    if (instance.component->getControllerClassId(controller_cid) != kResultOk) return;
    void* obj = nullptr;
    if (factory.createInstance(controller_cid, vst3::IEditController::iid.data(), &obj) != kResultOk ||
        obj == nullptr) {
        return;
    }
    instance.controller = ComPtr<vst3::IEditController>::adopt(static_cast<vst3::IEditController*>(obj));
    if (auto base = ComPtr<vst3::IPluginBase>::query(instance.controller.get())) {
        base->initialize(static_cast<vst3::IHostApplication*>(instance.host.get()));
    }
    instance.controller->setComponentHandler(handler);
    auto component_point = ComPtr<vst3::IConnectionPoint>::query(instance.component.get());
    auto controller_point = ComPtr<vst3::IConnectionPoint>::query(instance.controller.get());
    // The two halves are linked in both directions or not at all. The connected flag records this
    // so that the destructor knows whether there is a link to undo.
    if (component_point && controller_point) {
        component_point->connect(controller_point.get());
        controller_point->connect(component_point.get());
        instance.connected = true;
    }
    vst3::tresult result = 0;
    // A new controller knows nothing of the component's current values, so it is given the
    // component's state to start from. A component that cannot supply state skips this step, and
    // the controller keeps its own defaults.
    if (auto bytes = read_state(*instance.component, result)) {
        instance.controller->setComponentState(MemoryStream::over(*bytes).get());
    }
    instance.controller_separate = true;
}

// Applies saved bytes to a built instance, component first. Absent parts are skipped, so a state
// with neither part changes nothing and succeeds. An error part way leaves the earlier parts
// applied; build_instance then discards the whole instance.
std::expected<void, Vst3HostError> restore_state(Vst3Instance& instance, const InstanceStateBytes& state) {
    // This check runs before setState so that a mismatched state is refused while the component is
    // still untouched. It also guarantees a non-null controller for the controller part below.
    if (state.controller && !instance.controller_separate) {
        return std::unexpected(
            Vst3HostError(host_error::StateEncoding{host_error_text::controller_state_needs_separate_controller}));
    }
    if (state.component) {
        const vst3::tresult set = instance.component->setState(MemoryStream::over(*state.component).get());
        if (set != kResultOk) return std::unexpected(abi_call("IComponent::setState", set));
        // The controller has to mirror the component's new values, so the same bytes go to it
        // through a fresh stream that starts at the beginning. This includes a single-object
        // plug-in, where both calls reach the same object.
        if (instance.controller) {
            const vst3::tresult handed =
                instance.controller->setComponentState(MemoryStream::over(*state.component).get());
            // Mirroring is optional for a controller, so kResultFalse and kNotImplemented are
            // accepted here, although the same answers from setState are errors.
            if (handed != kResultOk && handed != vst3::kResultFalse && handed != vst3::kNotImplemented) {
                return std::unexpected(abi_call("IEditController::setComponentState", handed));
            }
        }
    }
    // The controller's own state goes in after the component's, so that the component state cannot
    // overwrite it.
    if (state.controller) {
        const vst3::tresult set = instance.controller->setState(MemoryStream::over(*state.controller).get());
        if (set != kResultOk) return std::unexpected(abi_call("IEditController::setState", set));
    }
    return {};
}

// Asks the host object for its name in the way a plug-in would, which lets describe_instance
// recover the name without a separate copy on the instance.
std::string reported_host_name(Vst3Instance& instance) {
    vst3::String128 name{};
    instance.host->getName(name);
    return text_from_string128(name);
}

// Runs body with the cell's mutex held until its result has been formed. The poisoned flag is
// passed on instead of being handled here, because the callers answer it differently: with an
// error, an empty optional or an empty list.
template <class Body>
auto with_instance(const HostedInsert& insert, Body body) {
    auto guard = insert.cell->mutex.lock();
    return body(guard.poisoned(), *insert.cell->instance);
}

}  // namespace

// Undoes creation in reverse: stop processing, disconnect, drop the handler, terminate the
// controller, terminate the component, then release references. It also serves builds that failed
// half way, so each step depends on what the instance actually holds.
Vst3Instance::~Vst3Instance() {
    if (component) {
        stop_instance(*this);
        if (connected) {
            auto component_point = ComPtr<vst3::IConnectionPoint>::query(component.get());
            auto controller_point = ComPtr<vst3::IConnectionPoint>::query(controller.get());
            if (component_point && controller_point) {
                component_point->disconnect(controller_point.get());
                controller_point->disconnect(component_point.get());
            }
        }
        if (controller) {
            // The handler is taken away before terminate so that the controller no longer holds a
            // pointer to an object about to be released.
            controller->setComponentHandler(nullptr);
            if (controller_separate) terminate_object(controller.get());
        }
        terminate_object(component.get());
    }
    // The references are dropped explicitly so that the order does not depend on how the members
    // are declared. The plug-in objects go before the host and handler they may call into, and the
    // module goes last because their code lives in the loaded library.
    component.reset();
    processor.reset();
    controller.reset();
    host.reset();
    handler.reset();
    input_params.reset();
    input_events.reset();
    output_capture.reset();
    uncaptured_output_params.reset();
    module.reset();
}

// Common path of the creation functions. Whatever can be refused without the plug-in is checked
// before create_component, so such a failure needs no teardown. Once the instance exists, its
// destructor cleans up after later errors.
std::expected<std::unique_ptr<Vst3Instance>, Vst3HostError> build_instance(
    std::shared_ptr<ModuleHandle> module, const PluginDescriptor& descriptor, const std::string& host_name,
    const AudioLayout& layout, const PrepareRequest& request, const OutputCaptureConfig& capture_config,
    std::optional<std::vector<std::uint32_t>> event_input_selection, const std::optional<InstanceStateBytes>& state) {
    const auto cid = parse_class_uid(descriptor.uid);
    if (!cid) return std::unexpected(cid.error());
    if (event_input_selection) {
        // Sorting puts equal bus indices next to each other, where adjacent_find can see them: {3,
        // 1, 3} becomes {1, 3, 3} and is refused with bus 3 in the error. The selection is also
        // stored in this sorted order.
        std::sort(event_input_selection->begin(), event_input_selection->end());
        const auto repeated = std::adjacent_find(event_input_selection->begin(), event_input_selection->end());
        if (repeated != event_input_selection->end()) {
            return std::unexpected(Vst3HostError(host_error::EventInputBusRepeated{*repeated}));
        }
    }
    auto capture = build_output_capture(capture_config);
    if (!capture) return std::unexpected(std::move(capture.error()));
    OutputCaptureConfig uncaptured_config;
    uncaptured_config.queues = uncaptured_output_queues;
    uncaptured_config.points = uncaptured_output_points;
    auto uncaptured = OutputParameterChanges::create(uncaptured_config);
    if (!uncaptured) return std::unexpected(std::move(uncaptured.error()));
    // A borrowed reference that depends on the module parameter staying alive. Its last use is in
    // create_controller, before the module is moved into the instance.
    vst3::IPluginFactory& factory = module->module->factory();
    auto made = create_component(factory, *cid, host_name);
    if (!made) return std::unexpected(std::move(made.error()));

    auto instance = std::make_unique<Vst3Instance>();
    instance->descriptor = descriptor;
    instance->component = std::move(made->component);
    instance->processor = std::move(made->processor);
    instance->host = std::move(made->host);
    instance->layout = layout;
    instance->event_input_selection = std::move(event_input_selection);
    instance->output_capture = std::move(*capture);
    instance->uncaptured_output_params = std::move(*uncaptured);
    instance->handler = HostComponentHandler::create();
    create_controller(*instance, factory);
    instance->input_params = InputParameterChanges::create(input_queue_count);
    instance->input_events = InputEventList::create(input_event_capacity);
    instance->pending_edits.resize(max_waiting_edits);
    instance->sample_rate = request.sample_rate;
    // The stored block size is forced into the range from min_block to max_block_limit, so a
    // request of 0 is kept as min_block. prepare_processing below receives the requested value as
    // it came.
    instance->max_block = std::clamp(request.max_block, min_block, max_block_limit);
    instance->offline = request.offline;
    // The module goes in last so that a failed build releases it after every plug-in object.
    instance->module = std::move(module);

    if (state) {
        if (auto restored = restore_state(*instance, *state); !restored) return std::unexpected(restored.error());
        // Loading state can make the plug-in ask for a restart because its buses or latency
        // changed. Processing has not been prepared yet, so those two requests are dropped here;
        // other restart flags stay set.
        instance->handler->clear_restart_flags(vst3::kIoChanged | vst3::kLatencyChanged);
    }
    if (auto prepared = prepare_processing(*instance, request.sample_rate, request.max_block); !prepared) {
        return std::unexpected(prepared.error());
    }
    return instance;
}

// The plain case: stereo layout, not offline, default output capture, no event bus selection and
// no saved state.
std::expected<std::unique_ptr<Vst3Instance>, Vst3HostError> create_instance(std::shared_ptr<ModuleHandle> module,
                                                                            const PluginDescriptor& descriptor,
                                                                            const std::string& host_name,
                                                                            double sample_rate,
                                                                            std::uint64_t max_block) {
    return build_instance(std::move(module), descriptor, host_name, StereoInsertLayout{},
                          PrepareRequest{sample_rate, max_block, false}, {}, std::nullopt, std::nullopt);
}

// Refuses state that belongs to another class, or that is too large, before any plug-in object is
// created.
std::expected<std::unique_ptr<Vst3Instance>, Vst3HostError> create_instance_with_state(
    std::shared_ptr<ModuleHandle> module, const PluginDescriptor& descriptor, const std::string& host_name,
    const PrepareRequest& request, const std::string& saved_uid, const InstanceStateBytes& state) {
    const auto saved = parse_class_uid(saved_uid);
    if (!saved) return std::unexpected(saved.error());
    const auto expected_uid = parse_class_uid(descriptor.uid);
    if (!expected_uid) return std::unexpected(expected_uid.error());
    // The parsed ids are compared rather than the strings, so two spellings that parse to the same
    // bytes count as the same class.
    if (*saved != *expected_uid) {
        return std::unexpected(Vst3HostError(host_error::StateClassMismatch{saved_uid, descriptor.uid}));
    }
    // An absent part passes, and so does one of exactly max_stream_bytes.
    const auto too_large = [](const auto& bytes) { return bytes && bytes->size() > max_stream_bytes; };
    if (too_large(state.component) || too_large(state.controller)) {
        return std::unexpected(Vst3HostError(host_error::StateTooLarge{}));
    }
    return build_instance(std::move(module), descriptor, host_name, StereoInsertLayout{}, request, {}, std::nullopt,
                          state);
}

// Builds a second instance from a recipe with the offline flag set, at a rate and block size of
// the caller's choice. The recipe's module reference is moved in, so the library stays loaded for
// the new instance.
std::expected<std::unique_ptr<Vst3Instance>, Vst3HostError> recreate_instance(InstanceRecipe recipe, double sample_rate,
                                                                              std::uint64_t max_block) {
    auto instance = build_instance(std::move(recipe.module), recipe.descriptor, recipe.host_name, recipe.layout,
                                   PrepareRequest{sample_rate, max_block, true}, recipe.output_capture,
                                   recipe.event_input_selection, recipe.state);
    // Returns both a failed build and a finished one that has no MIDI mapping to restore. If the
    // mapping step below fails, the new instance is torn down on return.
    if (!instance || !recipe.midi_mapping) return instance;
    if (auto mapped = prepare_midi_mapping(**instance, *recipe.midi_mapping); !mapped) {
        return std::unexpected(mapped.error());
    }
    return instance;
}

// Takes no lock, because it receives the bare instance; the caller must keep others away from it.
// Unlike list_presets, it reports why a list could not be read.
std::expected<std::vector<PresetEntry>, Vst3HostError> list_instance_presets(Vst3Instance& instance) {
    return list_programs(instance.component.get(), instance.controller.get(), max_listed_programs);
}

// Reads state for a recipe. A part that is not implemented stays absent, so restore_state will
// later skip it, while any other failure is an error. It takes no lock itself; describe_instance
// calls it with the cell locked.
std::expected<InstanceStateBytes, Vst3HostError> capture_instance_state(Vst3Instance& instance) {
    InstanceStateBytes state;
    vst3::tresult result = 0;
    state.component = read_state(*instance.component, result);
    if (!state.component && result != vst3::kNotImplemented) {
        return std::unexpected(abi_call("IComponent::getState", result));
    }
    if (instance.controller && instance.controller_separate) {
        state.controller = read_state(*instance.controller, result);
        if (!state.controller && result != vst3::kNotImplemented) {
            return std::unexpected(abi_call("IEditController::getState", result));
        }
    }
    return state;
}

// Needs a non-null instance. The two atomics sit beside the cell rather than in it, so they can be
// read and written without taking the instance mutex.
HostedInsert share_instance(std::unique_ptr<Vst3Instance> instance) {
    auto cell = std::make_shared<InstanceCell>();
    // Copied before the move below, after which the local pointer is null.
    PluginDescriptor descriptor = instance->descriptor;
    cell->instance = std::move(instance);
    return HostedInsert{std::move(descriptor), std::move(cell), std::make_shared<std::atomic<bool>>(false),
                        std::make_shared<std::atomic<float>>(1.0f)};
}

// Reads the bytes to be saved together with the class id that create_instance_with_state later
// checks. It is more lenient than capture_instance_state: an unimplemented component state becomes
// empty bytes, not an absent part.
std::expected<SavedInstanceBytes, Vst3HostError> save_instance_state(const HostedInsert& insert) {
    return with_instance(insert,
                         [](bool poisoned, Vst3Instance& instance) -> std::expected<SavedInstanceBytes, Vst3HostError> {
                             if (poisoned)
                                 return std::unexpected(
                                     Vst3HostError(host_error::StateEncoding{host_error_text::plugin_mutex_poisoned}));
                             SavedInstanceBytes saved{.uid = instance.descriptor.uid};
                             vst3::tresult result = 0;
                             if (auto bytes = read_state(*instance.component, result)) {
                                 saved.component = std::move(*bytes);
                             } else if (result != vst3::kNotImplemented) {
                                 return std::unexpected(abi_call("IComponent::getState", result));
                             }
                             if (instance.controller && instance.controller_separate)
                                 saved.controller = read_state(*instance.controller, result);
                             return saved;
                         });
}

// Collects what recreate_instance needs under a single lock, so configuration and state belong to
// the same moment. The recipe shares the module, which keeps the library loaded even if the
// original instance goes away first.
std::expected<InstanceRecipe, Vst3HostError> describe_instance(const HostedInsert& insert) {
    return with_instance(
        insert, [](bool poisoned, Vst3Instance& instance) -> std::expected<InstanceRecipe, Vst3HostError> {
            if (poisoned) return std::unexpected(Vst3HostError(host_error::ProcessorUnavailable{}));
            InstanceRecipe recipe{
                .descriptor = instance.descriptor,
                .host_name = reported_host_name(instance),
                .layout = instance.layout,
                .event_input_selection = instance.event_input_selection,
                .output_capture = instance.output_capture ? instance.output_capture->config : OutputCaptureConfig{},
                .midi_mapping = instance.midi_mapping ? std::optional<MidiMappingConfig>(instance.midi_mapping->config)
                                                      : std::nullopt,
                .module = instance.module,
                .state = {}};
            // Reading state can fail, so it is done apart from the plain copies above and the
            // recipe is returned only when complete.
            auto state = capture_instance_state(instance);
            if (!state) return std::unexpected(std::move(state.error()));
            recipe.state = std::move(*state);
            return recipe;
        });
}

std::expected<void, Vst3HostError> prepare_insert(const HostedInsert& insert, double sample_rate,
                                                  std::uint64_t max_block) {
    return with_instance(insert, [&](bool poisoned, Vst3Instance& instance) -> std::expected<void, Vst3HostError> {
        if (poisoned)
            return std::unexpected(Vst3HostError(host_error::StateEncoding{host_error_text::plugin_mutex_poisoned}));
        return prepare_processing(instance, sample_rate, max_block);
    });
}

// Asks the processor on each call instead of caching, so a latency change in the plug-in shows up
// at the next call.
std::expected<std::uint32_t, Vst3HostError> latency_samples(const HostedInsert& insert) {
    return with_instance(insert,
                         [](bool poisoned, Vst3Instance& instance) -> std::expected<std::uint32_t, Vst3HostError> {
                             if (poisoned) return std::unexpected(Vst3HostError(host_error::ProcessorUnavailable{}));
                             return instance.processor->getLatencySamples();
                         });
}

// nullopt covers a poisoned mutex as well as an active preset that is not given as an index;
// callers cannot tell the two apart.
std::optional<std::uint32_t> active_preset_index(const HostedInsert& insert) {
    return with_instance(insert, [](bool poisoned, Vst3Instance& instance) -> std::optional<std::uint32_t> {
        if (poisoned) return std::nullopt;
        const ActivePreset preset = read_active_preset(instance.component.get(), instance.controller.get());
        if (const auto* index = std::get_if<std::uint32_t>(&preset)) return *index;
        return std::nullopt;
    });
}

// An empty list can mean no programs, a list that was refused or a poisoned mutex. Use
// list_instance_presets where the reason matters.
std::vector<PresetEntry> list_presets(const HostedInsert& insert) {
    return with_instance(insert, [](bool poisoned, Vst3Instance& instance) {
        if (poisoned) return std::vector<PresetEntry>{};
        return list_programs_or_empty(instance.component.get(), instance.controller.get());
    });
}

// Creates a new editor view under the lock and returns it with shares of the cell and module, so
// the instance and the library outlive the lock for as long as the holder exists. A missing
// controller or a controller without a view gives nullopt.
std::optional<EditorViewHolder> clone_editor_target(const HostedInsert& insert) {
    return with_instance(insert, [&](bool poisoned, Vst3Instance& instance) -> std::optional<EditorViewHolder> {
        if (poisoned || !instance.controller) return std::nullopt;
        vst3::IPlugView* view = instance.controller->createView("editor");
        if (view == nullptr) return std::nullopt;
        // createView returns a reference owned by the caller, hence adopt.
        return EditorViewHolder{
            insert.descriptor, insert.cell, insert.bypass, insert.wet_mix, ComPtr<vst3::IPlugView>::adopt(view),
            instance.module};
    });
}

}  // namespace tarvel::vst3host
