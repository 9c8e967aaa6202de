#pragma once
// The catalogue of the 54 built-in styles and the seven compatibility styles: names (registry id and
// document name), families, menu groups, English and Chinese texts, and the manifests built from the
// family defaults. Everything here is static data; the registry registers the manifests.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "arranger-core/style/assembly/style_manifest.hpp"

namespace tarvel::arranger {

// Index into the catalogue, named by document name. `catalogRecipe` stores it (54 meant none).
enum class BuiltinStyle : std::uint8_t {
    ModernPop,
    PopRock,
    SynthPop,
    IndiePop,
    Ballad,
    ClassicRock,
    Alternative,
    IndieRock,
    HardRock,
    Punk,
    GarageRock,
    HeavyMetal,
    ThrashMetal,
    GrooveMetal,
    AlternativeMetal,
    ProgressiveMetal,
    TraditionalBlues,
    BluesRock,
    Soul,
    Funk,
    Motown,
    Swing,
    Bebop,
    CoolJazz,
    JazzFusion,
    SmoothJazz,
    LatinJazz,
    BoomBap,
    Trap,
    ModernHipHop,
    ContemporaryRnB,
    NeoSoul,
    House,
    Techno,
    Trance,
    DrumAndBass,
    Downtempo,
    Synthwave,
    Folk,
    Country,
    Bluegrass,
    Americana,
    FolkRock,
    Reggae,
    Ska,
    BossaNova,
    Samba,
    Salsa,
    LatinPop,
    Classical,
    Orchestral,
    Cinematic,
    Ambient,
    World,
};
inline constexpr std::size_t builtin_style_count = 54;  // also the stored code for "none"

// A style's base family: selects its family defaults row and the engine's base patterns.
enum class StyleFamily : std::uint8_t {
    Rock = 0,
    Pop,
    Blues,
    Metal,
    Indie,
    Funk,
    Punk,
    Country,
    Alternative,
    Jazz,
    None = 10,
};

// The style menu's display groups. Blues, Funk and Country (3, 4, 6) are older codes that only
// compatibility manifests carry; the menu folds them into the newer groups.
enum class GenreGroup : std::uint8_t {
    Rock = 0,
    Pop,
    Jazz,
    Blues,
    Funk,
    Metal,
    Country,
    BluesAndSoul,
    HipHopAndRnB,
    Electronic,
    FolkAndCountry,
    LatinAndReggae,
    CinematicAndTraditional,
    OtherStyles,
};

// The genreGroup code that asks for the group of the family named by the manifest's id.
inline constexpr std::uint8_t genre_group_from_id = 14;

// Every built-in style in index order, for loops over the catalogue.
[[nodiscard]] std::span<const BuiltinStyle> all_builtin_styles();

// The registry id ("rock" for ClassicRock).
[[nodiscard]] std::string_view builtin_style_id(BuiltinStyle style);

// The document name ("classic_rock").
[[nodiscard]] std::string_view builtin_style_document_name(BuiltinStyle style);

// The style whose document name equals `name` byte for byte (no trimming, case-sensitive); none
// for an unknown name, which the document reader reports against builtin_style_document_names.
[[nodiscard]] std::optional<BuiltinStyle> builtin_style_from_id(std::string_view name);

// The 54 document names in index order: the expected values of an unknown-name report.
[[nodiscard]] std::span<const std::string_view> builtin_style_document_names();

// The family and the menu group of a built-in style.
[[nodiscard]] StyleFamily builtin_style_family(BuiltinStyle style);
[[nodiscard]] GenreGroup builtin_style_genre_group(BuiltinStyle style);

// The groove feel a built-in style's manifest carries: Straight, Swing or Triplet.
[[nodiscard]] rhythm::GrooveKind builtin_style_groove(BuiltinStyle style);

// Chinese for a locale whose first "-" part is "zh" in any ASCII case, else English.
[[nodiscard]] std::string_view builtin_style_display_name(BuiltinStyle style, std::string_view locale);
[[nodiscard]] std::string_view builtin_style_description(BuiltinStyle style, std::string_view locale);

// The group's name; any code outside 0..=13 displays as group 0.
[[nodiscard]] std::string_view genre_group_display_name(std::uint8_t code, std::string_view locale);

// The family whose lowercase name ("rock" .. "jazz") equals `text` byte for byte, else None.
[[nodiscard]] StyleFamily genre_family_from_text(std::string_view text);

// The menu group of a family; None lists under "Other styles".
[[nodiscard]] GenreGroup family_genre_group(StyleFamily family);

// The group under which the style menu lists a manifest (older codes folded, 14 derived).
[[nodiscard]] GenreGroup manifest_genre_group(const StyleManifest& manifest);

// The starting manifest of every style of a family, from its family defaults row.
[[nodiscard]] StyleManifest family_base_manifest(StyleFamily family);

// The manifest of one built-in style.
[[nodiscard]] StyleManifest builtin_style_manifest(BuiltinStyle style);

// The seven compatibility manifests in table order, built once per process.
[[nodiscard]] std::span<const StyleManifest> compatibility_style_manifests();

// The 54 built-in manifests in index order, built once per process.
[[nodiscard]] std::span<const StyleManifest> builtin_style_manifests();

}  // namespace tarvel::arranger
