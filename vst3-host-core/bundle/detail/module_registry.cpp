/*
 * Loads VST3 modules so that one file is opened and entered once while anyone holds it. A request
 * resolves the bundle to its module file, turns that path into a key, and looks in a process-wide
 * table of weak references before opening the library. The last owner's release runs the module's
 * exit and closes the library. ModuleRegistry adds a second weak table on top, which shares
 * handles rather than modules. Where both process-wide locks are needed, the load lock is taken
 * first and the table's lock second.
 */
#include "vst3-host-core/bundle/module_registry.hpp"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "base-core/invariant.hpp"
#include "vst3-host-core/bundle/detail/bundle_binary.hpp"

namespace tarvel::vst3host {
namespace {

namespace fs = std::filesystem;

// Serialises every load and unload in the process, so no module's entry or exit overlaps another's.
PoisonMutex& module_load_lock() {
    static PoisonMutex lock;
    return lock;
}

// Holds weak references only, so the table never keeps a library loaded.
struct LoadedModuleTable {
    PoisonMutex mutex;
    std::unordered_map<std::string, std::weak_ptr<SharedModule>> modules;
};

LoadedModuleTable& loaded_modules() {
    static LoadedModuleTable table;
    return table;
}

template <class Map>
void sweep_dead(Map& map) {
    std::erase_if(map, [](const auto& entry) { return entry.second.expired(); });
}

// Returns an owning pointer, so a module found here cannot be unloaded before the caller uses it.
// A poisoned lock counts as a miss, and the caller goes on to load.
std::shared_ptr<SharedModule> find_live(const std::string& key) {
    auto& table = loaded_modules();
    const auto guard = table.mutex.lock();
    if (guard.poisoned()) return nullptr;
    const auto it = table.modules.find(key);
    return it == table.modules.end() ? nullptr : it->second.lock();
}

void record_module(const std::string& key, const std::shared_ptr<SharedModule>& module) {
    auto& table = loaded_modules();
    const auto guard = table.mutex.lock();
    if (guard.poisoned()) return;
    // Sweeping at each insertion keeps dead keys from piling up.
    sweep_dead(table.modules);
    table.modules[key] = module;
}

// Gives null when the symbol is absent; callers test for that before calling.
template <class Function>
Function find_export(void* library, const char* name) {
    return reinterpret_cast<Function>(dlsym(library, name));
}

Vst3HostError library_load(const fs::path& path, std::string message) {
    return host_error::LibraryLoad{path.string(), std::move(message)};
}

std::string dlopen_message() {
    const char* reason = dlerror();
    if (reason == nullptr) return "dlopen failed, but system did not report the error";
    return std::string("dlopen failed: ") + reason;
}

// Runs the exit that belongs to the entry that succeeded. With None nothing is called, even if the
// library exports an exit.
void call_exit(void* library, SharedModule::ExitCall exit_call) {
    const char* name = exit_call == SharedModule::ExitCall::ModuleExit ? vst3::kModuleExitName : vst3::kExitDllName;
    if (exit_call == SharedModule::ExitCall::None) return;
    if (auto exit = find_export<vst3::ExitDllFunction>(library, name)) (void)exit();
}

// Steps 5 to 8 of a load, under the load lock: open, enter, get the factory.
std::expected<std::shared_ptr<SharedModule>, Vst3HostError> open_module(const fs::path& module_path,
                                                                        const std::string& key) {
    // Clears any older error, so the message read after a failure belongs to this dlopen.
    dlerror();
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a later call.
    // RTLD_LOCAL keeps the module's exports, whose names other modules share, from satisfying
    // lookups by libraries loaded later.
    void* library = dlopen(module_path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return std::unexpected(library_load(module_path, dlopen_message()));

    auto exit_call = SharedModule::ExitCall::None;
    if (auto entry = find_export<vst3::ModuleEntryFunction>(library, vst3::kModuleEntryName)) {
        if (!entry(library)) {
            // An entry that returned false gets no exit call; the library is only closed.
            dlclose(library);
            return std::unexpected(library_load(module_path, "ModuleEntry returned false"));
        }
        exit_call = SharedModule::ExitCall::ModuleExit;
    } else if (auto init = find_export<vst3::InitDllFunction>(library, vst3::kInitDllName)) {
        if (!init()) {
            dlclose(library);
            return std::unexpected(library_load(module_path, "InitDll returned false"));
        }
        exit_call = SharedModule::ExitCall::ExitDll;
    }

    auto get_factory = find_export<vst3::GetPluginFactoryFunction>(library, vst3::kGetPluginFactoryName);
    vst3::IPluginFactory* factory = get_factory != nullptr ? get_factory() : nullptr;
    // A missing export and a factory function that returns null end in the same error. The entry
    // may have succeeded by now, so its exit must run before the close.
    if (factory == nullptr) {
        call_exit(library, exit_call);
        dlclose(library);
        return std::unexpected(Vst3HostError(host_error::MissingFactory{module_path.string()}));
    }
    return std::make_shared<SharedModule>(module_path, key, ComPtr<vst3::IPluginFactory>::adopt(factory), library,
                                          exit_call);
}

}  // namespace

SharedModule::SharedModule(fs::path module_path, std::string key, ComPtr<vst3::IPluginFactory> factory, void* library,
                           ExitCall exit_call)
    : module_path_(std::move(module_path)),
      key_(std::move(key)),
      factory_(std::move(factory)),
      library_(library),
      exit_call_(exit_call) {}

// The order matters: the factory's code lives in the library, so it is released before the exit
// call, and both come before dlclose. Holding the load lock throughout keeps another load from
// running in between. Since this takes both locks, the last reference must be dropped while
// holding neither.
SharedModule::~SharedModule() {
    const auto load_guard = module_load_lock().lock();
    factory_.reset();
    call_exit(library_, exit_call_);
    dlclose(library_);
    auto& table = loaded_modules();
    const auto guard = table.mutex.lock();
    if (guard.poisoned()) return;
    // Another load may have recorded a live module under the same key by now; the expired test
    // leaves that entry alone.
    if (const auto it = table.modules.find(key_); it != table.modules.end() && it->second.expired()) {
        table.modules.erase(it);
    }
}

vst3::IPluginFactory& SharedModule::factory() const {
    if (!factory_) base::invariant_failure("SharedModule factory stays alive until Drop");
    return *factory_.get();
}

// Follows links and makes the path absolute when the file exists. If realpath fails, the text as
// given is cleaned up instead: "/x//./Foo.so" becomes "/x/Foo.so" and "./a/./b" becomes "./a/b". A
// ".." is kept, since removing it without resolving links could name another file.
std::string canonical_module_key(const fs::path& path) {
    std::string resolved = path.string();
    std::error_code error;
    const fs::path absolute = fs::absolute(path, error);
    if (!error) {
        char buffer[PATH_MAX];
        if (realpath(absolute.c_str(), buffer) != nullptr) resolved = buffer;
    }
    // One spelling per key: no empty components, and no "." after the first.
    const bool absolute_path = !resolved.empty() && resolved.front() == '/';
    std::string key = absolute_path ? "/" : "";
    bool first = true;
    // The <= lets the last component be handled when start equals the size; there it is empty and
    // dropped.
    for (std::size_t start = 0; start <= resolved.size();) {
        const std::size_t end = std::min(resolved.find('/', start), resolved.size());
        const std::string_view component(resolved.data() + start, end - start);
        const bool kept = !component.empty() && (component != "." || (first && !absolute_path));
        if (kept) {
            if (!key.empty() && key.back() != '/') key += '/';
            key += component;
        }
        first = false;
        start = end + 1;
    }
    return key;
}

std::expected<std::shared_ptr<SharedModule>, Vst3HostError> load_shared_module(const fs::path& module_path) {
    const std::string key = canonical_module_key(module_path);
    if (auto live = find_live(key)) return live;
    const auto load_guard = module_load_lock().lock();
    // Looks again under the load lock, since another thread may have finished loading this file
    // while this one waited. Without it the module's entry would run twice.
    if (auto live = find_live(key)) return live;
    auto module = open_module(module_path, key);
    // Failures are not recorded, so the next request tries again.
    if (module) record_module(key, *module);
    return module;
}

std::expected<std::shared_ptr<SharedModule>, Vst3HostError> load_bundle_module(const fs::path& bundle) {
    auto module_path = resolve_bundle_binary(bundle);
    if (!module_path) return std::unexpected(std::move(module_path.error()));
    return load_shared_module(*module_path);
}

// Makes a new handle on each call, though the module behind it may be shared; only ModuleRegistry
// shares handles.
std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> load_module_handle(const fs::path& module_path) {
    auto module = load_shared_module(module_path);
    if (!module) return std::unexpected(std::move(module.error()));
    return std::make_shared<ModuleHandle>(ModuleHandle{std::move(*module)});
}

std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> load_bundle_module_handle(const fs::path& bundle) {
    auto module = load_bundle_module(bundle);
    if (!module) return std::unexpected(std::move(module.error()));
    return std::make_shared<ModuleHandle>(ModuleHandle{std::move(*module)});
}

// The registry's lock is released while the module loads, so lookups of other bundles need not
// wait for it. The price is a second look at the table afterwards.
std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> ModuleRegistry::get_or_load(const fs::path& bundle) {
    auto module_path = resolve_bundle_binary(bundle);
    if (!module_path) return std::unexpected(std::move(module_path.error()));
    const std::string key = canonical_module_key(*module_path);
    {
        const auto guard = mutex_.lock();
        if (!guard.poisoned()) {
            if (const auto it = handles_.find(key); it != handles_.end()) {
                if (auto live = it->second.lock()) return live;
            }
        }
    }
    auto handle = load_bundle_module_handle(bundle);
    if (!handle) return handle;
    const auto guard = mutex_.lock();
    if (guard.poisoned()) return handle;
    if (const auto it = handles_.find(key); it != handles_.end()) {
        // Another thread recorded its handle first; returning that one gives both callers the same
        // handle, and this call's own is dropped.
        if (auto live = it->second.lock()) return live;
    }
    sweep_dead(handles_);
    handles_[key] = *handle;
    return handle;
}

// Counts dead entries as well, because they stay until the next insertion sweeps them.
std::size_t ModuleRegistry::recorded_entries() {
    const auto guard = mutex_.lock();
    return handles_.size();
}

std::expected<std::shared_ptr<ModuleHandle>, Vst3HostError> get_or_load_module(ModuleRegistry& registry,
                                                                               const fs::path& bundle) {
    return registry.get_or_load(bundle);
}

}  // namespace tarvel::vst3host
