#pragma once
// The catalogue profiles of ten built-in styles (pop, pop-rock, synth-pop, indie-pop, pop-ballad,
// contemporary R&B, neo soul, Latin pop, cinematic, ambient), which the catalogue composition reads
// through its per-style dispatch, and the filter of its off-grid neighbour search.

#include <cstdint>
#include <optional>

#include "arranger-core/records/catalog_style_profile.hpp"

namespace tarvel::arranger {

// Each returns its style's profile; the lists are constant tables, so these cannot fail.
[[nodiscard]] CatalogStyleProfile catalog_profile_pop();
[[nodiscard]] CatalogStyleProfile catalog_profile_pop_rock();
[[nodiscard]] CatalogStyleProfile catalog_profile_synth_pop();
[[nodiscard]] CatalogStyleProfile catalog_profile_indie_pop();
[[nodiscard]] CatalogStyleProfile catalog_profile_pop_ballad();
[[nodiscard]] CatalogStyleProfile catalog_profile_contemporary_rnb();
[[nodiscard]] CatalogStyleProfile catalog_profile_neo_soul();
[[nodiscard]] CatalogStyleProfile catalog_profile_latin_pop();
[[nodiscard]] CatalogStyleProfile catalog_profile_cinematic();
[[nodiscard]] CatalogStyleProfile catalog_profile_ambient();

// A periodic grid of ticks: the lines lie at offset + k x period (offset 0 when absent).
struct NeighbourGrid {
    std::uint64_t period = 0;
    std::optional<std::uint64_t> offset;

    bool operator==(const NeighbourGrid&) const = default;
};

// One candidate event of the neighbour search.
struct NeighbourEvent {
    std::uint64_t tick = 0;
    std::uint8_t kind = 0;

    bool operator==(const NeighbourEvent&) const = default;
};

// True when the event has the wanted kind, is not used yet, lies off the grid and lies within a
// quarter of the grid period of the reference tick: a syncopated neighbour worth moving.
[[nodiscard]] bool is_near_offgrid_neighbour(std::uint8_t wanted_kind, const NeighbourGrid& grid,
                                             std::uint64_t reference_tick, const NeighbourEvent& event, bool used);

}  // namespace tarvel::arranger
