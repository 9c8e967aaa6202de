// Offers the arguments to the probe child modes first, as the program start does.

#include <string>
#include <vector>

#include "vst3-host-core/discovery/probe_child.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (const auto code = tarvel::vst3host::run_probe_child(arguments)) return *code;
    // Stands for the program's normal start-up, which the tests tell apart by this code.
    return 64;
}

// Under AddressSanitizer or ThreadSanitizer (the asan and tsan presets) a crash must still reach the
// parent as the signal it is, and a plug-in's own leaks are not this program's: the sanitizers'
// defaults would turn both into an exit code of their own. Unused in other builds.
extern "C" const char* __asan_default_options() { return "handle_segv=0:detect_leaks=0"; }
extern "C" const char* __tsan_default_options() { return "handle_segv=0"; }
