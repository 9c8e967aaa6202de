/*
 * Pins down the integer pixel arithmetic that other code must reproduce: division by 255, rounding
 * of unit floats to bytes, modulation and source-over blending. Small input ranges are checked
 * exhaustively against a plain reference formula, and the rest by tables of chosen cases.
 */
#include "raster-kit/surface/pixel.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "raster-kit/color/detail/lanes.hpp"

namespace tarvel::raster {
namespace {

TEST(Div255, ThreeFormsRoundToNearestOverEveryByteProduct) {
    // 65025 is 255 * 255, the largest product of two bytes.
    for (std::uint32_t x = 0; x <= 65025; ++x) {
        // An exact half cannot occur, because 255 is odd, so how std::lround treats ties does not
        // matter.
        const auto nearest = static_cast<std::uint32_t>(std::lround(x / 255.0));
        ASSERT_EQ(div255(x), nearest) << x;
        ASSERT_EQ(div255_multiply_high(x), nearest) << x;
        ASSERT_EQ(div255_multiply(x), nearest) << x;
    }
}

TEST(QuantiseUnit, RoundsHalfUpAndClampsOutsideTheUnitRange) {
    struct Case {
        float value;
        std::uint8_t byte;
    };
    // The rule is value * 255 + 0.5, cut to an integer: 0.5 gives 128.0 and so 128, while 0.998
    // gives about 254.99 and so 254. 1/510 sits at the edge where 0 turns into 1, and 0.00195 lies
    // just below it.
    const Case cases[] = {
        {0.5f, 128}, {1.5f, 255},        {-0.2f, 0},      {0.998f, 254},  {1.0f, 255},        {0.0f, 0},
        {-0.0f, 0},  {std::nanf(""), 0}, {INFINITY, 255}, {-INFINITY, 0}, {1.0f / 510.0f, 1}, {0.00195f, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(quantise_unit(c.value), c.byte) << c.value;
}

// The mesh loop forms a solid colour in f32 from two unit values; it must equal the integer modulate.
TEST(Modulate, FloatFormEqualsIntegerFormForEveryBytePair) {
    for (std::uint32_t a = 0; a < 256; ++a) {
        for (std::uint32_t b = 0; b < 256; ++b) {
            ASSERT_EQ(quantise_unit(unit_from_byte(a) * unit_from_byte(b)), div255(a * b)) << a << " " << b;
        }
    }
}

TEST(SourceOver, FollowsThePremultipliedRule) {
    struct Case {
        const char* name;
        Pixel source;
        Pixel destination;
        Pixel expected;
    };
    // In the last row the destination keeps 255 - 128 = 127 parts of 255, so its colours become
    // 127 and its alpha 128 + 127 = 255.
    const Case cases[] = {
        {"opaque source replaces", pack_pixel(1, 2, 3, 255), pack_pixel(200, 100, 50, 9), pack_pixel(1, 2, 3, 255)},
        {"transparent black keeps", 0, pack_pixel(200, 100, 50, 9), pack_pixel(200, 100, 50, 9)},
        {"alpha 0 adds with saturation", pack_pixel(10, 20, 30, 0), pack_pixel(250, 250, 250, 250),
         pack_pixel(255, 255, 255, 250)},
        {"half black over white", pack_pixel(0, 0, 0, 128), opaque_white, pack_pixel(127, 127, 127, 255)},
    };
    for (const auto& c : cases) EXPECT_EQ(source_over(c.source, c.destination), c.expected) << c.name;
}

TEST(SourceOver, ShortcutsEqualTheFullFormula) {
    for (std::uint32_t d = 0; d < 256; d += 5) {
        for (std::uint32_t s = 0; s < 256; s += 3) {
            // These are the two alphas at which the factor 255 - a is 255 or 0, so the destination
            // is kept whole or dropped.
            for (const std::uint32_t a : {0u, 255u}) {
                const Pixel source = pack_pixel(s, 255 - s, s / 2, a);
                const Pixel destination = pack_pixel(d, 255 - d, d / 3, d);
                Pixel full = 0;
                for (int k = 0; k < 4; ++k) {
                    const std::uint32_t sum = channel(source, k) + div255(channel(destination, k) * (255 - a));
                    // With alpha 0 the source still carries colour, so a sum can pass 255;
                    // unclamped, it would spill into the next channel's bits.
                    full |= std::min(sum, 255u) << (8 * k);
                }
                ASSERT_EQ(source_over(source, destination), full);
            }
        }
    }
}

TEST(PixelRules, ModulateByWhiteAndSwapRedBlue) {
    // White multiplies each channel by 255 and divides it by 255 again, so nothing may change,
    // alpha included.
    EXPECT_EQ(modulate(pack_pixel(9, 99, 199, 42), opaque_white), pack_pixel(9, 99, 199, 42));
    EXPECT_EQ(swap_red_blue(pack_pixel(1, 2, 3, 4)), pack_pixel(3, 2, 1, 4));
}

}  // namespace
}  // namespace tarvel::raster
