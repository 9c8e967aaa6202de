/*
 * Checks the player catalog's tables and the lookups made through them. The English table is
 * tested first for unique keys and non-empty texts, and the other languages are then compared with
 * it row by row. Further tests pin chosen translations to exact text, follow the fallback from the
 * active language to English to the key, and check the style, role and batch helpers.
 */
#include "player-kit/text/player_catalog.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "arranger-core/style/assembly/builtin_style.hpp"

namespace tarvel::player_kit {
namespace {

using olvan::Language;

TEST(PlayerCatalog, EnglishTableHasEveryKeyOnceWithAText) {
    std::set<std::string_view> keys;
    for (const olvan::TextEntry& entry : player_texts_en()) {
        // insert reports false in second when the key is already in the set, which is how a
        // repeated key shows up.
        EXPECT_TRUE(keys.insert(entry.key).second) << "duplicate key " << entry.key;
        // A null text must end the test here, because the next line builds a string_view from it
        // and that needs a real string.
        ASSERT_NE(entry.text, nullptr) << entry.key;
        EXPECT_FALSE(std::string_view(entry.text).empty()) << entry.key;
    }
}

TEST(PlayerCatalog, EveryLanguageHasTheEnglishKeysInOrderAndATextForEach) {
    const auto english = player_texts_en();
    const auto tables = player_language_tables();
    // English is the base table and has no entry of its own among these, hence one less than the
    // language count.
    ASSERT_EQ(tables.size(), static_cast<std::size_t>(olvan::language_count - 1))
        << "a table for every language but English";
    for (std::size_t t = 0; t < tables.size(); ++t) {
        const olvan::LanguageTable& table = tables[t];
        // Ids start at 1 for the first table, so the table at index 2 must be Japanese with id 3.
        // The shortened-table test below relies on that position.
        EXPECT_EQ(static_cast<int>(table.language), static_cast<int>(t) + 1) << "tables in language id order";
        // The sizes must agree before the rows are compared, since the loop takes its bound from
        // the English table and indexes this one with it.
        ASSERT_EQ(table.entries.size(), english.size()) << olvan::language_tag(table.language);
        for (std::size_t i = 0; i < english.size(); ++i) {
            const olvan::TextEntry& entry = table.entries[i];
            // Stops at the first key that differs: one missing or extra row shifts those after it,
            // and they would all be reported as well.
            ASSERT_EQ(entry.key, english[i].key) << olvan::language_tag(table.language) << " row " << i;
            ASSERT_NE(entry.text, nullptr) << entry.key;
            const std::string_view text = entry.text;
            EXPECT_FALSE(text.empty()) << olvan::language_tag(table.language) << " " << entry.key;
            // Compares only whether each text contains a brace at all, not how many there are or
            // where they stand, so a translation may move its placeholder within the sentence.
            EXPECT_EQ(text.find_first_of("{}") == std::string_view::npos,
                      std::string_view(english[i].text).find_first_of("{}") == std::string_view::npos)
                << "placeholders kept: " << entry.key;
            // Looks for the single ellipsis character; three full stops at the end do not count as
            // one.
            const bool english_ellipsis = std::string_view(english[i].text).ends_with("\u2026");
            EXPECT_EQ(text.ends_with("\u2026"), english_ellipsis)
                << olvan::language_tag(table.language) << " " << entry.key;
        }
    }
}

// Pins chosen rows to their exact characters. The escapes keep look-alike characters apart and
// make the expected text independent of how an editor shows or saves this file. A lookup that fell
// back to English would fail here too, for instance with "New take" where German expects "Neue
// Version".
TEST(PlayerCatalog, TellingRowsByteForByte) {
    struct Case {
        Language language;
        std::string_view key;
        std::string_view text;
    };
    const Case cases[] = {
        {Language::zh_cn, "take", "\u6362\u4e00\u904d"},
        {Language::ja, "take", "\u5225\u30c6\u30a4\u30af"},
        {Language::ko, "take", "\ub2e4\ub978 \ud14c\uc774\ud06c"},
        {Language::de, "take", "Neue Version"},
        {Language::fr, "take", "Autre prise"},
        {Language::es, "take", "Otra toma"},
        {Language::pt, "take", "Outra vers\u00e3o"},
        {Language::ru, "take", "\u041d\u043e\u0432\u044b\u0439 \u0434\u0443\u0431\u043b\u044c"},
        {Language::zh_hant, "take", "\u63db\u4e00\u904d"},
        {Language::zh_cn, "invalid", "\u8bf7\u68c0\u67e5\u548c\u5f26\u4e0e\u901f\u5ea6"},
        {Language::ja, "invalid", "\u30b3\u30fc\u30c9\u3068\u30c6\u30f3\u30dd\u3092\u78ba\u8a8d"},
        {Language::ko, "invalid", "\ucf54\ub4dc\uc640 \ud15c\ud3ec \ud655\uc778"},
        {Language::de, "invalid", "Akkorde und Tempo pr\u00fcfen"},
        {Language::fr, "invalid", "V\u00e9rifiez les accords et le tempo"},
        {Language::es, "invalid", "Comprueba acordes y tempo"},
        {Language::pt, "invalid", "Verifique acordes e andamento"},
        {Language::ru, "invalid",
         "\u041f\u0440\u043e\u0432\u0435\u0440\u044c\u0442\u0435 \u0430\u043a\u043a\u043e\u0440\u0434\u044b \u0438 \u0442\u0435\u043c\u043f"},
        {Language::zh_cn, "device", "\u97f3\u9891\u8bbe\u5907\u4e0d\u53ef\u7528"},
        {Language::ja, "device", "\u97f3\u58f0\u51fa\u529b\u306a\u3057"},
        {Language::ko, "device", "\uc624\ub514\uc624 \uc5f0\uacb0 \uc2e4\ud328"},
        {Language::de, "device", "Kein Audioger\u00e4t"},
        {Language::fr, "device", "Audio indisponible"},
        {Language::es, "device", "Sin audio"},
        {Language::pt, "device", "\u00c1udio indispon\u00edvel"},
        {Language::ru, "device",
         "\u0410\u0443\u0434\u0438\u043e \u043d\u0435\u0434\u043e\u0441\u0442\u0443\u043f\u043d\u043e"},
        {Language::zh_cn, "fxBypass", "\u65c1\u901a"},
        {Language::ja, "fxBypass", "\u30d0\u30a4\u30d1\u30b9"},
        {Language::ko, "fxBypass", "\ubc14\uc774\ud328\uc2a4"},
        {Language::de, "fxBypass", "Umgehen"},
        {Language::fr, "fxBypass", "Contourner"},
        {Language::es, "fxBypass", "Omitir"},
        {Language::pt, "fxBypass", "Ignorar"},
        {Language::ru, "fxBypass", "\u041e\u0431\u0445\u043e\u0434"},
        {Language::zh_cn, "vstFind", "\u6b63\u5728\u67e5\u627e\u63d2\u4ef6\u2026"},
        {Language::ja, "vstFind", "\u30d7\u30e9\u30b0\u30a4\u30f3\u3092\u691c\u7d22\u4e2d\u2026"},
        {Language::ko, "vstFind", "\ud50c\ub7ec\uadf8\uc778 \uac80\uc0c9 \uc911\u2026"},
        {Language::de, "vstFind", "Plug-in wird gesucht\u2026"},
        {Language::fr, "vstFind", "Recherche du plug-in\u2026"},
        {Language::es, "vstFind", "Buscando plug-in\u2026"},
        {Language::pt, "vstFind", "Procurando plug-in\u2026"},
        {Language::ru, "vstFind", "\u041f\u043e\u0438\u0441\u043a \u043f\u043b\u0430\u0433\u0438\u043d\u0430\u2026"},
        {Language::zh_hant, "vstFind", "\u6b63\u5728\u5c0b\u627e\u5916\u639b\u2026"},
        {Language::de, "tempo", "Tempo"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(olvan::catalog_text(player_catalog(c.language), c.key), c.text)
            << olvan::language_tag(c.language) << " " << c.key;
    }
}

TEST(PlayerCatalog, AKeyMissingFromALanguageFallsBackToEnglish) {
    // A table that lacks a key (as a newly added key would be) answers in English for it.
    const auto english = player_texts_en();
    // Index 2 is Japanese because the tables are in language id order and the ids start at 1.
    const auto japanese = player_language_tables()[2];
    // first() narrows the view by one row without copying or changing the real table, so just the
    // last key goes missing.
    const olvan::LanguageTable shortened{japanese.entries.first(japanese.entries.size() - 1), Language::ja};
    // The catalog gets a span over the local shortened, which must therefore stay alive as long as
    // the catalog is used.
    const olvan::TextCatalog catalog{english, std::span(&shortened, 1), Language::ja};
    // The last key is now absent from the Japanese rows, so the English text answers. The next
    // check shows that the fallback works per key: a key still present answers in Japanese.
    EXPECT_EQ(olvan::catalog_text(catalog, english.back().key), english.back().text);
    EXPECT_EQ(olvan::catalog_text(catalog, "vstFind"), "\u30d7\u30e9\u30b0\u30a4\u30f3\u3092\u691c\u7d22\u4e2d\u2026");
}

// Covers the ends of the fallback chain. Unset is turned into English when the catalog is made,
// while "noSuchKey" is in neither the German nor the English table and so comes back unchanged.
TEST(PlayerCatalog, LookupsFallBackToEnglishThenTheKey) {
    struct Case {
        const char* name;
        Language language;
        std::string_view key;
        std::string_view text;
    };
    const Case cases[] = {
        {"unset reads English", Language::unset, "take", "New take"},
        {"English", Language::en, "vstFind", "Looking for plug-in\u2026"},
        {"unknown key comes back as itself", Language::de, "noSuchKey", "noSuchKey"},
        {"apostrophe kept", Language::en, "failed", "Couldn\u2019t read or save the file"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(olvan::catalog_text(player_catalog(c.language), c.key), c.text) << c.name;
    }
}

TEST(PlayerCatalog, EveryBuiltinStyleHasALabelAndTwoIdsAreRelabelled) {
    const olvan::TextCatalog catalog = player_catalog(Language::en);
    for (std::size_t i = 0; i < arranger::builtin_style_count; ++i) {
        const std::string_view id = arranger::builtin_style_id(static_cast<arranger::BuiltinStyle>(i));
        // A missing key comes back as itself, so a result that differs from the key proves the
        // style has a row. A label spelled exactly like its key would fail as well.
        EXPECT_NE(olvan::catalog_text(catalog, style_label_key(id)), style_label_key(id)) << id;
    }
    struct Case {
        std::string_view id;
        std::string_view label;
    };
    // "jazz" goes through the key "swingJazz" to the label "Swing", whereas "pop" is not
    // relabelled and is looked up under its own id.
    for (const Case& c : {Case{"rock", "Classic Rock"}, Case{"jazz", "Swing"}, Case{"pop", "Modern Pop"}}) {
        EXPECT_EQ(olvan::catalog_text(catalog, style_label_key(c.id)), c.label) << c.id;
    }
}

TEST(PlayerCatalog, BatchLookupKeepsTheOrderAndRolesHaveTheirKeys) {
    // The catalog and the key array are temporaries that end with this statement; the results stay
    // valid because they view static text.
    const auto texts = catalog_texts(player_catalog(Language::en),
                                     std::array<std::string_view, 4>{"snare", "bassDrum", "hats", "cymbals"});
    // The extra parentheses keep the commas of the template arguments and the braces from
    // splitting the macro's arguments.
    EXPECT_EQ(texts, (std::array<std::string_view, 4>{"Snare", "Kick", "Hi-hat", "Cymbals"}));
    EXPECT_EQ(role_key(player::PartRole::Keys), "piano");
    EXPECT_EQ(role_key(player::PartRole::Bass), "bass");
    EXPECT_EQ(role_key(player::PartRole::Drums), "drums");
    EXPECT_EQ(role_key(player::PartRole::Guitar), "guitar");
}

}  // namespace
}  // namespace tarvel::player_kit
