// Both catalogues (the kit's and the player's) read as one voice per language: the same register
// throughout, and the punctuation of the language's own script.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "olvan-kit/i18n/kit_catalog.hpp"
#include "player-kit/text/player_catalog.hpp"

namespace tarvel::player_kit {
namespace {

using olvan::Language;

struct Text {
    std::string where;
    std::string_view text;
};

// Every text of one language in both catalogues.
std::vector<Text> texts_of(Language language) {
    std::vector<Text> out;
    auto add = [&](std::string_view catalogue, std::span<const olvan::LanguageTable> tables) {
        for (const olvan::LanguageTable& table : tables) {
            if (table.language != language) continue;
            for (const olvan::TextEntry& e : table.entries) {
                out.push_back({std::string(catalogue) + " " + std::string(e.key), e.text});
            }
        }
    };
    add("player", player_language_tables());
    add("kit", olvan::kit_language_tables());
    return out;
}

// The words of a text, cut at white space and punctuation.
std::vector<std::string_view> words(std::string_view text) {
    static const std::vector<std::string_view> cuts{" ", ".", ",", ";", ":", "!", "?", "(", ")", "\u00a0",
                                                    "«", "»", "„", "“", "”", "‘", "’", "–", "—", "…"};
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= text.size();) {
        std::size_t cut = 0;
        if (i < text.size()) {
            for (std::string_view c : cuts) {
                if (text.substr(i).starts_with(c)) cut = c.size();
            }
        }
        if (i == text.size() || cut > 0) {
            if (i > start) out.push_back(text.substr(start, i - start));
            i += std::max<std::size_t>(cut, 1);
            start = i;
        } else {
            ++i;
        }
    }
    return out;
}

TEST(CatalogWriting, OneRegisterPerLanguage) {
    // The words of the register each language does not use: German and Spanish speak to the reader
    // as du and tú, French, Portuguese and Russian as vous, você and вы.
    struct Case {
        Language language;
        std::set<std::string_view> other_register;
    };
    const Case cases[] = {
            {Language::de, {"Sie", "Ihr", "Ihre", "Ihren", "Ihrem", "Ihres", "Ihrer"}},
            {Language::fr, {"tu", "toi", "ton", "ta", "tes"}},
            {Language::es, {"usted", "ustedes", "Haga", "Pulse", "Elija"}},
            {Language::pt, {"tu", "teu", "tua", "teus", "tuas"}},
            {Language::ru, {"ты", "тебя", "твой", "твоя", "твои", "твоё"}},
    };
    for (const Case& c : cases) {
        for (const Text& t : texts_of(c.language)) {
            for (std::string_view word : words(t.text)) {
                EXPECT_FALSE(c.other_register.contains(word))
                        << olvan::language_tag(c.language) << " " << t.where << ": \"" << word << "\" in " << t.text;
            }
        }
    }
}

TEST(CatalogWriting, ChineseAndJapaneseUseTheirOwnPunctuation) {
    // Korean sets Western punctuation (its colon and parentheses are the ASCII ones) but, like the
    // others, the one ellipsis character.
    for (Language language : {Language::zh_cn, Language::zh_hant, Language::ja, Language::ko}) {
        for (const Text& t : texts_of(language)) {
            EXPECT_EQ(t.text.find("..."), std::string_view::npos) << olvan::language_tag(language) << " " << t.where;
            if (language != Language::ko) {
                EXPECT_EQ(t.text.find(':'), std::string_view::npos)
                        << olvan::language_tag(language) << " " << t.where << ": a full-width colon: " << t.text;
            }
        }
    }
}

}  // namespace
}  // namespace tarvel::player_kit
