#pragma once
// Which styles the strum planner plays and how a style's guitar sounds in broad terms: the planning
// entry's style admission (with its planner family), the guitar texture code that selects role
// patterns, figures and sustain, and whether the player may offer a guitar for a style at all.

#include <cstdint>
#include <expected>

#include "arranger-core/style/assembly/builtin_style.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"

namespace tarvel::arranger {

// The planner's strum families: 0 pop, 1 rock, 2 blues, 3 funk, 4 jazz, 5 folk, 6 reggae,
// 7 bossa nova, 8 generic (soul, hip-hop, R&B, cinematic, ambient).
using PlannerFamily = std::uint8_t;

// The guitar texture of a style, 0..=26 (0 pop ... 26 world).
using GuitarTexture = std::uint8_t;

// An admitted style: its menu group and the family the planner strums it with.
struct PlannerStyle {
    GenreGroup genre_group = GenreGroup::Rock;
    PlannerFamily family = 0;

    bool operator==(const PlannerStyle&) const = default;
};

// A style's texture and the genre group it was read with.
struct StyleTexture {
    GenreGroup genre_group = GenreGroup::Rock;
    GuitarTexture texture = 0;

    bool operator==(const StyleTexture&) const = default;
};

// The planning entry's admission: only captured catalogue styles of recipe revision 4 whose guitar
// is authored; every refusal is a `Style` error naming the style and why.
[[nodiscard]] std::expected<PlannerStyle, GuitarError> admit_planner_style(const StyleManifest& manifest);

// The texture by catalogue recipe, else by phrase recipe; a style with neither has no guitar role.
[[nodiscard]] std::expected<StyleTexture, GuitarError> guitar_texture_for_style(const StyleManifest& manifest);

// Whether the player may offer a guitar for the style; the error is the texture check's.
[[nodiscard]] std::expected<bool, GuitarError> guitar_support_for_style(const StyleManifest& manifest);

}  // namespace tarvel::arranger
