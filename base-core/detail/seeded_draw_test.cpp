#include "base-core/seeded_draw.hpp"

#include <gtest/gtest.h>

namespace tarvel::base {
namespace {

// Reference values of the published SplitMix64 generator pin the mixing exactly.
TEST(SeededDraw, MatchesSplitMix64BitForBit) {
    struct Case {
        const char* name;
        std::uint64_t key;
        std::uint64_t finalised;
    };
    const Case cases[] = {
        {"zero stays zero", 0, 0},
        {"the finaliser of 1", 1, 0x5692161D100B05E5ull},
        // The generator's first output from seed 0 is the finaliser of one golden increment.
        {"first output from seed 0", golden_gamma, 0xE220A8397B1DCDAFull},
        {"second output from seed 0", 2 * golden_gamma, 0x6E789E6AA1B965F4ull},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(splitmix64_finalizer(c.key), c.finalised) << c.name;
        const std::uint64_t steps = splitmix64_steps(c.key);
        EXPECT_EQ(steps ^ (steps >> 31), c.finalised) << c.name;
    }
}

TEST(SeededDraw, TagsAndUnitDraws) {
    static_assert(draw_tag("FILL") == 0x46494C4Cu);
    static_assert(draw_tag("DRUM") == 0x4452554Du);
    EXPECT_EQ(unit_from_high_bits(0), 0.0);
    EXPECT_EQ(unit_from_high_bits(~0ull), 1.0 - 0x1.0p-53);
    EXPECT_EQ(unit_from_folded_bits(1ull << 42), static_cast<double>((1ull << 31) ^ 1) * 0x1.0p-53);
    EXPECT_LT(unit_from_folded_bits(~0ull), 1.0);
}

}  // namespace
}  // namespace tarvel::base
