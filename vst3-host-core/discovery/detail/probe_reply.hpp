#pragma once
// The one JSON document a probe child sends back: {"version":1,"result":{"Ok":…}} or
// {"version":1,"result":{"Err":"…"}}, written compactly by the child and read strictly by the parent
// (unknown, repeated and missing keys are errors), so a confused child cannot pass half an answer.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vst3-host-core/discovery/scan_error.hpp"
#include "vst3-host-core/model/descriptor.hpp"

namespace tarvel::vst3host {

inline constexpr std::uint8_t probe_reply_version = 1;

// One audio class as the child reports it; the parent adds category and paths.
struct FactoryClass {
    std::string uid{};
    std::string name{};
    std::string vendor{};
    std::string version{};
    std::string sub_categories{};
    std::optional<std::string> morvek_product_id{};
    friend bool operator==(const FactoryClass&, const FactoryClass&) = default;
};

// The six reply fields of each descriptor, in order.
[[nodiscard]] std::vector<FactoryClass> to_factory_classes(const std::vector<PluginDescriptor>& descriptors);

// The child's reply texts: the probe mode's class list, the presets mode's listing, or a failure.
[[nodiscard]] std::string write_probe_reply(const std::vector<FactoryClass>& classes);
[[nodiscard]] std::string write_presets_reply(const std::vector<PresetEntry>& presets);
[[nodiscard]] std::string write_error_reply(std::string_view message);

// The reply as read: its version and the child's classes or error text.
struct ProbeReply {
    std::uint8_t version = 0;
    std::expected<std::vector<FactoryClass>, std::string> result;
};

// The strict reader alone; its errors are the invalid-reply variant.
[[nodiscard]] std::expected<ProbeReply, ScanError> decode_probe_reply(std::string_view bytes);

// One descriptor per class in class order, or the invalid-reply error naming the first bad uid.
[[nodiscard]] std::expected<std::vector<PluginDescriptor>, ScanError> descriptors_from_classes(
    const std::vector<FactoryClass>& classes, const std::filesystem::path& bundle, const std::filesystem::path& module);

// The whole reading: version 1 only, the child's error as inspection-failed, at most 4096 classes.
[[nodiscard]] std::expected<std::vector<PluginDescriptor>, ScanError> parse_probe_reply(
    std::string_view bytes, const std::filesystem::path& bundle, const std::filesystem::path& module);

}  // namespace tarvel::vst3host
