#pragma once
// The player's own text catalog: every word the player page shows, looked up by key in the active
// language, then English, then the key itself. Panels hold keys, never literal words.

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "olvan-kit/text/catalog.hpp"
#include "player-core/document/document.hpp"

namespace tarvel::player_kit {

// The English table and the tables of the other languages (in language id order).
std::span<const olvan::TextEntry> player_texts_en();
std::span<const olvan::LanguageTable> player_language_tables();

// The player catalog with a language active; unset reads English.
[[nodiscard]] olvan::TextCatalog player_catalog(olvan::Language language);

// The texts of several keys at once, in the order of the keys (the panels' four- and five-item
// lists, the stage's drum-group labels).
template <std::size_t N>
[[nodiscard]] std::array<std::string_view, N> catalog_texts(const olvan::TextCatalog& catalog,
                                                            const std::array<std::string_view, N>& keys) {
    std::array<std::string_view, N> texts;
    for (std::size_t i = 0; i < N; ++i) texts[i] = olvan::catalog_text(catalog, keys[i]);
    return texts;
}

// The catalog key naming a part role: "piano", "bass", "drums", "guitar".
[[nodiscard]] std::string_view role_key(player::PartRole role);

// The key under which a style registry id is labelled: the id itself, except "rock" and "jazz",
// whose plain genre words are taken by other rows ("classicRock", "swingJazz").
[[nodiscard]] std::string_view style_label_key(std::string_view style_id);

}  // namespace tarvel::player_kit
