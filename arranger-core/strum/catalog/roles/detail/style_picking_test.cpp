/*
 * Pins down the three answers given for a style manifest: admission to the planner, guitar texture
 * and guitar support. Built-in manifests exercise the catalogue rows; compatibility manifests,
 * copied and then edited, exercise the phrase recipe and the error cases. Refusals are compared
 * with literal texts, so a changed wording fails here.
 */
#include "arranger-core/strum/catalog/roles/style_picking.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

namespace tarvel::arranger {
namespace {

using enum BuiltinStyle;

// Returns a const reference; tests that need a changed manifest copy it first, so their edits stay
// local.
const StyleManifest& compatibility(std::string_view id) {
    const auto manifests = compatibility_style_manifests();
    const auto found =
        std::ranges::find_if(manifests, [id](const StyleManifest& manifest) { return manifest.id.text == id; });
    if (found == manifests.end()) ADD_FAILURE() << "no compatibility style " << id;
    return *found;
}

// Builds the whole expected error from id and reason, so tests can compare errors without
// formatting them.
GuitarError style_error(std::string_view id, std::string_view message) {
    return GuitarError{GuitarError::Style{std::string(id), message}};
}

// For a refused case the family is a filler and the group is not compared either, since a refusal
// carries neither.
struct AdmissionCase {
    BuiltinStyle style;
    std::string_view refusal;  // empty = admitted
    PlannerFamily family;
    GenreGroup group;
};

TEST(PlannerStyleAdmission, AdmitsAuthoredFamiliesAndNamesEveryRefusal) {
    constexpr std::string_view electronic =
        "electronic-family guitar texture not yet authored; no silent generic fallback";
    constexpr std::string_view rock_metal =
        "fast/muted rock-metal guitar gestures are not admitted by this ordinary clean-strum slice";
    // Family and group are independent: FolkRock plays family 1 like BluesRock but belongs to
    // FolkAndCountry, and LatinPop plays family 0 but belongs to LatinAndReggae.
    const AdmissionCase cases[] = {
        {ModernPop, "", 0, GenreGroup::Pop},
        {LatinPop, "", 0, GenreGroup::LatinAndReggae},
        {FolkRock, "", 1, GenreGroup::FolkAndCountry},
        {BluesRock, "", 1, GenreGroup::BluesAndSoul},
        {TraditionalBlues, "", 2, GenreGroup::BluesAndSoul},
        {Funk, "", 3, GenreGroup::BluesAndSoul},
        {LatinJazz, "", 4, GenreGroup::Jazz},
        {Americana, "", 5, GenreGroup::FolkAndCountry},
        {Ska, "", 6, GenreGroup::LatinAndReggae},
        {BossaNova, "", 7, GenreGroup::LatinAndReggae},
        {Soul, "", 8, GenreGroup::BluesAndSoul},
        {Ambient, "", 8, GenreGroup::CinematicAndTraditional},
        {SynthPop, electronic, 0, GenreGroup::Pop},
        {House, electronic, 0, GenreGroup::Electronic},
        {Trance, electronic, 0, GenreGroup::Electronic},
        {Synthwave, electronic, 0, GenreGroup::Electronic},
        {HardRock, rock_metal, 0, GenreGroup::Rock},
        {Punk, rock_metal, 0, GenreGroup::Rock},
        {ProgressiveMetal, rock_metal, 0, GenreGroup::Metal},
        {Bebop, "fast bebop chordal policy not yet authored", 0, GenreGroup::Jazz},
        {Trap, "trap guitar pattern not yet authored", 0, GenreGroup::HipHopAndRnB},
        {Bluegrass, "bluegrass cross-picking is not a strummed-guitar substitution", 0, GenreGroup::FolkAndCountry},
        {Samba, "fast Latin guitar hand pattern not yet authored", 0, GenreGroup::LatinAndReggae},
        {Salsa, "fast Latin guitar hand pattern not yet authored", 0, GenreGroup::LatinAndReggae},
        {World, "this family requires a declared guitar role/technique beyond this slice", 0,
         GenreGroup::CinematicAndTraditional},
    };
    for (const AdmissionCase& c : cases) {
        const StyleManifest manifest = builtin_style_manifest(c.style);
        SCOPED_TRACE(manifest.id.text);
        const auto admitted = admit_planner_style(manifest);
        if (c.refusal.empty()) {
            // Asserted, not expected, because the next check dereferences the result; the error
            // text is printed to show which refusal got in the way.
            ASSERT_TRUE(admitted.has_value()) << format_guitar_error(admitted.error());
            EXPECT_EQ(*admitted, (PlannerStyle{c.group, c.family}));
            continue;
        }
        ASSERT_FALSE(admitted.has_value());
        EXPECT_EQ(admitted.error(), style_error(manifest.id.text, c.refusal));
    }
}

TEST(PlannerStyleAdmission, NeedsRevisionFourThenACatalogueRecipe) {
    StyleManifest pop = builtin_style_manifest(ModernPop);
    // Only the revision is changed, so the refusal cannot come from the recipe, which is admitted
    // at revision 4.
    pop.recipeRevision = 3;
    const auto old_revision = admit_planner_style(pop);
    ASSERT_FALSE(old_revision.has_value());
    EXPECT_EQ(format_guitar_error(old_revision.error()),
              "guitar style pop: this planner authors captured catalog revision4 only");
    // A newer revision is refused as well: the check is for exactly 4, not for at least 4.
    pop.recipeRevision = 5;
    EXPECT_FALSE(admit_planner_style(pop).has_value());

    // Compatibility styles keep revision 3, so the revision refusal comes first.
    const auto compat = admit_planner_style(compatibility("britpop"));
    ASSERT_FALSE(compat.has_value());
    EXPECT_EQ(compat.error(), style_error("britpop", "this planner authors captured catalog revision4 only"));

    StyleManifest no_recipe = compatibility("britpop");
    // Lifts the manifest past the revision check so that the missing catalogue recipe is the next
    // thing to fail.
    no_recipe.recipeRevision = 4;
    const auto unmapped = admit_planner_style(no_recipe);
    ASSERT_FALSE(unmapped.has_value());
    EXPECT_EQ(format_guitar_error(unmapped.error()), "guitar style britpop: no explicit catalog guitar recipe mapping");

    // A stored recipe code past the catalogue is no recipe, never a row read out of bounds.
    no_recipe.engine.catalogRecipe = static_cast<BuiltinStyle>(54);
    // The catalogue has 54 rows with indices 0 to 53, so 54 is the first index outside it.
    // Comparing whole results shows that it gives the same error as having no recipe.
    EXPECT_EQ(admit_planner_style(no_recipe), unmapped);
}

struct CatalogueTextureCase {
    BuiltinStyle style;
    GuitarTexture texture;
};

// Styles the planner refuses, such as House and Trap, are among the cases because texture does not
// depend on admission.
TEST(GuitarTexture, CatalogueRecipeDecidesAndCarriesTheManifestGroup) {
    // clang-format off
    const CatalogueTextureCase cases[] = {
        {ModernPop, 0}, {Ballad, 0}, {GarageRock, 1}, {TraditionalBlues, 2}, {Funk, 3},
        {SmoothJazz, 4}, {Country, 5}, {Reggae, 6}, {BossaNova, 7}, {Motown, 8},
        {Cinematic, 8}, {SynthPop, 9}, {Trance, 9}, {House, 10}, {Techno, 11},
        {DrumAndBass, 12}, {Downtempo, 13}, {HardRock, 14}, {Punk, 15}, {ThrashMetal, 16},
        {AlternativeMetal, 17}, {ProgressiveMetal, 18}, {Bebop, 19}, {Trap, 20},
        {Bluegrass, 21}, {Samba, 22}, {Salsa, 23}, {Classical, 24}, {Orchestral, 25},
        {World, 26},
    };
    // clang-format on
    for (const CatalogueTextureCase& c : cases) {
        const StyleManifest manifest = builtin_style_manifest(c.style);
        SCOPED_TRACE(manifest.id.text);
        const auto texture = guitar_texture_for_style(manifest);
        ASSERT_TRUE(texture.has_value());
        EXPECT_EQ(*texture, (StyleTexture{builtin_style_genre_group(c.style), c.texture}));
    }
    // The catalogue recipe wins over a phrase recipe.
    StyleManifest both = builtin_style_manifest(BossaNova);
    // Phrase recipe 2 alone would give texture 15, so 7 can only come from the BossaNova row.
    both.engine.phraseRecipe = 2;
    EXPECT_EQ(guitar_texture_for_style(both)->texture, 7);
}

TEST(GuitarTexture, PhraseRecipeDecidesWithoutACatalogueRecipe) {
    // Texture by phrase recipe code 0..=16; 20 stands for any code past the table.
    constexpr std::pair<std::uint8_t, GuitarTexture> cases[] = {
        {0, 1}, {1, 1},  {2, 15}, {3, 1},  {4, 1},  {5, 0},  {6, 0},   {7, 0},  {8, 2},
        {9, 2}, {10, 1}, {11, 4}, {12, 4}, {13, 4}, {14, 3}, {15, 16}, {16, 5}, {20, 1},
    };
    // One copy serves the whole test: each step overwrites its phrase recipe, and the style has no
    // catalogue recipe that would hide it.
    StyleManifest manifest = compatibility("slow-blues");
    for (const auto& [phrase, texture] : cases) {
        SCOPED_TRACE(static_cast<int>(phrase));
        manifest.engine.phraseRecipe = phrase;
        const auto result = guitar_texture_for_style(manifest);
        ASSERT_TRUE(result.has_value());
        EXPECT_EQ(result->texture, texture);
        EXPECT_EQ(result->genre_group, GenreGroup::Blues);  // the older code 3 is kept
    }

    // The manifest still carries phrase recipe 20 from the last loop step, so the texture call
    // succeeds and its group can be read.
    manifest.genreGroup = genre_group_from_id;
    EXPECT_EQ(guitar_texture_for_style(manifest)->genre_group, GenreGroup::OtherStyles);

    // An empty recipe and a stored 17 must both be refused; treated as an ordinary code past the
    // table, 17 would give texture 1.
    for (const std::optional<std::uint8_t> none : {std::optional<std::uint8_t>{}, std::optional<std::uint8_t>{17}}) {
        manifest.engine.phraseRecipe = none;
        const auto refused = guitar_texture_for_style(manifest);
        ASSERT_FALSE(refused.has_value());
        EXPECT_EQ(format_guitar_error(refused.error()),
                  "guitar style slow-blues: no declared catalog or phrase guitar role");
    }
}

TEST(GuitarSupport, OffersTheFixedStylesTexturesAndPhraseRecipe) {
    // Nine styles by name, then bossa-nova (texture 7), synth-pop, trance and synthwave (9),
    // downtempo (13), trap (20), bluegrass (21) and classical (24) by texture.
    constexpr BuiltinStyle offered[] = {
        IndiePop,  Ballad,   ContemporaryRnB, NeoSoul,   Folk,      LatinPop, Orchestral, Cinematic, Ambient,
        BossaNova, SynthPop, Trance,          Synthwave, Downtempo, Trap,     Bluegrass,  Classical,
    };
    // Runs over every built-in style so that one offered by mistake fails just as one left out
    // does.
    for (const BuiltinStyle style : all_builtin_styles()) {
        const StyleManifest manifest = builtin_style_manifest(style);
        SCOPED_TRACE(manifest.id.text);
        const auto support = guitar_support_for_style(manifest);
        // Holds for styles the planner refuses too: support answers true or false for them, not an
        // error.
        ASSERT_TRUE(support.has_value());
        EXPECT_EQ(*support, std::ranges::find(offered, style) != std::end(offered));
    }

    // Of the compatibility styles only phrase recipe 6 (pop-ballad) offers a guitar.
    for (const StyleManifest& manifest : compatibility_style_manifests()) {
        SCOPED_TRACE(manifest.id.text);
        const auto support = guitar_support_for_style(manifest);
        ASSERT_TRUE(support.has_value());
        // Phrase recipes 5 and 7 also give texture 0, so recipe 6 has to be recognised by its code
        // and not by its texture.
        EXPECT_EQ(*support, manifest.engine.phraseRecipe == 6);
    }

    StyleManifest no_role = compatibility("britpop");
    // With neither recipe left the texture lookup fails, and guitar_support_for_style must hand
    // that error on rather than answer false.
    no_role.engine.phraseRecipe.reset();
    const auto refused = guitar_support_for_style(no_role);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), style_error("britpop", "no declared catalog or phrase guitar role"));
}

}  // namespace
}  // namespace tarvel::arranger
