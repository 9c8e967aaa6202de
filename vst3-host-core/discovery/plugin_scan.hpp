#pragma once
// The plug-in scan: every bundle under the given roots probed once, one child at a time, repeated
// bundles and repeated classes dropped, and the classes listed in a stable lower-case name order
// with one error line per bundle that could not be probed.

#include <filesystem>
#include <string>
#include <vector>

#include "vst3-host-core/discovery/probe_process.hpp"
#include "vst3-host-core/model/descriptor.hpp"

namespace tarvel::vst3host {

// The classes found (one per uid, first bundle wins) and "<path>: <error>" per failed bundle.
struct ScanResult {
    std::vector<PluginDescriptor> descriptors{};
    std::vector<std::string> errors{};
};

// The bundles of all roots: each root's finds sorted by path bytes, roots in the given order.
[[nodiscard]] std::vector<std::filesystem::path> collect_scan_paths(const std::vector<std::filesystem::path>& roots);

// The Unicode simple lower case of a UTF-8 name (invalid bytes kept), the scan's sort key.
[[nodiscard]] std::string lower_case_name(std::string_view name);

// Never fails as a whole: each bundle that cannot be probed becomes one line of `errors`.
[[nodiscard]] ScanResult scan_vst3_bundles(const std::vector<std::filesystem::path>& roots,
                                           const ProbeSettings& settings);

}  // namespace tarvel::vst3host
