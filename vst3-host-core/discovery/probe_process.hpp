#pragma once
// Asking a child copy of the program what a bundle offers, so that a plug-in that crashes or hangs
// while it loads never takes the program down. One child per call: started with its reply pipe as
// fd 0, polled until it ends or its time runs out, and always reaped with its whole process group.

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "vst3-host-core/discovery/scan_error.hpp"
#include "vst3-host-core/model/descriptor.hpp"

namespace tarvel::vst3host {

inline constexpr std::chrono::nanoseconds default_probe_timeout = std::chrono::seconds(8);
inline constexpr std::chrono::milliseconds probe_poll_interval{4};
inline constexpr std::size_t probe_read_chunk_bytes = 16 * 1024;

inline constexpr std::string_view probe_mode_argument = "--vst3-probe";
inline constexpr std::string_view presets_mode_argument = "--vst3-presets";

// What the caller gives a probe: the program to start as the child and its longest run time.
struct ProbeSettings {
    std::filesystem::path executable{};
    std::chrono::nanoseconds timeout = default_probe_timeout;
};

// The running program's own executable (/proc/self/exe), the usual child.
[[nodiscard]] std::filesystem::path own_executable();

// Starts `executable` with `arguments` (no shell, no quoting: an argument vector), its fd 0 the
// write end of a pipe, fds 1 and 2 /dev/null, nothing else inherited, in a process group of its
// own. Returns what it wrote once it exits with 0; every other end is an error.
[[nodiscard]] std::expected<std::string, ScanError> run_probe_process(const ProbeSettings& settings,
                                                                      const std::vector<std::string>& arguments);

// The classes of one bundle, read by a child in the probe mode.
[[nodiscard]] std::expected<std::vector<PluginDescriptor>, ScanError> probe_bundle(const ProbeSettings& settings,
                                                                                   const std::filesystem::path& bundle);

}  // namespace tarvel::vst3host
