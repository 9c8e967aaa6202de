/*
 * Moves an insert slot between a saved state waiting for its plug-in, a running load job, an
 * installed instance and an open editor. start_companion_lookup begins a job, poll_insert collects
 * its result, and install_insert builds the instance and hands its processor to the output before
 * it touches the slot, so a failed install leaves the previous insert in place. Removal runs the
 * other way: a running output gives up the processor before the slot releases the instance.
 */
#include "player-core/hosting/slot/insert_slot.hpp"

#include <algorithm>

#include "base-core/text.hpp"

namespace tarvel::player {
namespace {

// These bounds apply to native windows only: a scale of 0.5 opens at 0.75 and 4 at 3, while an
// embedded editor gets the scale unchanged.
constexpr float min_native_scale = 0.75f;
constexpr float max_native_scale = 3.0f;

// With both calls returning null, open_insert_editor on a loaded insert ends in
// InsertStatus::window.
class NoEditors final : public InsertEditorHost {
public:
    std::unique_ptr<InsertEditor> open_embedded(const vst3host::HostedInsert&, float) override { return nullptr; }
    std::unique_ptr<InsertEditor> open_native(const vst3host::HostedInsert&, std::string_view, float) override {
        return nullptr;
    }
};

class NoCompanions final : public CompanionDiscovery {
public:
    std::expected<std::unique_ptr<CompanionLoadJob>, std::uint8_t> start(PartRole, std::string_view,
                                                                         const CompanionRequest&,
                                                                         const std::optional<InsertState>&) override {
        // start_companion_lookup turns this byte into an InsertStatus by a plain cast, which ties
        // the number to that enum's values.
        constexpr std::uint8_t part_has_no_companion = 1;
        return std::unexpected(part_has_no_companion);
    }
};

// The name is left out, so a plug-in that was merely renamed still matches its saved state.
bool same_identity(const InsertState& state, const vst3host::PluginDescriptor& plugin) {
    return base::equals_ignoring_ascii_case(state.uid, plugin.uid) &&
           base::equals_ignoring_ascii_case(state.vendor, plugin.vendor);
}

// A null output counts as one that is not running: install_insert then uses the default rate, and
// remove_insert skips publishing.
std::optional<std::uint32_t> running_rate(const InstrumentOutput* output) {
    return output != nullptr ? output->running_rate() : std::nullopt;
}

std::optional<std::string> active_preset_name(const vst3host::HostedInsert& insert) {
    const std::optional<std::uint32_t> index = vst3host::active_preset_index(insert);
    if (!index) return std::nullopt;
    for (vst3host::PresetEntry& entry : vst3host::list_presets(insert)) {
        // Matches the entry's own index, not its position in the list. An active but locked preset
        // yields no name.
        if (entry.index == *index && !entry.locked) return std::move(entry.name);
    }
    return std::nullopt;
}

// Both install_insert and insert_processor_for_slot build their processor here, so the two paths
// use the same access mode.
std::unique_ptr<InsertProcessor> realtime_processor(const vst3host::HostedInsert& insert, const InsertFlags& flags,
                                                    std::uint32_t rate) {
    return std::make_unique<HostedInsertProcessor>(insert, flags, rate, InstanceAccess::try_lock);
}

}  // namespace

std::string_view insert_status_key(InsertStatus status) {
    // Without a default label, a compiler can warn when an enumerator is added and not handled.
    // The return after the switch covers values outside the enum, which a cast can produce.
    switch (status) {
        case InsertStatus::missing:
            return "vstMissing";
        case InsertStatus::incompatible:
            return "vstIncompatible";
        case InsertStatus::error:
            return "vstError";
        case InsertStatus::window:
            return "vstWindow";
        case InsertStatus::device:
            return "device";
        case InsertStatus::done:
            return "";
    }
    return "";
}

std::unique_ptr<InsertEditorHost> no_insert_editors() { return std::make_unique<NoEditors>(); }
std::unique_ptr<CompanionDiscovery> no_companion_discovery() { return std::make_unique<NoCompanions>(); }

// The registry, editors and discovery are later dereferenced without a null check. A caller that
// has no editors or discovery passes no_insert_editors() and no_companion_discovery().
InsertSlot::InsertSlot(std::shared_ptr<vst3host::ModuleRegistry> registry_, std::string host_name_,
                       std::unique_ptr<InsertEditorHost> editors_, std::unique_ptr<CompanionDiscovery> discovery_)
    : registry(std::move(registry_)),
      editors(std::move(editors_)),
      discovery(std::move(discovery_)),
      host_name(std::move(host_name_)) {}

// The job goes first and the editors go before the insert they were opened on. No output is told
// here; taking the processor out of it is remove_insert's work.
InsertSlot::~InsertSlot() {
    load_job.reset();
    embedded_editor.reset();
    native_editor.reset();
    insert.reset();
}

void refresh_active_preset(InsertSlot& slot) {
    slot.active_preset_name = slot.insert ? active_preset_name(*slot.insert) : std::nullopt;
}

// Reads and clears in one atomic step, so an error raised in between is not lost. Several errors
// before a call are reported as one.
bool take_insert_error(InsertSlot& slot) { return slot.flags.error->exchange(false, std::memory_order_relaxed); }

// Null means an empty slot. `prepared_rate` must already match the rate the instance was prepared
// for, since the processor is built with it.
std::unique_ptr<InsertProcessor> insert_processor_for_slot(const InsertSlot& slot) {
    if (!slot.insert) return nullptr;
    return realtime_processor(*slot.insert, slot.flags, slot.prepared_rate);
}

InsertStatus install_insert(InsertSlot& slot, const vst3host::PluginDescriptor& descriptor, InstrumentOutput* output) {
    const std::uint32_t rate = running_rate(output).value_or(default_insert_rate);
    // Checked before the module is loaded. Here and on the later failures the pending state stays
    // in the slot, so capture_insert_state can still return it.
    if (slot.pending_state && !same_identity(*slot.pending_state, descriptor)) return InsertStatus::incompatible;
    auto module = vst3host::get_or_load_module(*slot.registry, descriptor.bundle_path);
    if (!module) return InsertStatus::error;

    std::expected<std::unique_ptr<vst3host::Vst3Instance>, vst3host::Vst3HostError> instance;
    if (slot.pending_state) {
        const vst3host::SavedInstanceState saved = saved_state_from_insert(*slot.pending_state);
        auto bytes = vst3host::decode_instance_state(saved);
        if (!bytes) return InsertStatus::error;
        instance = vst3host::create_instance_with_state(
            *module, descriptor, slot.host_name,
            vst3host::PrepareRequest{static_cast<double>(rate), insert_block_frames, false}, saved.uid, *bytes);
    } else {
        instance = vst3host::create_instance(*module, descriptor, slot.host_name, rate, insert_block_frames);
    }
    if (!instance) return InsertStatus::error;

    vst3host::HostedInsert hosted = vst3host::share_instance(std::move(*instance));
    InsertFlags flags;
    // Set before publishing, so the processor starts with the saved bypass. The flag sits behind a
    // pointer, so moving `flags` into the slot later leaves the atomic where it is.
    flags.bypass->store(slot.pending_state && slot.pending_state->bypassed, std::memory_order_relaxed);
    // Read while the output does not yet use this instance.
    std::optional<std::string> preset = active_preset_name(hosted);
    if (output != nullptr && !publish_insert_processor(*output, realtime_processor(hosted, flags, rate)))
        return InsertStatus::device;

    // Must run while slot.insert is still the old insert, to which the open editors belong.
    close_insert_editor(slot);
    slot.insert = std::move(hosted);
    slot.flags = std::move(flags);
    // Comes after the close, which refreshes the name from the old insert and would overwrite this
    // one.
    slot.active_preset_name = std::move(preset);
    slot.prepared_rate = rate;
    slot.pending_state.reset();
    return InsertStatus::done;
}

InsertStatus poll_insert(InsertSlot& slot, InstrumentOutput* output, float scale) {
    // An editor can end by itself, for instance when its window is closed. Closing it here empties
    // the pointer, so the editor can be opened again, and rereads the active preset.
    const bool editor_ended = (slot.native_editor && !slot.native_editor->is_open()) ||
                              (slot.embedded_editor && !slot.embedded_editor->is_open());
    if (slot.insert && editor_ended) close_insert_editor(slot);
    if (!slot.load_job) return InsertStatus::done;
    LoadPoll polled = slot.load_job->poll();
    if (std::holds_alternative<LoadRunning>(polled)) return InsertStatus::done;
    // Dropped before the result is handled, so each result is used once and capture_insert_state
    // is no longer refused.
    slot.load_job.reset();
    if (std::holds_alternative<LoadLost>(polled)) return InsertStatus::error;
    if (const auto* status = std::get_if<InsertStatus>(&polled)) return *status;
    const InsertStatus installed = install_insert(slot, std::get<vst3host::PluginDescriptor>(polled), output);
    // A window that fails to open is reported as `window` although the insert is installed and
    // stays so.
    if (installed == InsertStatus::done && slot.open_editor_when_loaded) return open_insert_editor(slot, scale);
    return installed;
}

InsertStatus open_insert_editor(InsertSlot& slot, float scale) {
    if (!slot.insert) return InsertStatus::missing;
    // A second request while an editor is open succeeds without opening another.
    if (slot.native_editor || slot.embedded_editor) return InsertStatus::done;
    if (auto embedded = slot.editors->open_embedded(*slot.insert, scale)) {
        slot.embedded_editor = std::move(embedded);
        return InsertStatus::done;
    }
    auto native = slot.editors->open_native(*slot.insert, slot.insert->descriptor.name,
                                            std::clamp(scale, min_native_scale, max_native_scale));
    if (!native) return InsertStatus::window;
    slot.native_editor = std::move(native);
    return InsertStatus::done;
}

void close_insert_editor(InsertSlot& slot) {
    if (!slot.insert) return;
    // The slot's pointer is emptied before close() runs, so code reached from close() already sees
    // no editor.
    if (slot.embedded_editor) std::exchange(slot.embedded_editor, nullptr)->close();
    if (slot.native_editor) std::exchange(slot.native_editor, nullptr)->close();
    // The preset may have been changed in the editor, so the name is read again.
    refresh_active_preset(slot);
}

InsertStatus remove_insert(InsertSlot& slot, InstrumentOutput* output) {
    slot.load_job.reset();
    // A running output must let go of the processor first. If it refuses, insert, editor and
    // pending state all stay, but a load job is already gone.
    if (slot.insert && running_rate(output) && !publish_insert_processor(*output, nullptr)) return InsertStatus::device;
    close_insert_editor(slot);
    slot.insert.reset();
    slot.pending_state.reset();
    return InsertStatus::done;
}

std::expected<std::optional<InsertState>, InsertStatus> capture_insert_state(InsertSlot& slot) {
    if (slot.load_job) return std::unexpected(InsertStatus::error);
    // With no insert, the state still waiting for its plug-in is returned as it is, so saving does
    // not lose the settings of a plug-in that could not be loaded.
    if (!slot.insert) return slot.pending_state;
    auto saved = vst3host::save_instance_state(*slot.insert);
    if (!saved) return std::unexpected(InsertStatus::error);
    const vst3host::PluginDescriptor& plugin = slot.insert->descriptor;
    // An exact comparison, unlike same_identity: a uid that differs only in case is refused here.
    if (saved->uid != plugin.uid) return std::unexpected(InsertStatus::incompatible);
    const vst3host::SavedInstanceState text =
        vst3host::encode_instance_state(std::move(saved->uid), saved->component, saved->controller);
    // Bypass belongs to the slot's flags and not to the plug-in's saved data, so it is added
    // separately.
    return insert_state_from_saved(text, plugin, slot.flags.bypass->load(std::memory_order_relaxed));
}

InsertStatus replace_insert(InsertSlot& slot, PartRole part, std::optional<InsertState> state,
                            InstrumentOutput* output) {
    // A copy, because remove_insert releases the insert that owns the descriptor.
    std::optional<vst3host::PluginDescriptor> same_plugin;
    if (slot.insert && state && same_identity(*state, slot.insert->descriptor)) same_plugin = slot.insert->descriptor;
    if (remove_insert(slot, output) != InsertStatus::done) return InsertStatus::device;
    // Set only after the removal, which clears pending_state. If the removal fails, the new state
    // is dropped and the slot keeps its old insert.
    slot.pending_state = std::move(state);
    if (!slot.pending_state) return InsertStatus::done;
    // The descriptor is already known, so the install happens at once. Another plug-in needs a
    // lookup, whose result arrives through poll_insert.
    if (same_plugin) return install_insert(slot, *same_plugin, output);
    return start_companion_lookup(slot, part, CompanionRequest{}, false);
}

std::expected<std::optional<vst3host::InstanceRecipe>, InsertStatus> describe_insert(InsertSlot& slot) {
    // A pending state that is not bypassed is an error, since the description would lack an insert
    // that should be heard. A bypassed one passes on to the nullopt below, which means success
    // with nothing to add.
    if (slot.load_job || (slot.pending_state && !slot.pending_state->bypassed))
        return std::unexpected(InsertStatus::missing);
    if (!slot.insert || slot.flags.bypass->load(std::memory_order_relaxed)) return std::nullopt;
    auto recipe = vst3host::describe_instance(*slot.insert);
    if (!recipe) return std::unexpected(InsertStatus::error);
    return std::optional(std::move(*recipe));
}

InsertStatus start_companion_lookup(InsertSlot& slot, PartRole part, const CompanionRequest& request,
                                    bool open_editor_when_loaded) {
    auto job = slot.discovery->start(part, slot.host_name, request, slot.pending_state);
    // On failure an earlier job and its editor request are left as they were.
    if (!job) return static_cast<InsertStatus>(job.error());
    slot.load_job = std::move(*job);
    slot.open_editor_when_loaded = open_editor_when_loaded;
    return InsertStatus::done;
}

InsertStatus prepare_insert_for_rate(InsertSlot& slot, InstrumentOutput& output) {
    if (!slot.insert) return InsertStatus::done;
    const std::optional<std::uint32_t> rate = output.running_rate();
    if (!rate) return InsertStatus::device;
    // Going from 44100 to 48000 prepares the instance again; an equal rate skips that but still
    // publishes a new processor below.
    if (*rate != slot.prepared_rate) {
        if (!vst3host::prepare_insert(*slot.insert, *rate, insert_block_frames)) return InsertStatus::error;
        // Stored only after success, so a failed attempt is repeated on the next call, and before
        // publishing, because insert_processor_for_slot reads it.
        slot.prepared_rate = *rate;
    }
    if (!publish_insert_processor(output, insert_processor_for_slot(slot))) return InsertStatus::device;
    return InsertStatus::done;
}

// The uid comes from the saved data, the name and vendor from the descriptor.
InsertState insert_state_from_saved(const vst3host::SavedInstanceState& saved, const vst3host::PluginDescriptor& plugin,
                                    bool bypassed) {
    return InsertState{
        .uid = saved.uid,
        .name = plugin.name,
        .vendor = plugin.vendor,
        .bypassed = bypassed,
        .component_base64 = saved.component_base64,
        .controller_base64 = saved.controller_base64,
    };
}

// Name, vendor and bypass have no place in the saved form; install_insert reads the bypass from
// the pending state itself.
vst3host::SavedInstanceState saved_state_from_insert(const InsertState& state) {
    return {state.uid, state.component_base64, state.controller_base64};
}

}  // namespace tarvel::player
