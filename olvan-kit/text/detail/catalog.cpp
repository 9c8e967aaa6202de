/*
 * Turns a language name, such as a locale setting, into a Language and looks up display texts for
 * it. parse_language_tag normalises the text, splits it at dashes and maps the first part through
 * two_letter, or leaves Chinese to chinese_script. catalog_text searches the active language's
 * table first, then the default texts, and falls back to the key itself.
 */
#include "olvan-kit/text/catalog.hpp"

#include <array>
#include <cctype>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tarvel::olvan {
namespace {

// Indexed by the numeric value of Language, so the order here must follow the enum.
constexpr std::array<std::string_view, language_count> tags{"en", "zh-CN", "zh-Hant", "ja", "ko",
                                                            "de", "fr",    "es",      "pt", "ru"};

// Chinese has no entry because its variant depends on the later parts of the tag.
constexpr std::array<std::pair<std::string_view, Language>, 8> two_letter{{{"en", Language::en},
                                                                           {"ja", Language::ja},
                                                                           {"ko", Language::ko},
                                                                           {"de", Language::de},
                                                                           {"fr", Language::fr},
                                                                           {"es", Language::es},
                                                                           {"pt", Language::pt},
                                                                           {"ru", Language::ru}}};

std::string_view trim_ascii(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool all_letters(std::string_view s) {
    for (char c : s) {
        if (!std::isalpha(static_cast<unsigned char>(c))) return false;
    }
    return true;
}

// Expects lower-case parts with "zh" at index 0. A script decides before a region can:
// "zh-hant-cn" stops at "hant" and gives zh_hant.
Language chinese_script(std::span<const std::string> parts) {
    std::size_t i = 1;
    // Steps over up to three three-letter parts, so "zh-yue-hk" is decided by "hk".
    for (int skipped = 0; skipped < 3 && i < parts.size() && parts[i].size() == 3 && all_letters(parts[i]); ++skipped)
        ++i;
    if (i == parts.size()) return Language::zh_cn;
    const std::string& p = parts[i];
    if (p.size() == 2) return p == "tw" || p == "hk" || p == "mo" ? Language::zh_hant : Language::zh_cn;
    if (p.size() == 4) {
        if (!all_letters(p)) return Language::zh_cn;
        if (p == "hant") return Language::zh_hant;
        if (p == "hans") return Language::zh_cn;
        // Another script, as in "zh-latn", matches neither Chinese variant.
        return Language::unset;
    }
    return Language::zh_cn;
}

std::optional<std::string_view> find_text(std::span<const TextEntry> entries, std::string_view key) {
    for (const TextEntry& e : entries) {
        if (e.key.size() == key.size() && e.key == key) {
            // The first entry with the key ends the search. A null text counts as not found, which
            // lets catalog_text go on to the default texts.
            if (e.text) return std::string_view(e.text);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

}  // namespace

std::string_view language_tag(Language language) {
    auto i = static_cast<std::size_t>(language);
    return i < tags.size() ? tags[i] : std::string_view{};
}

Language parse_language_tag(std::string_view text) {
    text = trim_ascii(text);
    // Drops an encoding or modifier: "zh_TW.UTF-8" becomes "zh_TW", then "zh-tw" below, and ends
    // as zh_hant.
    text = trim_ascii(text.substr(0, text.find_first_of(".@")));
    std::string lowered;
    for (char c : text) lowered += c == '_' ? '-' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lowered == "c" || lowered == "posix") return Language::en;
    std::vector<std::string> parts;
    for (std::size_t start = 0;;) {
        std::size_t dash = lowered.find('-', start);
        parts.push_back(lowered.substr(start, dash == std::string::npos ? std::string::npos : dash - start));
        if (dash == std::string::npos) break;
        start = dash + 1;
    }
    for (const std::string& p : parts) {
        // Empty text yields one empty part and "en-" a trailing one; both give unset.
        if (p.empty() || p.size() > 8) return Language::unset;
        for (char c : p) {
            // The test against 127 keeps the result ASCII even where the C locale counts higher
            // bytes as letters.
            if (!std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) > 127)
                return Language::unset;
        }
    }
    const std::string& first = parts.front();
    if (first == "zh") return chinese_script(parts);
    if (first.size() != 2 || !all_letters(first)) return Language::unset;
    for (const auto& [tag, id] : two_letter) {
        if (tag == first) return id;
    }
    return Language::unset;
}

std::string_view catalog_text(const TextCatalog& catalog, std::string_view key) {
    if (catalog.active != Language::en) {
        for (const LanguageTable& table : catalog.tables) {
            if (table.language != catalog.active) continue;
            if (auto text = find_text(table.entries, key)) return *text;
            break;
        }
    }
    if (auto text = find_text(catalog.default_texts, key)) return *text;
    // A missing text shows as its key. The returned view then points into the caller's key and
    // lives no longer than that.
    return key;
}

}  // namespace tarvel::olvan
