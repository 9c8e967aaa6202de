// The tarvel program: the product's identity and constants handed to run_app, whose code is the
// process's exit code.

#include <iostream>

#include "tarvel/app/run_app.hpp"

int main(int argc, char** argv) {
    using namespace tarvel::shell;
    const std::vector<std::string> arguments = program_arguments(argc, argv);
    AppStart start;
    // The session worker joins this program with the session library; until then the player
    // cannot be built and the acceptance run reports it.
    start.start_session = [](tarvel::sync::RepaintNotifier) {
        return std::expected<std::unique_ptr<SessionLink>, std::string>(
            std::unexpected("Session worker unavailable in this build"));
    };
    return run_app(tarvel_identity, arguments, start, std::cout, std::cerr);
}
