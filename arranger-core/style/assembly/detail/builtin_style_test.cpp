/*
 * Pins the observable results of the built-in style catalogue: how a style maps to its names,
 * family, menu group and texts, and which manifest is built from it. The first tests call the
 * lookups directly with small case tables, and the later ones build manifests and compare them
 * field by field. Expected values are written out as literals, so a changed table entry shows up
 * here as a failing comparison. The manifest tests rest on two layers, a family's default row and
 * the changes a single style makes to it. Tests share no state and can run in any order.
 */
#include "arranger-core/style/assembly/builtin_style.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tarvel::arranger {
namespace {

// Covers styles whose texts are easy to confuse. A style has two spellings: ClassicRock is "rock"
// as an id but "classic_rock" as a document name, and BluesRock differs only in hyphen against
// underscore. Family and menu group are also independent of each other: BluesRock belongs to the
// Rock family but sits in the BluesAndSoul group, and Ska is in the Punk family under
// LatinAndReggae.
TEST(BuiltinStyleCatalogue, NamesFamiliesAndGroups) {
    struct Case {
        BuiltinStyle style;
        std::string_view id;
        std::string_view document_name;
        StyleFamily family;
        GenreGroup group;
        std::string_view english;
        std::string_view chinese;
    };
    const Case cases[] = {
        {BuiltinStyle::ModernPop, "pop", "modern_pop", StyleFamily::Pop, GenreGroup::Pop, "Modern Pop", "现代流行"},
        {BuiltinStyle::ClassicRock, "rock", "classic_rock", StyleFamily::Rock, GenreGroup::Rock, "Classic Rock",
         "经典摇滚"},
        {BuiltinStyle::Swing, "jazz", "swing", StyleFamily::Jazz, GenreGroup::Jazz, "Swing", "摇摆"},
        {BuiltinStyle::ContemporaryRnB, "contemporary-rnb", "contemporary_rn_b", StyleFamily::Pop,
         GenreGroup::HipHopAndRnB, "Contemporary R&B", "Contemporary R&B"},
        {BuiltinStyle::BluesRock, "blues-rock", "blues_rock", StyleFamily::Rock, GenreGroup::BluesAndSoul, "Blues Rock",
         "蓝调摇滚"},
        {BuiltinStyle::JazzFusion, "jazz-fusion", "jazz_fusion", StyleFamily::Funk, GenreGroup::Jazz, "Jazz Fusion",
         "融合爵士"},
        {BuiltinStyle::Ska, "ska", "ska", StyleFamily::Punk, GenreGroup::LatinAndReggae, "Ska", "Ska"},
        {BuiltinStyle::World, "world", "world", StyleFamily::Jazz, GenreGroup::CinematicAndTraditional, "World",
         "世界音乐"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(builtin_style_id(c.style), c.id);
        EXPECT_EQ(builtin_style_document_name(c.style), c.document_name);
        EXPECT_EQ(builtin_style_family(c.style), c.family) << c.id;
        EXPECT_EQ(builtin_style_genre_group(c.style), c.group) << c.id;
        EXPECT_EQ(builtin_style_display_name(c.style, "en"), c.english);
        EXPECT_EQ(builtin_style_display_name(c.style, "zh-CN"), c.chinese);
    }
    // The numeric values of the enumerators are fixed too. Inserting a style ahead of these two
    // would shift them, and would also break the list of numbers expected in the next test.
    EXPECT_EQ(static_cast<int>(BuiltinStyle::ClassicRock), 5);
    EXPECT_EQ(static_cast<int>(BuiltinStyle::Swing), 21);
}

// Uniqueness is proved by size: a repeated id or document name is stored once in its set, which
// then ends up smaller than builtin_style_count.
TEST(BuiltinStyleCatalogue, IdsAndDocumentNamesAreUniqueAndGroupsAreCurrent) {
    std::set<std::string_view> ids;
    std::set<std::string_view> names;
    for (BuiltinStyle style : all_builtin_styles()) {
        ids.insert(builtin_style_id(style));
        names.insert(builtin_style_document_name(style));
        const GenreGroup group = builtin_style_genre_group(style);
        // Four groups must not come back for a built-in style. For Blues, Funk and Country,
        // manifest_genre_group maps the stored codes 3, 4 and 6 to the combined groups, so a new
        // catalogue row should name the combined group directly.
        EXPECT_NE(group, GenreGroup::Blues);
        EXPECT_NE(group, GenreGroup::Funk);
        EXPECT_NE(group, GenreGroup::Country);
        EXPECT_NE(group, GenreGroup::OtherStyles);
        EXPECT_NE(builtin_style_family(style), StyleFamily::None);
        EXPECT_FALSE(builtin_style_description(style, "zh").empty());
    }
    // Collects the styles whose Chinese name is the same text as the English one, such as Ska. The
    // vector is compared in iteration order, so the check fixes both which styles these are and
    // the order all_builtin_styles() yields them in.
    std::vector<int> english_only;
    for (BuiltinStyle style : all_builtin_styles()) {
        if (builtin_style_display_name(style, "zh") == builtin_style_display_name(style, "en")) {
            english_only.push_back(static_cast<int>(style));
        }
    }
    EXPECT_EQ(english_only,
              (std::vector<int>{20, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 41, 43, 44, 45, 46, 47, 48}));
    EXPECT_EQ(ids.size(), builtin_style_count);
    EXPECT_EQ(names.size(), builtin_style_count);
    EXPECT_EQ(builtin_style_document_names().size(), builtin_style_count);
    EXPECT_EQ(builtin_style_document_names().front(), "modern_pop");
    EXPECT_EQ(builtin_style_document_names().back(), "world");
}

// The lookup takes the document name, not the registry id, despite the function's name:
// "blues_rock" is found, while "blues-rock" and "rock" give nullopt. Case and surrounding spaces
// count, and the empty string matches nothing.
TEST(BuiltinStyleCatalogue, DocumentNamesMatchExactBytes) {
    struct Case {
        std::string_view name;
        std::optional<BuiltinStyle> style;
    };
    const Case cases[] = {
        {"blues_rock", BuiltinStyle::BluesRock},
        {"world", BuiltinStyle::World},
        {"ska", BuiltinStyle::Ska},
        {"classic_rock", BuiltinStyle::ClassicRock},
        {"blues-rock", std::nullopt},
        {"Blues_Rock", std::nullopt},
        {"rock", std::nullopt},
        {" ska", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(builtin_style_from_id(c.name), c.style) << c.name;
}

// Chinese is chosen when the locale is "zh" in either case, alone or followed by a hyphen. "ZH-tw"
// qualifies, while "zho" and "zh_CN" get English because the third byte is not a hyphen. Unknown
// and empty locales also get English.
TEST(BuiltinStyleCatalogue, ChoosesChineseOnlyForZhLocales) {
    struct Case {
        std::string_view locale;
        bool chinese;
    };
    const Case cases[] = {
        {"zh", true},   {"zh-CN", true}, {"ZH-tw", true}, {"zh-Hant", true}, {"Zh", true},   {"zh_CN", false},
        {"zho", false}, {"", false},     {"en", false},   {"ja", false},     {"-zh", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(builtin_style_display_name(BuiltinStyle::ClassicRock, c.locale),
                  c.chinese ? "经典摇滚" : "Classic Rock")
            << c.locale;
        EXPECT_EQ(builtin_style_description(BuiltinStyle::ModernPop, c.locale),
                  c.chinese ? "切分根音贝斯、八分踩镲与扎实反拍。"
                            : "Syncopated root bass, eighth-note hats and firm backbeats.")
            << c.locale;
        EXPECT_EQ(genre_group_display_name(7, c.locale), c.chinese ? "蓝调/灵魂" : "Blues & Soul");
    }
    // Group names are looked up by raw code. 13 still has a name of its own, and the codes tried
    // beyond it, 14 and 255, fall back to Rock in the requested language instead of failing.
    EXPECT_EQ(genre_group_display_name(13, "en"), "Other styles");
    EXPECT_EQ(genre_group_display_name(14, "en"), "Rock");
    EXPECT_EQ(genre_group_display_name(255, "zh"), "摇滚");
}

// Text that is not an exact family name gives None, with no trimming and no case folding.
// "disco-pop" is the id of a compatibility style but not a family, so it gives None as well.
TEST(BuiltinStyleCatalogue, FamilyFromTextIsByteExact) {
    struct Case {
        std::string_view text;
        StyleFamily family;
    };
    const Case cases[] = {
        {"rock", StyleFamily::Rock},  {"alternative", StyleFamily::Alternative},
        {"jazz", StyleFamily::Jazz},  {"country", StyleFamily::Country},
        {"Jazz", StyleFamily::None},  {"Blues", StyleFamily::None},
        {"rock ", StyleFamily::None}, {"disco-pop", StyleFamily::None},
    };
    for (const Case& c : cases) EXPECT_EQ(genre_family_from_text(c.text), c.family) << c.text;
}

// Codes 3 and 4 become BluesAndSoul and 6 becomes FolkAndCountry whatever the id says. Code 14 has
// no group, so the id decides: "country" gives FolkAndCountry, "funk" gives BluesAndSoul, and
// "disco-pop", which names no family, ends in OtherStyles.
TEST(BuiltinStyleCatalogue, ManifestGenreGroupFoldsOlderCodes) {
    struct Case {
        std::uint8_t code;
        std::string_view id;
        GenreGroup group;
    };
    const Case cases[] = {
        {3, "slow-blues", GenreGroup::BluesAndSoul}, {4, "x", GenreGroup::BluesAndSoul},
        {6, "x", GenreGroup::FolkAndCountry},        {14, "country", GenreGroup::FolkAndCountry},
        {14, "funk", GenreGroup::BluesAndSoul},      {14, "disco-pop", GenreGroup::OtherStyles},
        {2, "jazz-ballad", GenreGroup::Jazz},        {12, "x", GenreGroup::CinematicAndTraditional},
    };
    for (const Case& c : cases) {
        StyleManifest manifest;
        manifest.id = StyleId{std::string(c.id)};
        manifest.genreGroup = c.code;
        EXPECT_EQ(manifest_genre_group(manifest), c.group) << int(c.code) << " " << c.id;
    }
    EXPECT_EQ(manifest_genre_group(builtin_style_manifest(BuiltinStyle::ModernPop)), GenreGroup::Pop);
}

// Walks one catalogue manifest from top to bottom, so that a value taken from the wrong column of
// the family row is noticed. The float checks are exact, not approximate.
TEST(BuiltinStyleManifest, PopStartsFromThePopFamilyRow) {
    const StyleManifest pop = builtin_style_manifest(BuiltinStyle::ModernPop);
    EXPECT_EQ(pop.id.text, "pop");
    EXPECT_EQ(pop.tempo, (StyleTempo{65.0f, 112.0f, 175.0f}));
    EXPECT_EQ(pop.metadata.tags, (std::vector<std::string>{"pop", "bass", "drums"}));
    EXPECT_EQ(pop.metadata.displayName, "Modern Pop");
    EXPECT_EQ(pop.metadata.genre, "Pop");
    EXPECT_EQ(pop.metadata.defaultLocale, "en");
    // Fourteen meters in a fixed order, because vectors compare element by element. The
    // compatibility manifests tested below carry seven.
    const std::vector<sequencer::TimeSignature> meters = {{3, 4}, {4, 4}, {6, 8}, {5, 4}, {7, 8},  {9, 8},  {11, 8},
                                                          {2, 4}, {3, 8}, {7, 4}, {8, 4}, {10, 4}, {11, 4}, {12, 8}};
    EXPECT_EQ(pop.supportedTimeSignatures, meters);
    // These values belong together: validate_style_manifest refuses a catalogRecipe below revision
    // 4 or next to a phraseRecipe. Lowering the revision here would make the validation at the end
    // of this test fail.
    EXPECT_EQ(pop.recipeRevision, 4u);
    EXPECT_EQ(pop.schema, 2u);
    EXPECT_EQ(pop.genreGroup, 1);
    EXPECT_EQ(pop.engine.catalogRecipe, BuiltinStyle::ModernPop);
    EXPECT_FALSE(pop.engine.phraseRecipe.has_value());
    EXPECT_EQ(pop.engine.grooveFeel, (rhythm::GrooveFeel{rhythm::GrooveKind::Straight, 2.0f}));
    EXPECT_EQ(pop.engine.swing, 0.0f);
    EXPECT_EQ(pop.engine.bassIntensity, 0.9f);
    EXPECT_EQ(pop.engine.styleCodeA, 5);
    EXPECT_EQ(pop.engine.velocityVariation, (std::array<std::uint8_t, 2>{4, 5}));
    EXPECT_EQ(pop.timbre.drumVoice, 4);
    EXPECT_EQ(pop.timbre.bassTechnique, BassTechnique::Synth);
    // A different number of localizations ends the test here, before at() looks up the entry.
    ASSERT_EQ(pop.metadata.localizations.size(), 1u);
    const StyleLocalization& zh = pop.metadata.localizations.at("zh-CN");
    EXPECT_EQ(zh.displayName, "现代流行");
    EXPECT_EQ(zh.description, "切分根音贝斯、八分踩镲与扎实反拍。");
    EXPECT_EQ(zh.genre, "流行");
    // An unset optional means that the localization does not override the field. This is different
    // from an empty list, which would be an override.
    EXPECT_FALSE(zh.tags.has_value());
    EXPECT_TRUE(validate_style_manifest(pop).has_value());
}

// The groove kind is chosen per style, while the ratio stays 2.0 for each of the listed kinds,
// including Straight. The separate swing amount stays 0, so the feel is carried by grooveFeel
// alone.
TEST(BuiltinStyleManifest, GrooveFeelFollowsTheStyle) {
    struct Case {
        BuiltinStyle style;
        rhythm::GrooveKind kind;
    };
    const Case cases[] = {
        {BuiltinStyle::TraditionalBlues, rhythm::GrooveKind::Triplet},
        {BuiltinStyle::BluesRock, rhythm::GrooveKind::Triplet},
        {BuiltinStyle::Swing, rhythm::GrooveKind::Swing},
        {BuiltinStyle::Bebop, rhythm::GrooveKind::Swing},
        {BuiltinStyle::CoolJazz, rhythm::GrooveKind::Swing},
        {BuiltinStyle::LatinJazz, rhythm::GrooveKind::Straight},
        {BuiltinStyle::Soul, rhythm::GrooveKind::Straight},
    };
    for (const Case& c : cases) {
        const StyleManifest manifest = builtin_style_manifest(c.style);
        EXPECT_EQ(manifest.engine.grooveFeel, (rhythm::GrooveFeel{c.kind, 2.0f})) << manifest.id.text;
        EXPECT_EQ(manifest.engine.swing, 0.0f) << manifest.id.text;
    }
}

// Checks both what a compatibility style changes and what it leaves as the family has it. The
// blocks below pick manifests by position, so the loop first pins the id at each index; a
// reordered table then fails there with a clear message.
TEST(CompatibilityManifests, ApplyTheirChangesToTheFamilyRow) {
    const auto manifests = compatibility_style_manifests();
    // Must be an assertion that stops the test: the ids array has seven entries and later lines
    // index up to manifests[6].
    ASSERT_EQ(manifests.size(), 7u);
    const std::string_view ids[] = {"britpop",    "pop-ballad",    "disco-pop",  "slow-blues",
                                    "blues-rock", "jazz-two-feel", "jazz-ballad"};
    for (std::size_t i = 0; i < manifests.size(); ++i) {
        EXPECT_EQ(manifests[i].id.text, ids[i]);
        EXPECT_EQ(manifests[i].recipeRevision, 3u);
        EXPECT_EQ(manifests[i].supportedTimeSignatures.size(), 7u);
        // Without a catalogRecipe, revision 3 is acceptable to the validator; these styles can
        // carry a phraseRecipe instead, such as 9 for slow-blues.
        EXPECT_FALSE(manifests[i].engine.catalogRecipe.has_value());
    }

    const StyleManifest& slow_blues = manifests[3];
    EXPECT_EQ(slow_blues.engine.grooveFeel->kind, rhythm::GrooveKind::Triplet);
    EXPECT_EQ(slow_blues.engine.swing, 0.12f);
    EXPECT_EQ(slow_blues.engine.subdivisions, (std::array<std::uint8_t, 2>{1, 2}));
    EXPECT_EQ(slow_blues.engine.phraseRecipe, 9);
    // The manifest keeps the older code 3 as stored. Folding it into BluesAndSoul happens only
    // when manifest_genre_group reads it.
    EXPECT_EQ(slow_blues.genreGroup, 3);
    EXPECT_EQ(slow_blues.metadata.genre, "Blues");
    EXPECT_EQ(slow_blues.metadata.tags, (std::vector<std::string>{"shuffle", "walking", "swing"}));
    const StyleLocalization& zh = slow_blues.metadata.localizations.at("zh-CN");
    EXPECT_EQ(zh.displayName, "慢板布鲁斯");
    EXPECT_EQ(zh.genre, "布鲁斯");
    // Compares an optional with a plain vector, so an unset tags field counts as unequal and fails
    // here without being dereferenced.
    EXPECT_EQ(zh.tags, (std::vector<std::string>{"摇摆", "行走贝斯", "律动"}));

    const StyleManifest& jazz_ballad = manifests[6];
    EXPECT_EQ(jazz_ballad.engine.grooveFeel, (rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 2.0f}));
    EXPECT_EQ(jazz_ballad.engine.subdivisions, (std::array<std::uint8_t, 2>{1, 1}));

    const StyleManifest& britpop = manifests[0];
    EXPECT_EQ(britpop.engine.grooveFeel->kind, rhythm::GrooveKind::Straight);
    EXPECT_EQ(britpop.engine.subdivisions, (std::array<std::uint8_t, 2>{2, 2}));
    EXPECT_EQ(britpop.engine.phraseRecipe, 3);
    EXPECT_EQ(britpop.metadata.description, "Quarter-note bass drive; hats open into a ride-led answer.");

    // Shows a style mixed from two families: timbre comes from the Blues row, while the tempo and
    // style code come from Rock. The feel is changed to Triplet and swing is 0, where slow-blues
    // combines Triplet with 0.12.
    const StyleManifest& blues_rock = manifests[4];
    EXPECT_EQ(blues_rock.engine.grooveFeel->kind, rhythm::GrooveKind::Triplet);
    EXPECT_EQ(blues_rock.engine.swing, 0.0f);
    // Compared with the Blues base manifest instead of literals, so this pins the link between the
    // two and keeps holding when the Blues timbre itself is retuned.
    EXPECT_EQ(blues_rock.timbre, family_base_manifest(StyleFamily::Blues).timbre);
    EXPECT_EQ(blues_rock.engine.styleCodeA, 1);  // the rock row's engine stays
    EXPECT_EQ(blues_rock.tempo, (StyleTempo{70.0f, 128.0f, 200.0f}));
}

// None has no defaults of its own, and the complete manifests are compared, so the fallback must
// match Rock in every compared field. Metal shows that a family may leave the groove feel unset,
// which the validator accepts.
TEST(FamilyBaseManifest, FamilyWithoutARowTakesRock) {
    EXPECT_EQ(family_base_manifest(StyleFamily::None), family_base_manifest(StyleFamily::Rock));
    const StyleManifest jazz = family_base_manifest(StyleFamily::Jazz);
    EXPECT_EQ(jazz.engine.grooveFeel, (rhythm::GrooveFeel{rhythm::GrooveKind::Swing, 2.0f}));
    EXPECT_EQ(jazz.timbre.bassTechnique, BassTechnique::Acoustic);
    EXPECT_FALSE(family_base_manifest(StyleFamily::Metal).engine.grooveFeel.has_value());
    EXPECT_EQ(jazz.recipeRevision, 3u);
}

}  // namespace
}  // namespace tarvel::arranger
