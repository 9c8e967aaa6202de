#pragma once
// The entry of the tarvel program: offers the command line to the probe child modes, then reads
// the first argument (exact, case-sensitive): the window (no argument), the acceptance run, the
// help, or an exit code 2 for anything else.

#include <expected>
#include <functional>
#include <iosfwd>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tarvel/player/product_identity.hpp"
#include "tarvel/player/session_link.hpp"
#include "tarvel/window/client/window_client.hpp"

namespace tarvel::shell {

// The child modes of plug-in hosting ("--vst3-probe", "--vst3-presets"): their exit code when they
// handled the arguments, none when the arguments are not theirs.
using ProbeChildOffer = std::function<std::optional<int>(std::span<const std::string> arguments)>;

// For starts without plug-in hosting (tests of the command line): every list is left to run_app.
[[nodiscard]] std::optional<int> no_probe_child_modes(std::span<const std::string> arguments);

struct AppStart;

// The window mode (no argument). A program that links the window runs it in its own process; one
// that does not hands it to a program that does. The error's text goes after the display name.
using WindowMode =
    std::function<std::expected<void, std::string>(const ProductIdentity& identity, const AppStart& start)>;

// What run_app needs besides the identity and the arguments.
struct AppStart {
    std::string_view app_id = application_id;
    SessionStarter start_session;
    ProbeChildOffer probe_child = no_probe_child_modes;
    WindowMode window_mode;
};

// The window's options: titled with the display name, the application id as its class, 1080 × 694
// points, at least 800 × 574.
[[nodiscard]] window::WindowOptions standalone_window_options(const ProductIdentity& identity, std::string_view app_id);

// The process's exit code for the arguments after the program path.
[[nodiscard]] int run_app(const ProductIdentity& identity, std::span<const std::string> arguments,
                          const AppStart& start, std::ostream& out, std::ostream& err);

// The arguments of main() after the program path.
[[nodiscard]] std::vector<std::string> program_arguments(int argc, const char* const* argv);

}  // namespace tarvel::shell
