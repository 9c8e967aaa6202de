#pragma once
// Names the calling thread so tools (top, gdb, perf) show what it is. Linux keeps 15 bytes of a
// name, so longer names are cut there; the full name stays in the code that starts the thread.

#include <string_view>

namespace tarvel::sync {

void set_current_thread_name(std::string_view name);

}  // namespace tarvel::sync
