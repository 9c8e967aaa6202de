/*
 * Binds the window layer, icon and services into a callable that builds the window options and App
 * creator from the identity and start it is given.
 */
#include "tarvel/window_mode/window_mode.hpp"

#include "tarvel/app/window_heap.hpp"

namespace tarvel::shell {

WindowMode window_in_process(window::WindowRunner run_window, std::span<const std::uint8_t> icon_png,
                             AppServices services) {
    // The icon is captured as a view, so its bytes must outlive the returned mode.
    return [run_window = std::move(run_window), icon_png, services = std::move(services)](
               const ProductIdentity& identity, const AppStart& start) -> std::expected<void, std::string> {
        keep_large_blocks_mapped();
        AppServices app_services = services;
        app_services.start_session = start.start_session;
        return run_window(standalone_window_options(identity, start.app_id), icon_png,
                          app_creator(identity, icon_png, std::move(app_services)));
    };
}

}  // namespace tarvel::shell
