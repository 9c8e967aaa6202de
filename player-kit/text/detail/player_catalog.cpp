/*
 * Builds the player's text catalog from the English table, the nine other language tables and the
 * active language. The tables are handed out as spans over static arrays, so making a catalog
 * copies no texts. Two small lookups turn a part role or a style id into the key to look up in it.
 */
#include "player-kit/text/player_catalog.hpp"

#include <utility>

#include "base-core/invariant.hpp"
#include "player-kit/text/detail/player_texts.hpp"

namespace tarvel::player_kit {
namespace {

// Indexed by the numeric value of PartRole, so the order must follow the enumerators: Keys, Bass,
// Drums, Guitar. A swap would pass the range check and give wrong labels.
constexpr std::array<std::string_view, 4> role_keys{"piano", "bass", "drums", "guitar"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 2> relabelled_styles{{
    {"rock", "classicRock"},
    {"jazz", "swingJazz"},
}};

using olvan::Language;

// In language id order, 1 to 9.
const std::array<olvan::LanguageTable, 9> language_tables{{
    {player_texts::zh_cn, Language::zh_cn},
    {player_texts::zh_hant, Language::zh_hant},
    {player_texts::ja, Language::ja},
    {player_texts::ko, Language::ko},
    {player_texts::de, Language::de},
    {player_texts::fr, Language::fr},
    {player_texts::es, Language::es},
    {player_texts::pt, Language::pt},
    {player_texts::ru, Language::ru},
}};

}  // namespace

std::span<const olvan::TextEntry> player_texts_en() { return player_texts::en; }

std::span<const olvan::LanguageTable> player_language_tables() { return language_tables; }

olvan::TextCatalog player_catalog(olvan::Language language) {
    return {player_texts_en(), player_language_tables(),
            language == olvan::Language::unset ? olvan::Language::en : language};
}

std::string_view role_key(player::PartRole role) {
    const auto index = static_cast<std::size_t>(role);
    // The cast to an unsigned type makes a negative value huge, so this one comparison covers both
    // ends of the range.
    if (index >= role_keys.size()) base::invariant_failure("part role out of range");
    return role_keys[index];
}

std::string_view style_label_key(std::string_view style_id) {
    for (const auto& [id, key] : relabelled_styles) {
        if (id == style_id) return key;
    }
    // This view is the caller's own, so it lasts only as long as the characters behind style_id;
    // the relabelled keys above are literals.
    return style_id;
}

}  // namespace tarvel::player_kit
