#pragma once
// The program's probe child modes. The program start offers its arguments here before anything
// else: "--vst3-probe <bundle> <module>" lists a module's audio classes and "--vst3-presets <bundle>
// <module> <uid> <host name> <sample rate> <max block>" one class's presets, each written as one
// reply to fd 0 (the pipe the parent made); any other argument list is not a child call.

#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "vst3-abi/factory.hpp"
#include "vst3-host-core/discovery/scan_error.hpp"
#include "vst3-host-core/error.hpp"
#include "vst3-host-core/model/descriptor.hpp"

namespace tarvel::vst3host {

// Exit codes of the child modes.
inline constexpr int probe_exit_written = 0;
inline constexpr int probe_exit_channel_failed = 1;
inline constexpr int probe_exit_bad_arguments = 2;

// The arguments after the program name. No value: not a child call, start normally. Otherwise the
// process must end at once with the returned code.
[[nodiscard]] std::optional<int> run_probe_child(std::span<const std::string> arguments);

// A duplicate of fd 0, which must be a pipe (FIFO); "missing plug-in scan channel" otherwise.
[[nodiscard]] std::expected<int, ScanError> open_scan_channel();

// The module's audio classes, with the bundle's product id.
[[nodiscard]] std::expected<std::vector<PluginDescriptor>, Vst3HostError> inspect_bundle(
    const std::filesystem::path& bundle, const std::filesystem::path& module);

// Walks a factory in index order, keeping only "Audio Module Class" entries, from the richest class
// record the factory answers (unicode, then the 8-bit extended one, then the oldest).
[[nodiscard]] std::expected<std::vector<PluginDescriptor>, Vst3HostError> enumerate_factory_classes(
    vst3::IPluginFactory& factory, const std::filesystem::path& bundle, const std::filesystem::path& module,
    const std::optional<std::string>& product_id);

// The first descriptor whose uid text reads as `uid` (so the digits' letter case does not matter).
[[nodiscard]] std::optional<PluginDescriptor> find_descriptor_by_uid(const std::vector<PluginDescriptor>& descriptors,
                                                                     const ClassUid& uid);

}  // namespace tarvel::vst3host
