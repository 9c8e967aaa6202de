#pragma once
// The shapes of drum fills: which drum each of a fill's four slots strikes, how loud, and which
// strokes are accents or ghosts. Slot 3 is the stroke nearest the boundary; a fill of n strokes plays
// the last n slots, so short fills keep their strongest, landing strokes.

#include <array>
#include <cstdint>

#include "arranger-core/records/drum_hit.hpp"
#include "arranger-core/style/assembly/builtin_style.hpp"

namespace tarvel::arranger {

// One slot of a fill shape.
struct FillStroke {
    float velocity_factor = 0.0f;
    DrumKind kind = DrumKind::Snare;
    std::uint8_t accent = 0;  // 1 = accent
    std::uint8_t ghost = 0;   // 1 = ghost

    bool operator==(const FillStroke&) const = default;
};

using FillShape = std::array<FillStroke, 4>;

// The shape tables a catalog style draws its fills from.
enum class CatalogFillTable : std::uint8_t { Soul, Jazz, Folk, Latin, Urban, Cinematic, Default };

// Which catalog table a built-in style's fills come from (by name first, then by menu group).
[[nodiscard]] CatalogFillTable catalog_fill_table(BuiltinStyle style);

// The four slots of one variant (0..=3) of a catalog table.
[[nodiscard]] const FillShape& catalog_fill_shape(CatalogFillTable table, std::uint64_t variant);

// A catalog style's fill at one boundary: the variant is a seeded draw over the boundary tick.
[[nodiscard]] FillShape catalog_fill_strokes(BuiltinStyle style, std::uint64_t seed, std::uint64_t boundary);

// The fill of a style with neither a phrase nor a catalog recipe. `seed_offset` (the take offset)
// picks program 9's variant; programs 0, 1 and unknown ones pick theirs by a draw over the boundary.
[[nodiscard]] FillShape legacy_fill_strokes(std::uint8_t program, std::uint64_t seed, std::uint64_t seed_offset,
                                            std::uint64_t boundary);

// The fill of a style with a phrase recipe: each slot's drum drawn from its own small set.
[[nodiscard]] FillShape phrase_fill_strokes(std::uint8_t program, std::uint64_t seed, std::uint64_t boundary);

}  // namespace tarvel::arranger
