/*
 * Decides from a style manifest whether the planner strums the style, which guitar texture it has
 * and whether a guitar is offered for it. All three answers look up one constant table by
 * catalogue recipe. Without a catalogue row, texture and support fall back to the phrase recipe,
 * while admission refuses. Support is built on the texture answer and passes its error on. Nothing
 * is stored between calls, so they can come in any order.
 */
#include "arranger-core/strum/catalog/roles/style_picking.hpp"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

namespace tarvel::arranger {

namespace {

constexpr std::uint32_t captured_catalog_revision = 4;
// Stands for a missing phrase recipe, so a manifest that stores 17 is treated like one that stores
// nothing.
constexpr std::uint8_t no_phrase_recipe = 17;

constexpr std::string_view revision_refusal = "this planner authors captured catalog revision4 only";
constexpr std::string_view no_recipe_refusal = "no explicit catalog guitar recipe mapping";
constexpr std::string_view no_role_refusal = "no declared catalog or phrase guitar role";

constexpr std::string_view electronic = "electronic-family guitar texture not yet authored; no silent generic fallback";
constexpr std::string_view rock_metal =
    "fast/muted rock-metal guitar gestures are not admitted by this ordinary clean-strum slice";
constexpr std::string_view bebop = "fast bebop chordal policy not yet authored";
constexpr std::string_view trap = "trap guitar pattern not yet authored";
constexpr std::string_view bluegrass = "bluegrass cross-picking is not a strummed-guitar substitution";
constexpr std::string_view fast_latin = "fast Latin guitar hand pattern not yet authored";
constexpr std::string_view declared_role = "this family requires a declared guitar role/technique beyond this slice";

// How the planning entry takes a catalogue style: strummed with a family, or refused with a reason.
struct Admission {
    // Family 0 is a real family, so on a refused row this 0 means nothing; test the refusal first.
    PlannerFamily family = 0;
    std::string_view refusal;  // empty = admitted
};

constexpr Admission strummed_as(PlannerFamily family) { return {family, {}}; }
constexpr Admission refused(std::string_view reason) { return {0, reason}; }

// The texture is filled in on refused rows too, because guitar_texture_for_style reports it
// without looking at the admission.
struct CatalogGuitarRow {
    BuiltinStyle style;
    GuitarTexture texture;
    Admission admission;
};

using enum BuiltinStyle;

// Rows are found by position, so a new style goes at its enum index. On admitted rows the family
// equals the texture, 0 to 8; refused rows use textures from 9 up.
constexpr CatalogGuitarRow catalog_guitar_rows[] = {
    {ModernPop, 0, strummed_as(0)},
    {PopRock, 0, strummed_as(0)},
    {SynthPop, 9, refused(electronic)},
    {IndiePop, 0, strummed_as(0)},
    {Ballad, 0, strummed_as(0)},
    {ClassicRock, 1, strummed_as(1)},
    {Alternative, 1, strummed_as(1)},
    {IndieRock, 1, strummed_as(1)},
    {HardRock, 14, refused(rock_metal)},
    {Punk, 15, refused(rock_metal)},
    {GarageRock, 1, strummed_as(1)},
    {HeavyMetal, 16, refused(rock_metal)},
    {ThrashMetal, 16, refused(rock_metal)},
    {GrooveMetal, 17, refused(rock_metal)},
    {AlternativeMetal, 17, refused(rock_metal)},
    {ProgressiveMetal, 18, refused(rock_metal)},
    {TraditionalBlues, 2, strummed_as(2)},
    {BluesRock, 1, strummed_as(1)},
    {Soul, 8, strummed_as(8)},
    {Funk, 3, strummed_as(3)},
    {Motown, 8, strummed_as(8)},
    {Swing, 4, strummed_as(4)},
    {Bebop, 19, refused(bebop)},
    {CoolJazz, 4, strummed_as(4)},
    {JazzFusion, 4, strummed_as(4)},
    {SmoothJazz, 4, strummed_as(4)},
    {LatinJazz, 4, strummed_as(4)},
    {BoomBap, 8, strummed_as(8)},
    {Trap, 20, refused(trap)},
    {ModernHipHop, 8, strummed_as(8)},
    {ContemporaryRnB, 8, strummed_as(8)},
    {NeoSoul, 8, strummed_as(8)},
    {House, 10, refused(electronic)},
    {Techno, 11, refused(electronic)},
    {Trance, 9, refused(electronic)},
    {DrumAndBass, 12, refused(electronic)},
    {Downtempo, 13, refused(electronic)},
    {Synthwave, 9, refused(electronic)},
    {Folk, 5, strummed_as(5)},
    {Country, 5, strummed_as(5)},
    {Bluegrass, 21, refused(bluegrass)},
    {Americana, 5, strummed_as(5)},
    {FolkRock, 1, strummed_as(1)},
    {Reggae, 6, strummed_as(6)},
    {Ska, 6, strummed_as(6)},
    {BossaNova, 7, strummed_as(7)},
    {Samba, 22, refused(fast_latin)},
    {Salsa, 23, refused(fast_latin)},
    {LatinPop, 0, strummed_as(0)},
    {Classical, 24, refused(declared_role)},
    {Orchestral, 25, refused(declared_role)},
    {Cinematic, 8, strummed_as(8)},
    {Ambient, 8, strummed_as(8)},
    {World, 26, refused(declared_role)},
};

// Compares the size first, then each row's style with its index, so a missing, extra, repeated or
// swapped row is caught. With HardRock and Punk exchanged, for instance, the loop stops at the
// first of them.
constexpr bool rows_follow_the_catalogue() {
    if (std::size(catalog_guitar_rows) != builtin_style_count) return false;
    for (std::size_t i = 0; i < std::size(catalog_guitar_rows); ++i) {
        if (static_cast<std::size_t>(catalog_guitar_rows[i].style) != i) return false;
    }
    return true;
}
// catalog_row indexes the table without comparing styles, so this check at build time is what
// keeps it from returning another style's row.
static_assert(rows_follow_the_catalogue(), "one row per built-in style, in index order");

// Texture by phrase recipe code 0..=16 for styles without a catalogue recipe.
constexpr std::array<GuitarTexture, 17> phrase_recipe_textures = {
    1, 1, 15, 1, 1, 0, 0, 0, 2, 2, 1, 4, 4, 4, 3, 16, 5,
};
// For codes past the table other than 17; code 20, for example, gives texture 1.
constexpr GuitarTexture other_phrase_texture = 1;

// Catalogue styles whose guitar the player offers whatever their texture.
constexpr BuiltinStyle offered_catalog_styles[] = {
    IndiePop, Ballad, ContemporaryRnB, NeoSoul, Folk, LatinPop, Orchestral, Cinematic, Ambient,
};
constexpr GuitarTexture offered_textures[] = {7, 9, 13, 20, 21, 24};
// Needs its own rule because phrase recipe 6 maps to texture 0, which is not among the offered
// textures.
constexpr std::uint8_t offered_phrase_recipe = 6;

template <typename T, std::size_t N>
bool contains(const T (&list)[N], const T& value) {
    return std::ranges::find(list, value) != std::end(list);
}

// The catalogue row of a manifest; none without a recipe (an index past the catalogue is none too,
// so no table is read out of bounds).
const CatalogGuitarRow* catalog_row(const StyleManifest& manifest) {
    if (!manifest.engine.catalogRecipe) return nullptr;
    const auto index = static_cast<std::size_t>(*manifest.engine.catalogRecipe);
    if (index >= builtin_style_count) return nullptr;
    return &catalog_guitar_rows[index];
}

std::uint8_t phrase_recipe_code(const StyleManifest& manifest) {
    return manifest.engine.phraseRecipe.value_or(no_phrase_recipe);
}

GenreGroup reported_genre_group(const StyleManifest& manifest) {
    // 14 asks the menu to derive the group from the id; the planner reports it as "other styles".
    if (manifest.genreGroup == genre_group_from_id) return GenreGroup::OtherStyles;
    return static_cast<GenreGroup>(manifest.genreGroup);
}

GuitarError refusal(const StyleManifest& manifest, std::string_view reason) {
    return style_admission_error(manifest.id.text, reason);
}

}  // namespace

// The checks run from revision to recipe to row, and the first failure gives the reason, so a
// manifest with the wrong revision is refused for that even if it has no recipe either.
std::expected<PlannerStyle, GuitarError> admit_planner_style(const StyleManifest& manifest) {
    if (manifest.recipeRevision != captured_catalog_revision) {
        return std::unexpected(refusal(manifest, revision_refusal));
    }
    const CatalogGuitarRow* row = catalog_row(manifest);
    if (row == nullptr) return std::unexpected(refusal(manifest, no_recipe_refusal));
    if (!row->admission.refusal.empty()) {
        return std::unexpected(refusal(manifest, row->admission.refusal));
    }
    // The group comes from the built-in style, not from the manifest's own genreGroup as in
    // guitar_texture_for_style.
    return PlannerStyle{builtin_style_genre_group(row->style), row->admission.family};
}

// Looks at neither the revision nor the row's refusal: House is refused by admit_planner_style yet
// gets texture 10 here.
std::expected<StyleTexture, GuitarError> guitar_texture_for_style(const StyleManifest& manifest) {
    const GenreGroup group = reported_genre_group(manifest);
    if (const CatalogGuitarRow* row = catalog_row(manifest)) {
        return StyleTexture{group, row->texture};
    }
    const std::uint8_t phrase = phrase_recipe_code(manifest);
    // Has to come before the size test: 17 is past the 17-entry table and would otherwise end as
    // other_phrase_texture.
    if (phrase == no_phrase_recipe) return std::unexpected(refusal(manifest, no_role_refusal));
    if (phrase < phrase_recipe_textures.size()) {
        return StyleTexture{group, phrase_recipe_textures[phrase]};
    }
    return StyleTexture{group, other_phrase_texture};
}

std::expected<bool, GuitarError> guitar_support_for_style(const StyleManifest& manifest) {
    // Goes by style first, because texture cannot tell these apart: Folk and Country share texture
    // 5, and only Folk is listed.
    if (const CatalogGuitarRow* row = catalog_row(manifest);
        row != nullptr && contains(offered_catalog_styles, row->style)) {
        return true;
    }
    const auto texture = guitar_texture_for_style(manifest);
    if (!texture) return std::unexpected(texture.error());
    // The phrase recipe is read even when a catalogue row gave the texture, so a ModernPop
    // manifest with phrase recipe 6 is offered although its texture 0 is not listed.
    return contains(offered_textures, texture->texture) || phrase_recipe_code(manifest) == offered_phrase_recipe;
}

}  // namespace tarvel::arranger
