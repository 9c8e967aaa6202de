/*
 * Builds the player's text catalog from the English table alone. The list of other languages is
 * empty, so whichever language is active, a lookup ends at the English text or at the key itself.
 * Role and style helpers supply the keys.
 */
#include "player-kit/text/player_catalog.hpp"

#include <utility>

#include "base-core/invariant.hpp"
#include "player-kit/text/player_texts.hpp"

namespace tarvel::player_kit {
namespace {

// The position is the numeric value of PartRole, so this order must change together with the
// enumerators.
constexpr std::array<std::string_view, 4> role_keys{"piano", "bass", "drums", "guitar"};

constexpr std::array<std::pair<std::string_view, std::string_view>, 2> relabelled_styles{{
    {"rock", "classicRock"},
    {"jazz", "swingJazz"},
}};

}  // namespace

std::span<const olvan::TextEntry> player_texts_en() { return player_texts::en; }

std::span<const olvan::LanguageTable> player_language_tables() { return {}; }

olvan::TextCatalog player_catalog(olvan::Language language) {
    return {player_texts_en(), player_language_tables(),
            language == olvan::Language::unset ? olvan::Language::en : language};
}

std::string_view role_key(player::PartRole role) {
    const auto index = static_cast<std::size_t>(role);
    // Must come before the indexing, which does no check of its own.
    if (index >= role_keys.size()) base::invariant_failure("part role out of range");
    return role_keys[index];
}

std::string_view style_label_key(std::string_view style_id) {
    for (const auto& [id, key] : relabelled_styles) {
        if (id == style_id) return key;
    }
    // Returns the caller's view unchanged, so its characters must outlive the result.
    return style_id;
}

}  // namespace tarvel::player_kit
