#pragma once
// Composes the drum part of a song for a style. A built-in style lays its one- or two-bar groove
// over every composition measure, adds ghost snares, the profile's extra strokes and seeded
// variation strokes, and renders the score into hits; a family or compatibility style drives the
// groove clocking instead. Both paths then take fills, humanising and, for built-in styles, the
// clean-up that keeps the part playable by one drummer. Every random choice is a seeded hash, so
// the same song, style and options always give the same part.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "arranger-core/generate/catalog_composition/composition_clock.hpp"
#include "arranger-core/records/catalog_style_profile.hpp"
#include "arranger-core/records/drum_hit.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "arranger-core/style/options/generation_options.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// Where a stroke of the catalog drum score sits; ordered by tick, then kind, so that the per-tick
// and window searches of the variation and ghost rules are range look-ups.
struct DrumNoteKey {
    std::uint64_t tick = 0;
    DrumKind kind = DrumKind::Kick;

    auto operator<=>(const DrumNoteKey&) const = default;
};

// The catalog drum score under construction: one note word per (tick, kind); writing a key that
// exists replaces its word.
using DrumNoteMap = std::map<DrumNoteKey, std::uint32_t>;

// The most notes one catalog drum score may hold.
inline constexpr std::size_t max_catalog_drum_notes = 262'144;

// A note word: bits 24..31 the kind, 16..23 the articulation, bit 8 a variation stroke, bit 0 an
// accented stroke.
namespace drum_note_word {
inline constexpr std::uint32_t variation_bit = 0x100;
inline constexpr std::uint32_t accent_bit = 0x1;

// The word of a stroke; `flags` is any of variation_bit and accent_bit.
[[nodiscard]] constexpr std::uint32_t make(DrumKind kind, std::uint8_t articulation, std::uint32_t flags) {
    return (std::uint32_t{static_cast<std::uint8_t>(kind)} << 24) | (std::uint32_t{articulation} << 16) | flags;
}
// The fields of a word.
[[nodiscard]] constexpr DrumKind kind(std::uint32_t word) { return static_cast<DrumKind>(word >> 24); }
[[nodiscard]] constexpr std::uint8_t articulation(std::uint32_t word) {
    return static_cast<std::uint8_t>((word >> 16) & 0xFF);
}
[[nodiscard]] constexpr bool is_variation(std::uint32_t word) { return (word & variation_bit) != 0; }
[[nodiscard]] constexpr bool is_accented(std::uint32_t word) { return (word & accent_bit) != 0; }
}  // namespace drum_note_word

// The two eighth-beat cells of a measure's variation strokes: the first in the first two beats,
// the second in the last two of a four-beat group.
struct DrumVariationCells {
    PatternCell first = 0;
    PatternCell second = 0;

    bool operator==(const DrumVariationCells&) const = default;
};

// The drum part of a song for a style, in part order. `chord_indices` name the song's chords that
// generation covers (the engine path walks them by section); `tempo_ceiling` is the tempo at which
// a built-in style's part must stay recoverable by two hands and two feet.
[[nodiscard]] std::expected<std::vector<DrumHit>, GenerationError> generate_section_drums(
    const sequencer::Song& song, const EngineSettings& engine, const GenerationOptions& drum_options,
    std::span<const std::size_t> chord_indices, float tempo_ceiling);

// The rendered and reconciled hits of a built-in style over `grid`, or the error text. A style
// without a catalog recipe is an invariant failure ("catalog branch").
[[nodiscard]] std::expected<std::vector<DrumHit>, std::string> compose_catalog_drum_score(
    const sequencer::Song& song, const EngineSettings& engine, const GenerationOptions& drum_options,
    const MeasureGrid& grid);

// Writes one measure's groove (kick, snare, cymbal, ghost snares, extra hits) into `notes`.
void place_catalog_measure_drums(DrumNoteMap& notes, const CatalogStyleProfile& profile, std::uint8_t style,
                                 const CompositionMeasure& measure, const sequencer::Song& song,
                                 const GenerationOptions& drum_options);

// The variation cells of four-measure group `group` with two-measure parity `parity` (0 or 1).
[[nodiscard]] DrumVariationCells drum_variation_cells(std::uint64_t seed, std::uint64_t group, std::uint64_t parity);

// The note of `kind` that a variation stroke at `target` replaces: unaccented, off the beat of its
// own measure, at most `reach` ticks away; the nearest wins, the earlier on equal distance.
[[nodiscard]] std::optional<DrumNoteKey> nearest_variation_note(const DrumNoteMap& notes, const MeasureGrid& grid,
                                                                DrumKind kind, std::uint64_t target,
                                                                std::uint64_t reach);

}  // namespace tarvel::arranger
