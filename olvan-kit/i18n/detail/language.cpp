/*
 * Chooses, stores and reads back the active UI language, and formats percentages for it. Two
 * entries of the context's memory carry the state: a temporary one with the language in use, which
 * active_language reads, and a persisted one with the tag of the user's choice. init_language
 * fills the first at start, and set_language writes both.
 */
#include "olvan-kit/i18n/language.hpp"

#include <SDL.h>
#include <fmt/format.h>

#include <array>
#include <cctype>

#include "olvan-kit/i18n/kit_catalog.hpp"
#include "olvan-kit/memory/kit_memory.hpp"

namespace tarvel::olvan {
namespace {

ui::WidgetId active_key() { return ui::widget_id(memory_key::language_active); }
ui::WidgetId selection_key() { return ui::widget_id(memory_key::language_selection); }

}  // namespace

TextCatalog kit_catalog(Language language) { return {kit_texts_en(), kit_language_tables(), language}; }

std::string_view kit_text(Language language, std::string_view key) {
    return catalog_text(kit_catalog(language == Language::unset ? Language::en : language), key);
}

Language active_language(const ui::Context& context) {
    auto stored = context.memory().get_temp<Language>(active_key());
    return stored ? *stored : Language::unset;
}

void set_language(ui::Context& context, Language language) {
    context.memory().insert_persisted(selection_key(), std::string(language_tag(language)));
    context.memory().insert_temp(active_key(), language);
}

void init_language(ui::Context& context, std::span<const std::string> system_languages) {
    Language chosen = Language::unset;
    // A saved tag that does not parse leaves chosen unset, so the system's languages decide as if
    // nothing had been saved.
    if (auto saved = context.memory().get_persisted<std::string>(selection_key())) chosen = parse_language_tag(*saved);
    if (chosen == Language::unset) {
        static constexpr std::array<Language, language_count> all{
            Language::en, Language::zh_cn, Language::zh_hant, Language::ja, Language::ko,
            Language::de, Language::fr,    Language::es,      Language::pt, Language::ru};
        chosen = system_language(system_languages, all);
    }
    // Only the active entry is written. A language taken from the system is not saved as a choice,
    // so the next start asks the system again.
    context.memory().insert_temp(active_key(), chosen == Language::unset ? Language::en : chosen);
}

void init_language(ui::Context& context) { init_language(context, system_preferred_languages()); }

Language system_language(std::span<const std::string> preferred, std::span<const Language> allowed) {
    for (const std::string& name : preferred) {
        Language id = parse_language_tag(name);
        if (id == Language::unset) continue;
        // The order of preferred decides, not that of allowed.
        for (Language a : allowed) {
            if (a == id) return id;
        }
    }
    return Language::unset;
}

std::vector<std::string> system_preferred_languages() {
    std::vector<std::string> out;
    SDL_Locale* locales = SDL_GetPreferredLocales();
    if (!locales) return out;
    // SDL ends the array with an entry whose language is null.
    for (SDL_Locale* l = locales; l->language; ++l) {
        // The country may be null: en with US gives "en-US", ja without one gives "ja".
        out.push_back(l->country ? fmt::format("{}-{}", l->language, l->country) : std::string(l->language));
    }
    // The names were copied into out, so SDL's allocation can go.
    SDL_free(locales);
    return out;
}

std::string format_percent(Language language, long long value) {
    bool spaced =
        language == Language::de || language == Language::fr || language == Language::es || language == Language::ru;
    return spaced ? fmt::format("{}\u00A0%", value) : fmt::format("{}%", value);
}

}  // namespace tarvel::olvan
