#pragma once
// The texts of the kit's catalog, one table per language, all with the same keys in the same order.

#include <array>

#include "olvan-kit/i18n/language.hpp"

namespace tarvel::olvan::kit_texts {

inline constexpr std::size_t count = 123;
using Table = std::array<TextEntry, count>;

extern const Table en, zh_cn, zh_hant, ja, ko, de, fr, es, pt, ru;

}  // namespace tarvel::olvan::kit_texts
