// Both catalogues (the kit's and the player's) read as one voice per language: the same register
// throughout, and the punctuation of the language's own script.
#include <gtest/gtest.h>

#include <fstream>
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

// The notes beside each catalogue say where every key shows; a key without one, or a note left
// behind by a removed key, leaves the next translator guessing.
TEST(CatalogWriting, EveryKeyHasANoteOfWhereItShows) {
    struct Case {
        const char* notes;
        std::span<const olvan::TextEntry> english;
    };
    const Case cases[] = {{TARVEL_PLAYER_TEXT_PLACES, player_texts_en()}, {TARVEL_KIT_TEXT_PLACES, olvan::kit_texts_en()}};
    for (const Case& c : cases) {
        std::ifstream in(c.notes);
        ASSERT_TRUE(in) << c.notes;
        std::vector<std::string> noted;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line.starts_with("#")) continue;
            const std::size_t tab = line.find('\t');
            ASSERT_NE(tab, std::string::npos) << c.notes << ": " << line;
            EXPECT_GT(line.size(), tab + 1) << c.notes << ": an empty note for " << line;
            noted.push_back(line.substr(0, tab));
        }
        std::vector<std::string> keys;
        for (const olvan::TextEntry& e : c.english) keys.emplace_back(e.key);
        EXPECT_EQ(noted, keys) << c.notes << ": one note per key, in the catalogue's order";
    }
}

}  // namespace
}  // namespace tarvel::player_kit
