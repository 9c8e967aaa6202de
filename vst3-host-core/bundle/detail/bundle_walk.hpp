#pragma once
// Walking one scan root for VST3 bundles and bare module files. Bundles count down to four folder
// levels below the root, bare modules only directly in it; the depth limit also ends link cycles.

#include <filesystem>
#include <vector>

namespace tarvel::vst3host {

inline constexpr int max_scan_depth = 4;

// Appends the finds under `path` in listing order (call with depth 0 for a root). A bundle folder is
// not entered; missing or unreadable paths add nothing and report nothing.
void walk_scan_root(const std::filesystem::path& path, int depth, std::vector<std::filesystem::path>& found);

}  // namespace tarvel::vst3host
