// The tarvel window program: every mode of the tarvel program, with the window in this process. The
// product's identity, its sessions, its window and audio system and the plug-in hosting's child
// modes handed to run_app, whose code is the process's exit code.

#include <iostream>

#include "base-core/embedded.hpp"
#include "device-core/alsa/alsa_host.hpp"
#include "tarvel/app/run_app.hpp"
#include "tarvel/player/product_session.hpp"
#include "tarvel/window/native/native_window.hpp"
#include "tarvel/window_mode/window_mode.hpp"
#include "vst3-host-core/discovery/probe_child.hpp"

// Our own window icon; the title bar's product mark is made from the same bytes.
TARVEL_EMBEDDED(tarvel_window_icon_png)

int main(int argc, char** argv) {
    using namespace tarvel::shell;
    const std::vector<std::string> arguments = program_arguments(argc, argv);
    AppStart start;
    start.start_session = product_session_starter();
    start.probe_child = tarvel::vst3host::run_probe_child;
    AppServices services;
    services.audio_host = [] { return std::shared_ptr<tarvel::device::AudioHost>(tarvel::device::make_alsa_host()); };
    start.window_mode = window_in_process(
        tarvel::window::native_window_runner(),
        tarvel::base::embedded_bytes(tarvel_window_icon_png, tarvel_window_icon_png_size), std::move(services));
    return run_app(tarvel_identity, arguments, start, std::cout, std::cerr);
}
