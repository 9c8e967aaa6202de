// Both catalogues (the kit's and the player's) read as one voice per language: the same register
// throughout, and the punctuation of the language's own script.
#include <gtest/gtest.h>

#include <algorithm>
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

// Each sentence of a text without its closing mark, for languages whose register shows in how a
// sentence ends (a text that stops without a mark counts as one sentence).
std::vector<std::string_view> sentence_endings(std::string_view text) {
    static const std::vector<std::string_view> marks{"。", "？", "！", ".", "?", "!"};
    std::vector<std::string_view> out;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t mark = 0;
        for (std::string_view m : marks) {
            if (text.substr(i).starts_with(m)) mark = m.size();
        }
        if (mark > 0) {
            if (i > start) out.push_back(text.substr(start, i - start));
            start = i + mark;
        }
        i += std::max<std::size_t>(mark, 1);
    }
    if (start < text.size()) out.push_back(text.substr(start));
    return out;
}

TEST(CatalogWriting, OneRegisterPerLanguage) {
    // German and Spanish speak to the reader as du and tú, French, Portuguese and Russian as vous,
    // você and вы, Japanese in です/ます with ください for a request, Korean in 합니다 with 하세요.
    // Each row holds what the other register would say: its pronouns and the imperatives a UI text
    // gives (Choisis, Introduzca, Введи), or, where words are not set apart, the endings of its
    // sentences (して。, 저장할까요?) except the forms this register shares with it.
    struct Case {
        Language language;
        std::set<std::string_view> other_words;
        std::vector<std::string_view> other_endings = {};
        std::vector<std::string_view> own_endings = {};
    };
    const Case cases[] = {
        {Language::de, {"Sie", "Ihr", "Ihre", "Ihren", "Ihrem", "Ihres", "Ihrer"}},
        {Language::fr,
         {"tu", "toi", "ton", "ta", "tes", "Choisis", "Saisis", "Clique", "Appuie", "Vérifie", "Sélectionne", "Fais",
          "Essaie", "Glisse", "Attends", "Reviens", "Maintiens", "Déplace"}},
        {Language::es,
         {"usted", "ustedes", "Haga", "Pulse", "Elija", "Introduzca", "Seleccione", "Escriba", "Arrastre", "Compruebe",
          "Espere", "Vuelva", "Mantenga", "Pruebe", "Deslice", "Cambie", "Mueva"}},
        {Language::pt,
         {"tu", "teu", "tua", "teus", "tuas", "Verifica", "Escolhe", "Arrasta", "Copia", "Tenta", "Clica", "Digita",
          "Segura", "Aguarda", "Desliza", "Muda", "Experimenta"}},
        {Language::ru, {"ты",      "тебя",    "твой",    "твоя",      "твои",     "твоё",   "Проверь",
                        "Выбери",  "Введи",   "Нажми",   "Скопируй",  "Попробуй", "Измени", "Проведи",
                        "Коснись", "Подожди", "Вернись", "Удерживай", "Перетащи", "ставь",  "переключайся"}},
        {Language::ja, {}, {"しろ", "せよ", "なさい", "して", "してね", "だ"}},
        {Language::ko, {}, {"요", "해라", "하라", "하자", "해"}, {"세요"}},
    };
    for (const Case& c : cases) {
        for (const Text& t : texts_of(c.language)) {
            for (std::string_view word : words(t.text)) {
                EXPECT_FALSE(c.other_words.contains(word))
                    << olvan::language_tag(c.language) << " " << t.where << ": \"" << word << "\" in " << t.text;
            }
            for (std::string_view sentence : sentence_endings(t.text)) {
                auto ends = [&](std::string_view e) { return sentence.ends_with(e); };
                EXPECT_FALSE(std::ranges::any_of(c.other_endings, ends) && !std::ranges::any_of(c.own_endings, ends))
                    << olvan::language_tag(c.language) << " " << t.where << ": \"" << sentence << "\" in " << t.text;
            }
        }
    }
}

TEST(CatalogWriting, FrenchSetsANoBreakSpaceBeforeItsTallPunctuation) {
    // A plain space there lets the line break before the mark.
    for (const Text& t : texts_of(Language::fr)) {
        for (std::size_t i = t.text.find_first_of(":?!;"); i != std::string_view::npos;
             i = t.text.find_first_of(":?!;", i + 1)) {
            const std::string_view before = t.text.substr(0, i);
            EXPECT_TRUE(before.ends_with("\u00a0") || before.ends_with("\u202f"))
                << "fr " << t.where << ": \"" << t.text[i] << "\" without a no-break space in " << t.text;
        }
    }
}

TEST(CatalogWriting, ChineseAndJapaneseUseTheirOwnPunctuation) {
    // Korean sets Western punctuation (its colon and parentheses are the ASCII ones) but, like the
    // others, the one ellipsis character. Chinese keeps the middle dot · between items; Japanese
    // writes its own ・.
    struct Case {
        Language language;
        std::vector<std::string_view> foreign;
    };
    const std::vector<std::string_view> ascii{"...", ":", "(", ")", "[", "]", ",", "?"};
    std::vector<std::string_view> japanese = ascii;
    japanese.push_back("\u00b7");
    const Case cases[] = {
        {Language::zh_cn, ascii}, {Language::zh_hant, ascii}, {Language::ja, japanese}, {Language::ko, {"..."}}};
    for (const Case& c : cases) {
        for (const Text& t : texts_of(c.language)) {
            for (std::string_view mark : c.foreign) {
                EXPECT_EQ(t.text.find(mark), std::string_view::npos)
                    << olvan::language_tag(c.language) << " " << t.where << ": \"" << mark << "\" in " << t.text;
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
    const Case cases[] = {{TARVEL_PLAYER_TEXT_PLACES, player_texts_en()},
                          {TARVEL_KIT_TEXT_PLACES, olvan::kit_texts_en()}};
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
