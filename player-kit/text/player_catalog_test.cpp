/*
 * Checks the player catalog through its public functions alone: unique keys and non-empty texts in
 * the English table, the fallback of lookups, and the style, role and batch helpers. The expected
 * labels are English, so no translated table is needed for these tests to pass.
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
        EXPECT_TRUE(keys.insert(entry.key).second) << "duplicate key " << entry.key;
        // Fatal on purpose: the next line would otherwise build a string_view from a null pointer.
        ASSERT_NE(entry.text, nullptr) << entry.key;
        EXPECT_FALSE(std::string_view(entry.text).empty()) << entry.key;
    }
}

// The German case holds with or without a German table, because an unknown key passes through
// every stage and comes back as itself.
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
        // Lookup returns the key when there is no row, so inequality is the sign that a label
        // exists.
        EXPECT_NE(olvan::catalog_text(catalog, style_label_key(id)), style_label_key(id)) << id;
    }
    struct Case {
        std::string_view id;
        std::string_view label;
    };
    for (const Case& c : {Case{"rock", "Classic Rock"}, Case{"jazz", "Swing"}, Case{"pop", "Modern Pop"}}) {
        EXPECT_EQ(olvan::catalog_text(catalog, style_label_key(c.id)), c.label) << c.id;
    }
}

TEST(PlayerCatalog, BatchLookupKeepsTheOrderAndRolesHaveTheirKeys) {
    // Each result takes the position of its key, so "bassDrum" in second place gives "Kick" in
    // second place.
    const auto texts = catalog_texts(player_catalog(Language::en),
                                     std::array<std::string_view, 4>{"snare", "bassDrum", "hats", "cymbals"});
    EXPECT_EQ(texts, (std::array<std::string_view, 4>{"Snare", "Kick", "Hi-hat", "Cymbals"}));
    EXPECT_EQ(role_key(player::PartRole::Keys), "piano");
    EXPECT_EQ(role_key(player::PartRole::Bass), "bass");
    EXPECT_EQ(role_key(player::PartRole::Drums), "drums");
    EXPECT_EQ(role_key(player::PartRole::Guitar), "guitar");
}

}  // namespace
}  // namespace tarvel::player_kit
