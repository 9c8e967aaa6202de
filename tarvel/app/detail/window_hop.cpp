#include "tarvel/app/window_hop.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace tarvel::shell {

WindowMode window_in_sibling_program(std::string_view program_name) {
    return [name = std::string(program_name)](const ProductIdentity&,
                                              const AppStart&) -> std::expected<void, std::string> {
        std::error_code error;
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
        if (error) return std::unexpected("Cannot find this program's own path: " + error.message());
        const std::string sibling = (self.parent_path() / name).string();
        // The window mode has no arguments after the program path; the sibling's own path is its
        // argv[0]. execv keeps this process's environment.
        char* const argv[] = {const_cast<char*>(sibling.c_str()), nullptr};
        ::execv(sibling.c_str(), argv);
        return std::unexpected("Cannot start the window program " + sibling + ": " + std::strerror(errno));
    };
}

}  // namespace tarvel::shell
