#pragma once
// The ten UI languages, the text catalog with its fixed fallback (active language, then English,
// then the key itself) and how the active language is chosen: the saved choice, else the system's
// preferred UI languages, else English. The saved tag is the only persisted value of the kit.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui-toolkit/context.hpp"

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
// The same lookup in the kit's own catalog (0 and 10 read English).
std::string_view kit_text(Language language, std::string_view key);
// The kit's own catalog with a language active.
TextCatalog kit_catalog(Language language);

// The active language of a context; unset before init_language ran.
Language active_language(const ui::Context& context);
// Saves the user's choice (persisted tag) and makes it active.
void set_language(ui::Context& context, Language language);
// At context set-up: the saved tag, else the system languages, else English.
void init_language(ui::Context& context, std::span<const std::string> system_languages);
void init_language(ui::Context& context);

// The first of the system's preferred languages that parses to an allowed id; unset when none.
Language system_language(std::span<const std::string> preferred, std::span<const Language> allowed);
// The operating system's preferred UI languages, language and country joined with "-".
std::vector<std::string> system_preferred_languages();

// A percentage label: "42%", with a no-break space before the sign in de, fr, es and ru.
std::string format_percent(Language language, long long value);

}  // namespace tarvel::olvan
