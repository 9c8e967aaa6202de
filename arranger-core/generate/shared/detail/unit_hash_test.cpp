#include "arranger-core/generate/shared/unit_hash.hpp"

#include <gtest/gtest.h>

namespace tarvel::arranger {
namespace {

// Reference values worked out by hand from the SplitMix64 finaliser; they pin the mixing exactly.
TEST(UnitHash, MatchesTheFinaliserBitForBit) {
    EXPECT_EQ(draw_tag("FILL"), 0x46494C4Cu);
    EXPECT_EQ(draw_tag("DRAW"), 0x44524157u);
    // seed 0, position 0, tag 0: the key is 0 and the finaliser maps 0 to 0.
    EXPECT_EQ(unit_hash(0, 0, 0), 0.0);
    // key 1 -> SplitMix64 finaliser(1) = 0x5692161D100B05E5.
    EXPECT_EQ(unit_hash(1, 0, 0), static_cast<double>(0x5692161D100B05E5ull >> 11) * 0x1.0p-53);
}

TEST(UnitHash, StaysInTheUnitIntervalAndSeparatesTags) {
    for (std::uint64_t position = 0; position < 2000; ++position) {
        const double a = unit_hash(0x1234, position, draw_tag("FILL"));
        const double b = unit_hash(0x1234, position, draw_tag("GEST"));
        ASSERT_GE(a, 0.0);
        ASSERT_LT(a, 1.0);
        ASSERT_NE(a, b);
        ASSERT_LT(unit_hash_index(0x1234, position, draw_tag("FILL"), 4), 4u);
    }
}

}  // namespace
}  // namespace tarvel::arranger
