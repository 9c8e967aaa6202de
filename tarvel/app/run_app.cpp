/*
 * Runs the headless modes chosen by the first argument and answers a call without arguments with a
 * message and status 1. probe_child sees the arguments before that, and a status from it ends the
 * run at once. Unknown arguments return 2 with no output.
 */
#include "tarvel/app/run_app.hpp"

#include <ostream>

#include "player-kit/native/acceptance_smoke.hpp"

namespace tarvel::shell {
namespace {

// Reported through the window run's own failure path until the window shell exists.
constexpr std::string_view window_unavailable = "No window shell in this build; run --help for the headless modes";

}  // namespace

std::optional<int> no_probe_child_modes(std::span<const std::string>) { return std::nullopt; }

int run_app(const ProductIdentity& identity, std::span<const std::string> arguments, const AppStart& start,
            std::ostream& out, std::ostream& err) {
    if (std::optional<int> child = start.probe_child(arguments)) return *child;
    if (arguments.empty()) {
        err << identity.display_name << " \u2014 " << window_unavailable << '\n' << std::flush;
        return 1;
    }
    const std::string& first = arguments.front();
    if (first == "--acceptance-smoke") {
        // Only what follows the mode's own name is passed on, and the status of the acceptance run
        // becomes the program's.
        return player_kit::run_acceptance_smoke(identity, arguments.subspan(1), start.start_session, out, err);
    }
    if (first == "--help" || first == "-h") {
        out << identity.display_name << '\n' << start.app_id << ' ' << usage_text << '\n' << std::flush;
        return 0;
    }
    return 2;
}

std::vector<std::string> program_arguments(int argc, const char* const* argv) {
    std::vector<std::string> arguments;
    // Starts at 1 to leave out the program path, which run_app would otherwise take for the mode.
    for (int i = 1; i < argc; ++i) arguments.emplace_back(argv[i]);
    return arguments;
}

}  // namespace tarvel::shell
