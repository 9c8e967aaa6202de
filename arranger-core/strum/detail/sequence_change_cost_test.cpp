/*
 * Compares the cost with hand-computed sums from one table of key lists, including empty lists,
 * the leap limit of 4, unequal lengths and both ends of the byte range.
 */
#include "arranger-core/strum/sequence_change_cost.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace tarvel::arranger {
namespace {

struct CostCase {
    std::string_view name;
    std::vector<std::uint8_t> a;
    std::vector<std::uint8_t> b;
    std::uint64_t cost;
};

TEST(SequenceChangeCost, WeighsTheTopKeyNearestKeysAndLeaps) {
    // In "same last key" just the nearest sums count: 40 lies 3 from 43, 43 lies 3 from 40, giving
    // 6.
    const CostCase cases[] = {
        {"either list empty", {}, {40, 47}, 0},
        {"second list empty", {40}, {}, 0},
        {"same last key", {40, 47}, {43, 47}, 6},
        // Last keys 40 and 49: 3 x 9 + S(a, b) (2 + 3) + S(b, a) (3 + 2) + 5 x 5.
        {"leap of nine", {47, 40}, {43, 49}, 27 + 5 + 5 + 25},
        {"leap of exactly four", {60}, {64}, 12 + 4 + 4},
        {"unequal lengths", {48, 52, 55}, {55}, 0 + (7 + 3 + 0) + 0},
        {"extreme keys", {0}, {255}, 3 * 255 + 255 + 255 + 5 * 251},
    };
    for (const CostCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sequence_change_cost(c.a, c.b), c.cost);
    }
}

}  // namespace
}  // namespace tarvel::arranger
