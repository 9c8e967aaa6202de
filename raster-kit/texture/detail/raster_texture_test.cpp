/*
 * Pins which texels sample_texture reads and how it blends them, mostly on a small texture whose
 * bytes spell out their own coordinates. Coordinates are chosen so that the expected texel or mean
 * can be worked out by hand. The last test covers the byte-order conversion instead.
 */
#include "raster-kit/texture/raster_texture.hpp"

#include <gtest/gtest.h>

namespace tarvel::raster {
namespace {

// A 4 × 4 texture whose texel (x, y) has bytes x, y, 7, 255, so a sample names its texel.
RasterTexture numbered_texture(SamplingOptions options) {
    Image image{4, 4, {}};
    // Rows go outermost because the sampler finds a texel at y * width + x.
    for (std::uint32_t y = 0; y < 4; ++y) {
        for (std::uint32_t x = 0; x < 4; ++x) image.pixels.push_back(pack_pixel(x, y, 7, 255));
    }
    return make_raster_texture(image, options, false);
}

TEST(SampleTexture, NearestReadsTheWrappedTexel) {
    struct Case {
        const char* name;
        std::uint8_t wrap;
        float u;
        std::uint32_t column;
    };
    const Case cases[] = {
        {"clamp at 1", wrap_clamp, 1.0f, 3},
        {"clamp below 0", wrap_clamp, -5.0f, 0},
        {"clamp NaN", wrap_clamp, NAN, 0},
        {"repeat 1.25", wrap_repeat, 1.25f, 1},
        {"repeat 0.25", wrap_repeat, 0.25f, 1},
        {"repeat -0.25", wrap_repeat, -0.25f, 3},
        {"mirror 1.25", wrap_mirrored_repeat, 1.25f, 3},
        {"mirror -0.25", wrap_mirrored_repeat, -0.25f, 1},
    };
    for (const auto& c : cases) {
        const RasterTexture texture = numbered_texture({filter_nearest, 0, c.wrap, 0});
        // A v of 0.6 gives 0.6 × 4 = 2.4, row 2, and keeps the origin shortcut out; byte 0 is then
        // the column. Mirror 1.25 folds to 0.75, and 0.75 × 4 = 3.
        EXPECT_EQ(channel(sample_texture(texture, c.u, 0.6f), 0), c.column) << c.name;
    }
}

TEST(SampleTexture, LinearOnATexelCentreReadsOneTexelAndOriginFollowsTheShortcut) {
    const RasterTexture clamp = numbered_texture({filter_linear, 0, wrap_clamp, 0});
    EXPECT_EQ(sample_texture(clamp, 0.125f, 0.125f), pack_pixel(0, 0, 7, 255));
    // 0.625 × 4 − 0.5 = 2 and 0.375 × 4 − 0.5 = 1, with no fraction left to blend.
    EXPECT_EQ(sample_texture(clamp, 0.625f, 0.375f), pack_pixel(2, 1, 7, 255));
    EXPECT_EQ(sample_texture(clamp, 0.0f, -0.0f), clamp.first_pixel);
    const RasterTexture mirror = numbered_texture({filter_linear, 0, wrap_mirrored_repeat, 0});
    EXPECT_EQ(sample_texture(mirror, 0.0f, 0.0f), mirror.first_pixel);
    // Repeat blends the four corner texels at the origin: the shortcut does not apply.
    const RasterTexture repeat = numbered_texture({filter_linear, 0, wrap_repeat, 0});
    // Index −1 wraps to 3, so byte 0 averages columns 3 and 0 to 1.5. Bytes 2 and 3 are equal in
    // all texels and survive the blend.
    const Pixel corners = sample_texture(repeat, 0.0f, 0.0f);
    EXPECT_NE(corners, repeat.first_pixel);
    EXPECT_EQ(corners & 0xFFFF0000u, pack_pixel(0, 0, 7, 255));
}

TEST(SampleTexture, LinearBlendsInFloatWithRoundingHalfUp) {
    // Byte 0 averages 0 and 255 to 127.5, which must become 128.
    Image image{2, 1, {pack_pixel(0, 255, 10, 0), pack_pixel(255, 0, 12, 255)}};
    const RasterTexture texture = make_raster_texture(image, {filter_linear, 0, wrap_clamp, 0}, false);
    // Halfway between the two texel centres.
    EXPECT_EQ(sample_texture(texture, 0.5f, 0.5f), pack_pixel(128, 128, 11, 128));
}

TEST(MakeRasterTexture, ConvertsToOutputOrder) {
    Image image{1, 1, {pack_pixel(10, 20, 30, 40)}};
    const RasterTexture texture = make_raster_texture(image, {}, true);
    EXPECT_EQ(texture.pixels[0], pack_pixel(30, 20, 10, 40));
    EXPECT_EQ(texture.first_pixel, texture.pixels[0]);
}

}  // namespace
}  // namespace tarvel::raster
