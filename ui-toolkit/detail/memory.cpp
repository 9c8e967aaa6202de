/*
 * Saves remembered values as text lines keyed by id and type name, and reads them back. Loading
 * fills only the restored strings; saving starts from a copy of these and lets live persisted
 * entries replace them, so a loaded value without a live entry survives the next save. Both hold
 * the mutex throughout.
 */
#include "ui-toolkit/memory.hpp"

#include <fmt/format.h>

namespace tarvel::ui {
namespace {

// Line form: <id, 16 hex digits> <type name> <text with \\ and \n escaped>.
std::string escape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

std::optional<std::string> unescape(std::string_view text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // A backslash at the end, like an unknown escape, makes the whole text invalid.
        if (++i == text.size()) return std::nullopt;
        if (text[i] == '\\') out += '\\';
        else if (text[i] == 'n') out += '\n';
        else return std::nullopt;
    }
    return out;
}

}  // namespace

std::string Memory::serialize() const {
    std::lock_guard lock(mutex_);
    // The map is ordered, so equal contents give equal text.
    std::map<std::pair<std::uint64_t, std::string>, std::string> lines = restored_;
    for (const auto& [key, entry] : entries_) {
        if (entry.persisted)
            lines[{key.id, std::string(entry.persisted->first)}] = entry.persisted->second(entry.value);
    }
    std::string out;
    for (const auto& [key, text] : lines) out += fmt::format("{:016x} {} {}\n", key.first, key.second, escape(text));
    return out;
}

void Memory::load(std::string_view text) {
    std::lock_guard lock(mutex_);
    restored_.clear();
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline is still read.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        std::size_t space1 = line.find(' ');
        if (space1 != 16) continue;
        std::size_t space2 = line.find(' ', space1 + 1);
        if (space2 == std::string_view::npos) continue;
        std::uint64_t id = 0;
        auto [ptr, ec] = std::from_chars(line.data(), line.data() + 16, id, 16);
        // The parser stops quietly at a non-hex character, so the end pointer must prove that all
        // 16 digits were used.
        if (ec != std::errc{} || ptr != line.data() + 16) continue;
        auto value = unescape(line.substr(space2 + 1));
        if (!value) continue;
        // A repeated key keeps its last line.
        restored_[{id, std::string(line.substr(space1 + 1, space2 - space1 - 1))}] = std::move(*value);
    }
}

}  // namespace tarvel::ui
