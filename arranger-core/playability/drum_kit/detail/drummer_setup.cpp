/*
 * Builds the travel-time table of a drummer setup from piece positions in a kit layout. The
 * default setup is filled row by row, each row asks for one cost per target piece, and that cost
 * is grid distance times a fixed number of milliseconds.
 */
#include "arranger-core/playability/drum_kit/drummer_setup.hpp"

#include <algorithm>
#include <cstdlib>

#include "base-core/invariant.hpp"

namespace tarvel::arranger {

namespace {

constexpr int travel_ms_per_unit = 12;

}  // namespace

DrummerSetup default_drummer_setup() {
    DrummerSetup setup;
    for (std::size_t from = 0; from < kit_piece_count; ++from) {
        setup.travel_ms[from] = drum_travel_row(default_kit_layout, from);
    }
    return setup;
}

std::uint16_t drum_travel_cost(const KitLayout& layout, std::size_t from, std::size_t to) {
    if (from >= kit_piece_count || to >= kit_piece_count) {
        base::invariant_failure("kit piece index is 0..=6");
    }
    // Horizontal and vertical steps are added, so the cost is the same in both directions and zero
    // from a piece to itself. Pieces 3 apart in x and 2 in y give 5 units, or 60 ms; 5462 units
    // would give 65544 and are held at 65535.
    const int distance =
        std::abs(int{layout[from].x} - int{layout[to].x}) + std::abs(int{layout[from].y} - int{layout[to].y});
    // Far-apart pieces of a custom layout saturate instead of wrapping to a short travel.
    return static_cast<std::uint16_t>(std::min(travel_ms_per_unit * distance, 0xFFFF));
}

std::array<std::uint16_t, kit_piece_count> drum_travel_row(const KitLayout& layout, std::size_t from) {
    std::array<std::uint16_t, kit_piece_count> row{};
    for (std::size_t to = 0; to < kit_piece_count; ++to) row[to] = drum_travel_cost(layout, from, to);
    return row;
}

}  // namespace tarvel::arranger
