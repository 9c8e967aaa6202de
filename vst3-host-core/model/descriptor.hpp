#pragma once
// How the host describes plug-in classes and their presets: the descriptor a probe reply yields, the
// class uid in its text and byte forms, the instrument/effect reading of the sub-categories, and the
// presets read from a plug-in's first program list with their fixed JSON form.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "vst3-abi/component.hpp"
#include "vst3-host-core/com/host_object.hpp"
#include "vst3-host-core/error.hpp"

namespace tarvel::vst3host {

inline constexpr std::string_view audio_module_class = "Audio Module Class";

// One VST3 class as the probe found it; a plain value.
struct PluginDescriptor {
    std::string uid{};
    std::string name{};
    std::string vendor{};
    std::string version{};
    std::string category{};
    std::string sub_categories{};
    std::filesystem::path bundle_path{};
    std::filesystem::path module_path{};
    std::optional<std::string> morvek_product_id{};
    friend bool operator==(const PluginDescriptor&, const PluginDescriptor&) = default;
};

using ClassUid = std::array<std::uint8_t, 16>;

// 32 hexadecimal digits of either case after trimming; `InvalidUid` with the untrimmed text otherwise.
[[nodiscard]] std::expected<ClassUid, Vst3HostError> parse_class_uid(std::string_view text);
[[nodiscard]] std::string format_class_uid(const ClassUid& uid);

[[nodiscard]] bool is_instrument_class(const PluginDescriptor& descriptor);
// A class naming both "fx" and "instrument" counts as both.
[[nodiscard]] bool is_effect_class(const PluginDescriptor& descriptor);

// One program of a plug-in's first program list.
struct PresetEntry {
    std::string name{};
    std::string category{};
    std::uint64_t index = 0;
    std::int32_t listId = 0;
    bool isUser = false;
    bool locked = false;
    friend bool operator==(const PresetEntry&, const PresetEntry&) = default;
};

// The maker's active-preset attribute: absent, none (the plug-in said -1), or a program index.
struct ActivePresetAbsent {
    friend bool operator==(ActivePresetAbsent, ActivePresetAbsent) = default;
};
struct ActivePresetNone {
    friend bool operator==(ActivePresetNone, ActivePresetNone) = default;
};
using ActivePreset = std::variant<ActivePresetAbsent, ActivePresetNone, std::uint32_t>;

// The most programs a listing reads; more is refused rather than walked.
inline constexpr std::int32_t max_listed_programs = 8192;

// The controller's program interface, else the component's; empty when neither has one.
[[nodiscard]] ComPtr<vst3::IUnitInfo> query_unit_info(vst3::IComponent* component, vst3::IEditController* controller);
[[nodiscard]] std::expected<std::vector<PresetEntry>, Vst3HostError> list_programs(vst3::IComponent* component,
                                                                                   vst3::IEditController* controller,
                                                                                   std::int32_t maximum);
// `list_programs` bounded at 8192, any error giving an empty list.
[[nodiscard]] std::vector<PresetEntry> list_programs_or_empty(vst3::IComponent* component,
                                                              vst3::IEditController* controller);
[[nodiscard]] std::optional<std::string> read_program_attribute(vst3::IUnitInfo& units, vst3::ProgramListID list,
                                                                const char* attribute);
[[nodiscard]] ActivePreset read_active_preset(vst3::IComponent* component, vst3::IEditController* controller);

[[nodiscard]] std::string write_preset_entry(const PresetEntry& entry);
[[nodiscard]] std::string write_preset_list(const std::vector<PresetEntry>& entries);

}  // namespace tarvel::vst3host
