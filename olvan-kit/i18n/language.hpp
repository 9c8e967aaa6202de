#pragma once
// How the active UI language is chosen and kept: the saved choice, else the system's preferred UI
// languages, else English (the languages and catalog types are in text/catalog.hpp). The saved tag is the only persisted value of the kit.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "olvan-kit/text/catalog.hpp"
#include "ui-toolkit/context.hpp"

namespace tarvel::olvan {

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
