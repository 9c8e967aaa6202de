// The five exports of the tarvel_plugin module. Everything else stays inside: the version script
// hides every other symbol, so no code linked into the module ever binds to a host's copy.

#include "plugin-kit/object/plugin_factory.hpp"
#include "tarvel/plugin/engine/engine_binding.hpp"

#define TARVEL_EXPORT extern "C" __attribute__((visibility("default")))

// The module holds no state: loading and unloading set up and tear down nothing.
TARVEL_EXPORT bool InitDll() { return true; }
TARVEL_EXPORT bool ExitDll() __attribute__((alias("InitDll")));
TARVEL_EXPORT bool ModuleEntry(void*) { return true; }
TARVEL_EXPORT bool ModuleExit() { return true; }

// A new factory for every call; null when even that cannot be built.
TARVEL_EXPORT tarvel::vst3::IPluginFactory* GetPluginFactory() {
    return tarvel::vst::new_plugin_factory([] { return tarvel::plugin::construct_engine(); });
}
