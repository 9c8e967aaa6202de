#pragma once
// The application's side of a hosted insert: the current plug-in, its editor, a saved state waiting
// to be restored and a running companion discovery. Every change of the plug-in reaches the audio
// thread as a new processor through the instrument output's insert feed. Window thread only.
// Editors and companion discovery come through the seams below (plugin_editor_host.hpp has the real
// ones); without them, opening an editor fails with the window code and a lookup is refused.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "player-core/document/document.hpp"
#include "player-core/document/performance_file.hpp"
#include "player-core/hosting/gates/hosted_insert_processor.hpp"
#include "player-core/output/instrument_output.hpp"
#include "vst3-host-core/bundle/module_registry.hpp"
#include "vst3-host-core/editor/frame_surface.hpp"
#include "vst3-host-core/runtime/instance.hpp"
#include "vst3-host-core/runtime/saved_state.hpp"

namespace tarvel::player {

// What a slot operation reports; the application turns it into a status key.
enum class InsertStatus : std::uint8_t { missing = 0, incompatible = 1, error = 2, window = 3, device = 4, done = 5 };

// "vstMissing", "vstIncompatible", "vstError", "vstWindow", "device"; empty for done.
std::string_view insert_status_key(InsertStatus status);

// An open plug-in editor, embedded in the application's window or in a window of its own.
class InsertEditor {
public:
    virtual ~InsertEditor() = default;
    // False once the user closed the window or the embedding ended.
    virtual bool is_open() = 0;
    virtual void close() = 0;
    // The surface an embedded editor draws on, for the viewport that shows it; none for a window.
    virtual vst3host::FrameSurface* surface() { return nullptr; }
};

// Where editors come from. A null result means that form of editor could not be opened.
class InsertEditorHost {
public:
    virtual ~InsertEditorHost() = default;
    virtual std::unique_ptr<InsertEditor> open_embedded(const vst3host::HostedInsert& insert, float scale) = 0;
    virtual std::unique_ptr<InsertEditor> open_native(const vst3host::HostedInsert& insert, std::string_view title,
                                                      float scale) = 0;
};

// A running companion discovery as the slot polls it: still running, lost (its thread ended
// without a result), finished with a status code, or finished with the plug-in to install.
struct LoadRunning {};
struct LoadLost {};
using LoadPoll = std::variant<LoadRunning, LoadLost, InsertStatus, vst3host::PluginDescriptor>;

class CompanionLoadJob {
public:
    // Dropping the job cancels it.
    virtual ~CompanionLoadJob() = default;
    virtual LoadPoll poll() = 0;
};

// What a lookup asks for besides the part: an explicit bundle, else the maker's own search.
struct CompanionRequest {
    std::optional<std::filesystem::path> bundle;
};

// Starts discoveries; a refusal is a reason byte (0 not the maker's, 1 no companion, 2 no thread).
class CompanionDiscovery {
public:
    virtual ~CompanionDiscovery() = default;
    virtual std::expected<std::unique_ptr<CompanionLoadJob>, std::uint8_t> start(
        PartRole part, std::string_view host_name, const CompanionRequest& request,
        const std::optional<InsertState>& saved) = 0;
};

// The seams as this program has them: no editor opens, and no part has a companion.
std::unique_ptr<InsertEditorHost> no_insert_editors();
std::unique_ptr<CompanionDiscovery> no_companion_discovery();

// One per application, absent until something hosts an insert; its operations below.
struct InsertSlot {
    InsertSlot(std::shared_ptr<vst3host::ModuleRegistry> registry, std::string host_name,
               std::unique_ptr<InsertEditorHost> editors = no_insert_editors(),
               std::unique_ptr<CompanionDiscovery> discovery = no_companion_discovery());
    InsertSlot(const InsertSlot&) = delete;
    InsertSlot& operator=(const InsertSlot&) = delete;
    // The editors close before the plug-in goes, and the plug-in before the module registry.
    ~InsertSlot();

    std::shared_ptr<vst3host::ModuleRegistry> registry;
    std::unique_ptr<InsertEditorHost> editors;
    std::unique_ptr<CompanionDiscovery> discovery;
    std::unique_ptr<CompanionLoadJob> load_job;
    bool open_editor_when_loaded = false;
    std::string host_name;
    std::optional<vst3host::HostedInsert> insert;
    std::optional<std::string> active_preset_name;
    InsertFlags flags;
    std::uint32_t prepared_rate = 0;
    std::optional<InsertState> pending_state;
    std::unique_ptr<InsertEditor> native_editor;
    std::unique_ptr<InsertEditor> embedded_editor;
    // The status key of the last insert action ("vstMissing"…; empty for none), and the folder the
    // bundle dialog starts in (the last chosen one's).
    std::string_view status_key;
    std::string status_detail;  // why a bundle dialog could not be shown
    std::filesystem::path dialog_folder;
};

// The rate a slot prepares for without a running stream.
inline constexpr std::uint32_t default_insert_rate = 48000;

InsertStatus poll_insert(InsertSlot& slot, InstrumentOutput* output, float scale);
InsertStatus open_insert_editor(InsertSlot& slot, float scale);
void close_insert_editor(InsertSlot& slot);
InsertStatus remove_insert(InsertSlot& slot, InstrumentOutput* output);
// The state to save: none without a plug-in or pending state; codes 1 (another class) or 2.
std::expected<std::optional<InsertState>, InsertStatus> capture_insert_state(InsertSlot& slot);
InsertStatus replace_insert(InsertSlot& slot, PartRole part, std::optional<InsertState> state,
                            InstrumentOutput* output);
std::expected<std::optional<vst3host::InstanceRecipe>, InsertStatus> describe_insert(InsertSlot& slot);
InsertStatus start_companion_lookup(InsertSlot& slot, PartRole part, const CompanionRequest& request,
                                    bool open_editor_when_loaded);
InsertStatus prepare_insert_for_rate(InsertSlot& slot, InstrumentOutput& output);
InsertStatus install_insert(InsertSlot& slot, const vst3host::PluginDescriptor& descriptor, InstrumentOutput* output);
// The name of the plug-in's active program, when it reports one that is not locked.
void refresh_active_preset(InsertSlot& slot);
// The error flag the processors raise, read and cleared (the status poll's "vstError").
bool take_insert_error(InsertSlot& slot);

// A real-time processor over the slot's insert and flags at its prepared rate; none without an insert.
std::unique_ptr<InsertProcessor> insert_processor_for_slot(const InsertSlot& slot);

// The document's form of a saved plug-in state and back.
InsertState insert_state_from_saved(const vst3host::SavedInstanceState& saved, const vst3host::PluginDescriptor& plugin,
                                    bool bypassed);
vst3host::SavedInstanceState saved_state_from_insert(const InsertState& state);

}  // namespace tarvel::player
