/*
 * Chooses the program's mode from its arguments and turns the result into an exit status. run_app
 * asks probe_child first; if that declines, an empty list opens the window, and otherwise the
 * first argument alone picks the mode. An unknown one returns 2 and writes nothing.
 */
#include "tarvel/app/run_app.hpp"

#include <ostream>

#include "tarvel/acceptance/acceptance_smoke.hpp"

namespace tarvel::shell {
namespace {

// A window mode that replaces the process does not come back on success, so 0 is reached only by
// one that runs here and returns.
int run_window_mode(const ProductIdentity& identity, const AppStart& start, std::ostream& err) {
    const std::expected<void, std::string> ran = start.window_mode
                                                     ? start.window_mode(identity, start)
                                                     : std::unexpected(std::string("No window layer in this program"));
    if (ran) return 0;
    err << identity.display_name << " \u2014 " << ran.error() << '\n' << std::flush;
    return 1;
}

}  // namespace

window::WindowOptions standalone_window_options(const ProductIdentity& identity, std::string_view app_id) {
    return {.title = std::string(identity.display_name),
            .app_id = std::string(app_id),
            .inner_size = {1080.0f, 694.0f},
            .min_inner_size = {800.0f, 574.0f},
            .persist_memory = true};
}

std::optional<int> no_probe_child_modes(std::span<const std::string>) { return std::nullopt; }

int run_app(const ProductIdentity& identity, std::span<const std::string> arguments, const AppStart& start,
            std::ostream& out, std::ostream& err) {
    // probe_child is called without a check, so it must hold a function; no_probe_child_modes
    // serves where there are no such modes.
    if (std::optional<int> child = start.probe_child(arguments)) return *child;
    if (arguments.empty()) return run_window_mode(identity, start, err);
    const std::string& first = arguments.front();
    if (first == "--acceptance-smoke") {
        return player_kit::run_acceptance_smoke(identity, arguments.subspan(1), start.start_session, out, err);
    }
    if (first == "--help" || first == "-h") {
        out << identity.display_name << '\n' << start.app_id << ' ' << usage_text << '\n' << std::flush;
        return 0;
    }
    return 2;
}

// Drops argv[0]: {"tarvel", "--help"} gives {"--help"}, and a bare program name gives the empty
// list that means window mode.
std::vector<std::string> program_arguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

}  // namespace tarvel::shell
