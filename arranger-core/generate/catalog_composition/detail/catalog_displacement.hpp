#pragma once
// The seeded displacement of off-beat kick and bass positions: every four measures a draw decides
// whether the off-beats of a groove stay, drop or slide by a sixteenth, so a long song breathes
// without losing its downbeats. Kick and bass use the same seed, so they move together.

#include <cstdint>

#include "arranger-core/generate/catalog_composition/composition_clock.hpp"
#include "arranger-core/generate/phrase/song_cover.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// What becomes of one position: dropped, or kept at `tick`.
struct Displacement {
    bool keep = true;
    std::uint64_t tick = 0;

    bool operator==(const Displacement&) const = default;
};

// The displacement of a kick or bass position of the built-in style with this index. Positions on
// a beat and every position of the styles whose grooves rely on a fixed figure are kept unmoved.
[[nodiscard]] Displacement displace_catalog_tick(std::uint8_t style, std::uint64_t seed,
                                                 const CompositionMeasure& measure, std::uint64_t tick);

// The same, confined to the chord that holds the tick: a chord's first note never moves and a
// moved note never leaves its chord. Without a chord only the drop decision is taken.
[[nodiscard]] Displacement displace_within_chord(const sequencer::Song& song, std::uint8_t style, std::uint64_t seed,
                                                 const CompositionMeasure& measure, std::uint64_t tick);
// The same on a cover built once for a whole part.
[[nodiscard]] Displacement displace_within_chord(const SongCover& cover, std::uint8_t style, std::uint64_t seed,
                                                 const CompositionMeasure& measure, std::uint64_t tick);

}  // namespace tarvel::arranger
