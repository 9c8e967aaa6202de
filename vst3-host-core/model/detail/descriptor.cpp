/*
 * Turns what a plug-in reports about its classes and presets into plain host values, and those
 * values into text. Class UIDs go from text to 16 bytes and back in lowercase. Program data starts
 * at query_unit_info, which picks the interface; list_programs then walks the first list and asks
 * for attributes through program_attribute, and the JSON writers render the entries.
 * read_active_preset shares the interface lookup and attribute helper but feeds the text to
 * parse_decimal. A malformed UID or an oversized list is an error, whereas a refusal by the
 * plug-in yields an empty, shortened or absent result.
 */
#include "vst3-host-core/model/descriptor.hpp"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>

#include "base-core/json_writer.hpp"
#include "base-core/text.hpp"
#include "vst3-host-core/com/text_fields.hpp"

namespace tarvel::vst3host {
namespace {

// The lambda takes unsigned char because std::tolower is undefined for negative values other than
// EOF, which a plain char can hold for bytes from 0x80 up.
std::string ascii_lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Returns a view into the caller's text, not a copy. For " ab\t" the first kept position is 1 and
// the last is 2, giving length 2; all-white text leaves early because npos cannot enter that sum.
std::string_view trim_white(std::string_view text) {
    constexpr std::string_view white = " \t\n\v\f\r";
    const auto first = text.find_first_not_of(white);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(white) - first + 1);
}

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An empty optional means the plug-in refused the attribute; an attribute that is present but
// blank comes back as an empty string.
std::optional<std::string> program_attribute(vst3::IUnitInfo& units, vst3::ProgramListID list, std::int32_t program,
                                             const char* attribute) {
    vst3::String128 value{};
    if (units.getProgramInfo(list, program, attribute, value) != vst3::kResultOk) return std::nullopt;
    return text_from_string128(value);
}

// A decimal signed 32-bit number: an optional sign, at least one digit, nothing else.
std::optional<std::int32_t> parse_decimal(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::uint64_t magnitude = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), magnitude);
    if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    // The negative range reaches one further, so "-2147483648" passes and "2147483648" does not.
    // Parsing into 64 bits first lets both be compared before narrowing, and the negation below is
    // done in 64 bits for the same reason.
    const std::uint64_t limit = negative ? 2147483648ull : 2147483647ull;
    if (magnitude > limit) return std::nullopt;
    return static_cast<std::int32_t>(negative ? -static_cast<std::int64_t>(magnitude) : std::int64_t(magnitude));
}

}  // namespace

std::expected<ClassUid, Vst3HostError> parse_class_uid(std::string_view text) {
    const std::string_view digits = trim_white(text);
    ClassUid uid{};
    const auto invalid = [&] { return std::unexpected(Vst3HostError(host_error::InvalidUid{std::string(text)})); };
    // Must precede the loop, which indexes 32 characters without further checks.
    if (digits.size() != 32) return invalid();
    for (std::size_t i = 0; i < 16; ++i) {
        const int high = hex_digit(digits[2 * i]);
        const int low = hex_digit(digits[2 * i + 1]);
        if (high < 0 || low < 0) return invalid();
        // The first digit of a pair is the high half: "4b" gives 4 * 16 + 11 = 75.
        uid[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return uid;
}

std::string format_class_uid(const ClassUid& uid) {
    std::string text;
    // The two-digit padding keeps leading zeros, so byte 10 becomes "0a" and the result has the 32
    // digits parse_class_uid requires.
    for (const std::uint8_t byte : uid) text += fmt::format("{:02x}", byte);
    return text;
}

bool is_instrument_class(const PluginDescriptor& descriptor) {
    return ascii_lower(descriptor.sub_categories).find("instrument") != std::string::npos;
}

// A class that names neither word counts as an effect, so empty sub-categories give true here and
// false for is_instrument_class.
bool is_effect_class(const PluginDescriptor& descriptor) {
    const std::string lower = ascii_lower(descriptor.sub_categories);
    return lower.find("fx") != std::string::npos || lower.find("instrument") == std::string::npos;
}

ComPtr<vst3::IUnitInfo> query_unit_info(vst3::IComponent* component, vst3::IEditController* controller) {
    if (auto units = ComPtr<vst3::IUnitInfo>::query(controller)) return units;
    return ComPtr<vst3::IUnitInfo>::query(component);
}

std::expected<std::vector<PresetEntry>, Vst3HostError> list_programs(vst3::IComponent* component,
                                                                     vst3::IEditController* controller,
                                                                     std::int32_t maximum) {
    const auto units = query_unit_info(component, controller);
    if (!units || units->getProgramListCount() < 1) return std::vector<PresetEntry>{};
    vst3::ProgramListInfo info{};
    if (units->getProgramListInfo(0, info) != vst3::kResultOk) return std::vector<PresetEntry>{};
    // A count equal to the maximum is accepted. A negative count passes too, and the loop then
    // adds nothing.
    if (info.programCount > maximum) {
        return std::unexpected(Vst3HostError(host_error::UnsupportedProgramCount{info.programCount}));
    }
    std::vector<PresetEntry> entries;
    for (std::int32_t i = 0; i < info.programCount; ++i) {
        vst3::String128 name{};
        // A program whose name is refused is left out, but the others keep their plug-in index: if
        // program 1 of three fails, the entries carry 0 and 2. Use index, not the vector position,
        // to address a program.
        if (units->getProgramName(info.id, i, name) != vst3::kResultOk) continue;
        PresetEntry entry{.name = text_from_string128(name), .index = std::uint64_t(i), .listId = info.id};
        if (auto category = program_attribute(*units, info.id, i, "Category")) {
            // Has to run before the next line moves the text out of category.
            entry.isUser = base::equals_ignoring_ascii_case(*category, "User");
            entry.category = std::move(*category);
        }
        if (auto locked = program_attribute(*units, info.id, i, "Locked")) {
            entry.locked = *locked == "1" || base::equals_ignoring_ascii_case(*locked, "true");
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::vector<PresetEntry> list_programs_or_empty(vst3::IComponent* component, vst3::IEditController* controller) {
    auto entries = list_programs(component, controller, max_listed_programs);
    return entries ? std::move(*entries) : std::vector<PresetEntry>{};
}

std::optional<std::string> read_program_attribute(vst3::IUnitInfo& units, vst3::ProgramListID list,
                                                  const char* attribute) {
    return program_attribute(units, list, 0, attribute);
}

ActivePreset read_active_preset(vst3::IComponent* component, vst3::IEditController* controller) {
    const auto units = query_unit_info(component, controller);
    if (!units) return ActivePresetAbsent{};
    // Asks list ID 0, program 0 directly, without checking that the plug-in reports a program
    // list.
    const auto text = read_program_attribute(*units, 0, "MorvekActivePreset");
    if (!text) return ActivePresetAbsent{};
    const auto value = parse_decimal(*text);
    if (!value) return ActivePresetAbsent{};
    if (*value == -1) return ActivePresetNone{};
    // The bound matches the listing limit: "8191" is an index, while "8192" and "-2" count as
    // absent.
    if (*value >= 0 && *value < max_listed_programs) return static_cast<std::uint32_t>(*value);
    return ActivePresetAbsent{};
}

std::string write_preset_entry(const PresetEntry& entry) {
    base::JsonWriter writer;
    writer.begin_object();
    base::write_json_integer_field(writer, "index", static_cast<std::int64_t>(entry.index));
    base::write_json_integer_field(writer, "listId", entry.listId);
    base::write_json_string_field(writer, "name", entry.name);
    // An empty category drops the key entirely, so readers must treat it as optional.
    if (!entry.category.empty()) base::write_json_string_field(writer, "category", entry.category);
    base::write_json_bool_field(writer, "isUser", entry.isUser);
    base::write_json_bool_field(writer, "locked", entry.locked);
    writer.end_object();
    return writer.take();
}

std::string write_preset_list(const std::vector<PresetEntry>& entries) {
    std::string out = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) out += ',';
        out += write_preset_entry(entries[i]);
    }
    return out + "]";
}

}  // namespace tarvel::vst3host
