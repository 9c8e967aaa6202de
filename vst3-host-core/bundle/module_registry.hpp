#pragma once
// Loading VST3 modules once per process. A process-wide table maps each module file's canonical
// path to its live module, so every user of one file shares one load, one entry call and one
// factory; the module is unloaded when its last holder lets go. Each insert slot keeps its own
// registry of handles over the same table.

#include <expected>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>

#include "vst3-abi/factory.hpp"
#include "vst3-host-core/com/host_object.hpp"
#include "vst3-host-core/com/poison_mutex.hpp"
#include "vst3-host-core/error.hpp"

namespace tarvel::vst3host {

// One loaded module file with its factory. Dropping the last reference unloads it: the factory is
// released, the module's exit function runs, then the library is closed.
class SharedModule {
public:
    // Which exit the module gets at unload: the one matching the entry that succeeded.
    enum class ExitCall : std::uint8_t { None, ModuleExit, ExitDll };

    SharedModule(std::filesystem::path module_path, std::string key, ComPtr<vst3::IPluginFactory> factory,
                 void* library, ExitCall exit_call);
    SharedModule(const SharedModule&) = delete;
    SharedModule& operator=(const SharedModule&) = delete;
    ~SharedModule();

    // Present from a successful load until unload; its absence is a broken invariant.
    [[nodiscard]] vst3::IPluginFactory& factory() const;
    [[nodiscard]] const std::filesystem::path& module_path() const { return module_path_; }
    [[nodiscard]] const std::string& key() const { return key_; }

private:
    std::filesystem::path module_path_;
    std::string key_;
    ComPtr<vst3::IPluginFactory> factory_;
    void* library_;
    ExitCall exit_call_;
};

// The hold on a module that instances, recipes and editor holders keep.
struct ModuleHandle {
    std::shared_ptr<SharedModule> module;
};

// One insert slot's map from canonical module path to the handles it gave out.
class ModuleRegistry {
public:
    [[nodiscard]] std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> get_or_load(
        const std::filesystem::path& bundle);
    // Entries recorded, dead or alive (dead ones stay until the next insertion sweeps them).
    [[nodiscard]] std::size_t recorded_entries();

private:
    PoisonMutex mutex_;
    std::unordered_map<std::string, std::weak_ptr<ModuleHandle>> handles_;
};

// The key under which a module file is shared: the real path of its absolute form, with only "/"
// separating components and no empty or "." components; the path itself when it cannot be resolved.
[[nodiscard]] std::string canonical_module_key(const std::filesystem::path& path);

[[nodiscard]] std::expected<std::shared_ptr<SharedModule>, Vst3HostError> load_shared_module(
    const std::filesystem::path& module_path);
[[nodiscard]] std::expected<std::shared_ptr<SharedModule>, Vst3HostError> load_bundle_module(
    const std::filesystem::path& bundle);
[[nodiscard]] std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> load_module_handle(
    const std::filesystem::path& module_path);
[[nodiscard]] std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> load_bundle_module_handle(
    const std::filesystem::path& bundle);
// The insert slot's entry: a handle recorded in `registry`, shared with every other user of the file.
[[nodiscard]] std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> get_or_load_module(
    ModuleRegistry& registry, const std::filesystem::path& bundle);

}  // namespace tarvel::vst3host
