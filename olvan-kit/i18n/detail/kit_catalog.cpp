/*
 * Hands out the kit's text tables as spans, English on its own and the nine other languages as a
 * list in language id order.
 */
#include "olvan-kit/i18n/kit_catalog.hpp"

#include <array>

#include "olvan-kit/i18n/detail/kit_texts.hpp"

namespace tarvel::olvan {

std::span<const TextEntry> kit_texts_en() { return kit_texts::en; }

std::span<const LanguageTable> kit_language_tables() {
    // Static storage, because the returned span points into this array.
    static constexpr std::array<LanguageTable, 9> tables{{
        {kit_texts::zh_cn, Language::zh_cn},
        {kit_texts::zh_hant, Language::zh_hant},
        {kit_texts::ja, Language::ja},
        {kit_texts::ko, Language::ko},
        {kit_texts::de, Language::de},
        {kit_texts::fr, Language::fr},
        {kit_texts::es, Language::es},
        {kit_texts::pt, Language::pt},
        {kit_texts::ru, Language::ru},
    }};
    return tables;
}

}  // namespace tarvel::olvan
