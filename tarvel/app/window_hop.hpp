#pragma once
// The window mode of the headless program: it replaces this process with the window's program, the
// file `program_name` beside the running executable, with the same arguments and environment. The
// headless program so never loads the window's libraries (OpenGL, X11, the font and image codecs).

#include <string_view>

#include "tarvel/app/run_app.hpp"

namespace tarvel::shell {

// The window's program beside the running executable.
inline constexpr std::string_view window_program_name = "tarvel-window";

// A window mode that returns only when the sibling cannot be started: the path and the system's
// reason. The sibling is found by the executable's own path, never through PATH.
[[nodiscard]] WindowMode window_in_sibling_program(std::string_view program_name = window_program_name);

}  // namespace tarvel::shell
