#pragma once
// The kit's own catalog: the English table and the nine other languages (ids 1 to 9, in id order).
// Every table holds the same keys in the same order, and every entry has a text.

#include <span>

#include "olvan-kit/i18n/language.hpp"

namespace tarvel::olvan {

std::span<const TextEntry> kit_texts_en();
std::span<const LanguageTable> kit_language_tables();

}  // namespace tarvel::olvan
