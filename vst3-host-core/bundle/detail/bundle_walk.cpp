/*
 * Collects bundles and bare modules under one root by recursive listing. The path handed in is
 * classified first, then its entries, and every level appends to the same vector. Errors end the
 * current listing but keep what was already found.
 */
#include "vst3-host-core/bundle/detail/bundle_walk.hpp"

#include <system_error>

#include "vst3-host-core/bundle/detail/bundle_binary.hpp"

namespace tarvel::vst3host {

namespace fs = std::filesystem;

void walk_scan_root(const fs::path& path, int depth, std::vector<fs::path>& found) {
    if (depth > max_scan_depth) return;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (error || !fs::exists(status)) return;
    // Matters for the root itself: the loop below recurses only into folders it has already found
    // not to be bundles.
    if (is_bundle_dir(path) || is_module_file(path)) {
        found.push_back(path);
        return;
    }
    if (!fs::is_directory(status)) return;
    fs::directory_iterator it(path, error);
    if (error) return;
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) return;
        const fs::path& entry = it->path();
        if (is_bundle_dir(entry)) {
            found.push_back(entry);
        } else if (fs::is_directory(entry, error)) {
            walk_scan_root(entry, depth + 1, found);
        } else if (depth == 0 && is_module_file(entry)) {
            found.push_back(entry);
        }
    }
}

}  // namespace tarvel::vst3host
