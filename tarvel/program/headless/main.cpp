// The tarvel program: the product's identity, its sessions and the plug-in hosting's child modes
// handed to run_app, whose code is the process's exit code. The window mode hands the process to the
// window's program beside it, so the acceptance run, the help and the child modes start without
// loading the window's libraries.

#include <iostream>

#include "tarvel/app/run_app.hpp"
#include "tarvel/app/window_hop.hpp"
#include "tarvel/player/product_session.hpp"
#include "vst3-host-core/discovery/probe_child.hpp"

int main(int argc, char** argv) {
    using namespace tarvel::shell;
    const std::vector<std::string> arguments = program_arguments(argc, argv);
    AppStart start;
    start.start_session = product_session_starter();
    start.probe_child = tarvel::vst3host::run_probe_child;
    start.window_mode = window_in_sibling_program();
    return run_app(tarvel_identity, arguments, start, std::cout, std::cerr);
}
