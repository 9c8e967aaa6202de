/*
 * Feeds generated PNGs of various sizes and pixel formats to the product mark loader and to the
 * PNG decoder beneath it. Results are remembered per context and image name, so the loader's cases
 * each start with a fresh context; a shared one would answer with the first image's result.
 */
#include <gtest/gtest.h>
#include <png.h>

#include "olvan-kit/primitives/detail/png_decode.hpp"
#include "olvan-kit/shell/heading.hpp"
#include "test-support/png/png_fixture.hpp"

namespace tarvel::olvan {
namespace {

std::vector<std::uint8_t> encode_png(int width, int height, std::uint32_t format) {
    return test_support::encode_test_png(width, height, format);
}

TEST(ProductMark, DecodedOnceAndFailuresRemembered) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> png;
        bool accepted;
    };
    auto rgba = encode_png(8, 4, PNG_FORMAT_RGBA);
    // Keeps the first half of a good file, so it starts like a PNG but ends too early.
    std::vector<std::uint8_t> truncated(rgba.begin(), rgba.begin() + static_cast<std::ptrdiff_t>(rgba.size() / 2));
    const Case cases[] = {
        {"8-bit RGBA", rgba, true},
        {"512 square", encode_png(512, 512, PNG_FORMAT_RGBA), true},
        {"513 wide", encode_png(513, 512, PNG_FORMAT_RGBA), false},
        {"8-bit RGB", encode_png(8, 4, PNG_FORMAT_RGB), false},
        {"16-bit", encode_png(8, 4, PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_LINEAR), false},
        {"truncated", truncated, false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        ui::Context context;
        auto first = product_mark_texture(context, "mark", c.png);
        EXPECT_EQ(first.has_value(), c.accepted) << c.name;
        // A second call answers from the cache even when given other bytes.
        auto second = product_mark_texture(context, "mark", rgba);
        EXPECT_EQ(second.has_value(), c.accepted) << c.name;
        if (c.accepted) {
            // Equal pointers show that the same texture came back, not a second upload.
            EXPECT_EQ(first->get(), second->get()) << c.name;
        }
    }
}

TEST(ProductMark, PixelsBecomePremultiplied) {
    ui::Context context;
    auto texture = product_mark_texture(context, "mark", encode_png(2, 2, PNG_FORMAT_RGBA));
    ASSERT_TRUE(texture);
    const ui::Image& image = (*texture)->image;
    EXPECT_EQ(image.width, 2);
    // Colour is scaled by alpha: a channel of 128 at alpha 128 becomes 128 * 128 / 255, about 64.
    EXPECT_EQ(image.pixels[0], (ui::Color32{64, 64, 64, 128}));
}

TEST(DecodePng, AtlasFormats) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> png;
        bool accepted;
    };
    const Case cases[] = {
        {"grey", encode_png(4, 4, PNG_FORMAT_GRAY), false},
        {"16-bit", encode_png(4, 4, PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_LINEAR), false},
        {"palette expanded to RGB", encode_png(4, 4, PNG_FORMAT_RGB | PNG_FORMAT_FLAG_COLORMAP), true},
        {"RGB", encode_png(4, 4, PNG_FORMAT_RGB), true},
        {"4097 wide", encode_png(4097, 1, PNG_FORMAT_RGB), false},
        {"4096 wide", encode_png(4096, 1, PNG_FORMAT_RGB), true},
    };
    PngDecodeOptions options;
    // With expansion on, palette images pass, while grey and 16-bit ones are still refused.
    options.expand_to_8_bit = true;
    for (const auto& c : cases) EXPECT_EQ(decode_png(c.png, options).has_value(), c.accepted) << c.name;
    options.row_limit = 2;
    auto limited = decode_png(encode_png(4, 4, PNG_FORMAT_RGB), options);
    ASSERT_TRUE(limited);
    EXPECT_EQ(limited->height, 2);
    // A limit below the height cuts the image, but one above it, 5 rows asked of 4, fails the
    // decode.
    options.row_limit = 5;
    EXPECT_FALSE(decode_png(encode_png(4, 4, PNG_FORMAT_RGB), options));
}

}  // namespace
}  // namespace tarvel::olvan
