#pragma once
// The texts of the player catalog, one table per language, all with the same keys in the same
// order as the English table.

#include <array>
#include <cstddef>

#include "olvan-kit/text/catalog.hpp"

namespace tarvel::player_kit::player_texts {

inline constexpr std::size_t count = 227;
using Table = std::array<olvan::TextEntry, count>;

extern const Table en, zh_cn, zh_hant, ja, ko, de, fr, es, pt, ru;

}  // namespace tarvel::player_kit::player_texts
