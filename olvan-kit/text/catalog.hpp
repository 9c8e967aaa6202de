#pragma once
// The ten UI languages and the text catalog with its fixed fallback (active language, then English,
// then the key itself). Plain data and lookups without the GUI toolkit, so that headless layers
// (the player's per-frame view) can carry a catalog and tests can read it without a context.

#include <cstdint>
#include <span>
#include <string_view>

namespace tarvel::olvan {

// A language id: 0 en, 1 zh-CN, 2 zh-Hant, 3 ja, 4 ko, 5 de, 6 fr, 7 es, 8 pt, 9 ru; 10 unset.
enum class Language : std::uint8_t { en, zh_cn, zh_hant, ja, ko, de, fr, es, pt, ru, unset };
inline constexpr int language_count = 10;

// The tag that is saved ("en", "zh-CN", ...); empty for unset.
std::string_view language_tag(Language language);
// BCP 47 tags and POSIX locale names; unset for anything not understood.
Language parse_language_tag(std::string_view text);

// One key and its text; a null text is an entry without a text.
struct TextEntry {
    std::string_view key;
    const char* text = nullptr;
};

// The texts of one language.
struct LanguageTable {
    std::span<const TextEntry> entries;
    Language language = Language::unset;
};

// A catalog: English entries, the other languages' tables and the active language.
struct TextCatalog {
    std::span<const TextEntry> default_texts;
    std::span<const LanguageTable> tables;
    Language active = Language::en;
};

// Active language, then English, then the key itself. The text refers to static data or to the key.
std::string_view catalog_text(const TextCatalog& catalog, std::string_view key);

}  // namespace tarvel::olvan
