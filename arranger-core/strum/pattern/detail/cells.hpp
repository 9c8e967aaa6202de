#pragma once
// The fixed strum vocabulary of the non-catalogue guitar planner: four half-bar patterns in eighth
// notes per planner family, a seeded selector that picks which pattern plays in each half of each
// bar of a four-bar group, and the family's anchor positions, which make a stroke required.

#include <cstdint>
#include <vector>

namespace tarvel::arranger {

// One stroke position of a 4/4 bar of eight eighth notes.
struct PatternCell {
    std::uint8_t upstroke = 0;
    std::uint8_t partial = 0;  // top strings only
    std::uint8_t accent = 0;
    std::uint8_t required = 0;  // one of the family's anchors
    std::uint8_t position = 0;  // 0..=7: beat 1, its off-beat, beat 2, ...

    bool operator==(const PatternCell&) const = default;
};

// The cells of one bar for a planner family (0..=8), first half first; one selector row is drawn
// per four-bar group from the seed. A family above 8 is a broken invariant.
[[nodiscard]] std::vector<PatternCell> strum_pattern_cells(std::uint8_t family, std::uint64_t seed,
                                                           std::uint64_t bar_ordinal);

}  // namespace tarvel::arranger
