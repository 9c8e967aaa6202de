#pragma once
// The catalogue's tables as rows that read like the published tables. Internal to the catalogue:
// callers use the lookups of builtin_style.hpp.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "arranger-core/style/assembly/builtin_style.hpp"

namespace tarvel::arranger::detail {

// One built-in style: names, family, menu group, texts and the groove feel its manifest carries.
struct CatalogueRow {
    BuiltinStyle style;
    std::string_view registry_id;
    std::string_view document_name;
    StyleFamily family;
    GenreGroup group;
    std::string_view english_name;
    std::string_view chinese_name;
    rhythm::GrooveKind groove;
    std::string_view english_description;
    std::string_view chinese_description;
};

// The defaults every manifest of a family starts from (engine block, tempo range and timbre).
struct FamilyDefaultsRow {
    StyleFamily family;
    std::optional<rhythm::GrooveFeel> groove_feel;
    float swing;
    float bass_intensity;
    float drum_intensity;
    float bass_octave_chance;
    float fill_probability;
    float fill_density;
    float humanize_scale;
    std::uint8_t style_code_a;
    std::uint8_t style_code_b;
    std::array<std::uint8_t, 2> subdivisions;
    std::array<std::uint8_t, 2> velocity_variation;
    float minimum_bpm;
    float preferred_bpm;
    float maximum_bpm;
    float drums_brightness;
    float drums_body;
    float drums_decay;
    float drums_noise;
    std::uint8_t drum_voice;
    float bass_brightness;
    float bass_sustain;
    BassTechnique bass_technique;
};

// A family's tags in English and Chinese; families without a row have none.
struct FamilyTagsRow {
    StyleFamily family;
    std::span<const std::string_view> english;
    std::span<const std::string_view> chinese;
};

struct GenreGroupRow {
    GenreGroup group;
    std::string_view english;
    std::string_view chinese;
};

// How a compatibility style's groove feel departs from its family row.
enum class FeelChange : std::uint8_t { Keep, Straight, Triplet };

// One compatibility style and its changes to the family defaults.
struct CompatibilityRow {
    std::string_view id;
    std::string_view english_name;
    std::string_view chinese_name;
    std::string_view english_description;
    std::string_view chinese_description;
    StyleFamily family;
    std::uint8_t group_code;
    PhraseRecipe phrase_recipe;
    std::uint8_t second_subdivision;  // 0 = keep the family's
    FeelChange feel;
    bool zero_swing;
    std::optional<StyleFamily> timbre_family;  // take the timbre of another family's row
};

[[nodiscard]] std::span<const CatalogueRow> catalogue_rows();
[[nodiscard]] std::span<const FamilyDefaultsRow> family_defaults_rows();
[[nodiscard]] std::span<const FamilyTagsRow> family_tags_rows();
[[nodiscard]] std::span<const GenreGroupRow> genre_group_rows();
[[nodiscard]] std::span<const CompatibilityRow> compatibility_rows();
[[nodiscard]] std::span<const sequencer::TimeSignature> base_meters();
[[nodiscard]] std::span<const sequencer::TimeSignature> builtin_extra_meters();

}  // namespace tarvel::arranger::detail
