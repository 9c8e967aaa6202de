/*
 * Builds one bar of strokes by table lookup. The seed and the bar's four-bar group draw a selector
 * row, the row and the bar's place in the group pick a pattern for each half, and the family's
 * anchors override the strokes that fall on them. No state is kept here between calls, so bars can
 * be requested in any order.
 */
#include "arranger-core/strum/pattern/detail/cells.hpp"

#include <algorithm>
#include <array>
#include <initializer_list>
#include <optional>
#include <string_view>

#include "arranger-core/strum/common/detail/planner_draw.hpp"
#include "base-core/invariant.hpp"

namespace tarvel::arranger {

namespace {

// The test helper row_of repeats this value, so the two must change together.
constexpr std::uint64_t selector_salt = 0x242920A9A2A3AAA8ull;
constexpr std::string_view legacy_vocabulary = "catalog-v2 pattern in legacy vocabulary";

// Stroke kinds: 0 down, 1 up, 2 partial down, 3 partial up.
struct HalfBarStroke {
    std::uint8_t position;  // 0..=3 within the half bar
    // The low bit is the direction, and 2 or more means partial.
    std::uint8_t kind;
};

struct HalfBarPattern {
    std::array<HalfBarStroke, 4> strokes;
    // Entries past count stay zero, which would read as a downstroke on position 0, so loops must
    // stop at count.
    std::uint8_t count;
};

// Appends without a bound check; a fifth stroke would index past the array, which is a compile
// error in the constexpr tables.
constexpr HalfBarPattern p(std::initializer_list<HalfBarStroke> strokes) {
    HalfBarPattern pattern{};
    for (const HalfBarStroke& s : strokes) pattern.strokes[pattern.count++] = s;
    return pattern;
}

constexpr std::size_t family_count = 9;

// Per family: patterns 0..=3.
constexpr std::array<HalfBarPattern, 4> half_bar_patterns[family_count] = {
    {p({{0, 0}, {2, 0}}), p({{0, 0}, {2, 0}, {3, 1}}), p({{0, 0}, {1, 3}, {3, 1}}),
     p({{0, 0}, {1, 1}, {2, 0}, {3, 3}})},
    {p({{0, 0}, {2, 0}}), p({{0, 0}, {2, 0}, {3, 3}}), p({{0, 0}, {1, 3}, {2, 0}}), p({{0, 0}, {1, 1}, {3, 1}})},
    {p({{0, 0}, {1, 1}, {2, 0}}), p({{0, 0}, {2, 0}, {3, 1}}), p({{0, 0}, {1, 3}, {3, 1}}), p({{0, 0}, {2, 2}})},
    {p({{1, 1}, {3, 2}}), p({{1, 1}}), p({{1, 1}, {2, 2}, {3, 3}}), p({{1, 1}, {3, 1}})},
    {p({{1, 1}}), p({{1, 0}, {3, 3}}), p({{1, 1}, {3, 2}}), p({{1, 0}})},
    {p({{0, 0}, {2, 2}}), p({{0, 0}, {2, 0}, {3, 1}}), p({{0, 0}, {1, 3}, {2, 0}}), p({{0, 0}, {3, 3}})},
    {p({{1, 1}, {3, 1}}), p({{1, 1}}), p({{1, 1}, {3, 3}}), p({{1, 1}, {3, 2}})},
    {p({{0, 0}, {3, 1}}), p({{0, 0}, {2, 2}, {3, 1}}), p({{0, 0}, {1, 3}, {3, 1}}), p({{0, 0}, {2, 3}})},
    {p({{0, 0}}), p({{0, 0}, {3, 3}}), p({{0, 0}, {2, 2}}), p({{0, 0}, {1, 3}})},
};

// (bar position, accent) anchors of a family.
struct Anchor {
    // Counted over the whole bar, 0..=7, while stroke positions restart in each half.
    std::uint8_t position;
    std::uint8_t accent;
};
struct FamilyAnchors {
    std::array<Anchor, 2> anchors;
    std::uint8_t count;
};
constexpr FamilyAnchors family_anchors[family_count] = {
    {{{{0, 1}, {4, 1}}}, 2}, {{{{0, 1}, {4, 1}}}, 2}, {{{{0, 1}, {4, 1}}}, 2},
    {{{{1, 1}, {5, 1}}}, 2}, {{{{1, 0}, {5, 1}}}, 2}, {{{{0, 1}, {4, 1}}}, 2},
    {{{{1, 1}, {5, 1}}}, 2}, {{{{0, 1}, {4, 0}}}, 2}, {{{{0, 1}, {0, 0}}}, 1},
};

// Per selector row, per bar of the four-bar group: the patterns of the two halves.
constexpr std::uint8_t selector[8][4][2] = {
    {{0, 0}, {0, 0}, {0, 2}, {3, 1}}, {{0, 1}, {0, 1}, {2, 1}, {3, 0}}, {{0, 2}, {0, 2}, {1, 2}, {3, 1}},
    {{1, 0}, {1, 0}, {1, 3}, {2, 0}}, {{1, 2}, {1, 2}, {0, 3}, {2, 2}}, {{2, 0}, {2, 0}, {3, 1}, {0, 2}},
    {{2, 1}, {2, 1}, {3, 2}, {1, 3}}, {{3, 0}, {3, 0}, {0, 2}, {1, 1}},
};

// The optional separates "no anchor" from an anchor with accent 0, such as position 4 of family 7.
std::optional<Anchor> anchor_at(std::uint8_t family, std::uint8_t position) {
    const FamilyAnchors& anchors = family_anchors[family];
    for (std::uint8_t i = 0; i < anchors.count; ++i) {
        if (anchors.anchors[i].position == position) return anchors.anchors[i];
    }
    return std::nullopt;
}

}  // namespace

std::vector<PatternCell> strum_pattern_cells(std::uint8_t family, std::uint64_t seed, std::uint64_t bar_ordinal) {
    // Must come first, because family indexes both tables below without another check.
    if (family >= family_count) base::invariant_failure(legacy_vocabulary);
    // Integer division gives bars 4 to 7 the same group number 1, and so the same draw.
    const double u = planner_draw(seed ^ selector_salt ^ ((bar_ordinal / 4) * planner_golden_gamma));
    // A draw of 0.3 gives 2.4 and so row 2; the min keeps a draw of 1.0 inside the table.
    const std::size_t row = std::min<std::size_t>(static_cast<std::size_t>(8.0 * u), 7);
    std::vector<PatternCell> cells;
    for (std::uint8_t half = 0; half < 2; ++half) {
        // Bar 6 is the third of its group, so row 1 plays pattern 2 and then pattern 1.
        const HalfBarPattern& pattern = half_bar_patterns[family][selector[row][bar_ordinal % 4][half]];
        for (std::uint8_t i = 0; i < pattern.count; ++i) {
            const HalfBarStroke stroke = pattern.strokes[i];
            const auto position = static_cast<std::uint8_t>(stroke.position + 4 * half);
            const auto upstroke = static_cast<std::uint8_t>(stroke.kind % 2);
            // Anchors add no strokes: one matters just where the pattern already strikes.
            if (const auto anchor = anchor_at(family, position)) {
                // The pattern supplies the direction alone; the stroke becomes full and required,
                // with the anchor's accent.
                cells.push_back({upstroke, 0, anchor->accent, 1, position});
            } else {
                cells.push_back({upstroke, static_cast<std::uint8_t>(stroke.kind >= 2 ? 1 : 0), 0, 0, position});
            }
        }
    }
    return cells;
}

}  // namespace tarvel::arranger
