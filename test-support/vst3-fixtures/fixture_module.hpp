#pragma once
// How tests find the fixture bundles and reach a loaded fixture's control panel.

#include <dlfcn.h>

#include <filesystem>
#include <string>

#include "test-support/vst3-fixtures/fixture_control.hpp"

namespace tarvel::vst3fixture {

inline std::filesystem::path fixture_bundle(const std::string& name) {
    return std::filesystem::path(TARVEL_VST3_FIXTURE_ROOT) / (name + ".vst3");
}

inline std::filesystem::path fixture_module_file(const std::string& name) {
    return fixture_bundle(name) / "Contents" / "x86_64-linux" / (name + ".so");
}

// Whether the module file is loaded in this process now (without loading it).
inline bool is_loaded(const std::filesystem::path& module_file) {
    void* handle = dlopen(module_file.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return false;
    dlclose(handle);
    return true;
}

// The control panel of a fixture module that is already loaded; null when it is not.
inline FixtureControl* loaded_control(const std::string& name) {
    void* handle = dlopen(fixture_module_file(name).c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr) return nullptr;
    auto function = reinterpret_cast<ControlFunction>(dlsym(handle, control_function_name));
    FixtureControl* control = function != nullptr ? function() : nullptr;
    dlclose(handle);
    return control;
}

}  // namespace tarvel::vst3fixture
