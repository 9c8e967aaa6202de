/*
 * Tests the choice of level, the rounding and the ids of print images, then the cell rectangles
 * and refusals of icon atlases. Pictures are solid images or PNGs encoded on the spot, and results
 * are read from the returned texture or rectangle. The atlas tests share make_atlas, whose atlases
 * borrow their PNG bytes from static vectors.
 */
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>

#include "olvan-kit/primitives/atlas.hpp"
#include "test-support/png/png_fixture.hpp"

namespace tarvel::olvan {
namespace {

ui::Image solid(int width, int height) {
    return {width, height, std::vector<ui::Color32>(static_cast<std::size_t>(width) * height, ui::rgb(0x808080))};
}

TEST(PrintImage, LevelChoice) {
    struct Case {
        const char* name;
        int width, height;
        float ratio;
        int want_width, want_height;
    };
    // The ratios are meant for a context with one pixel per point. At 20, three halvings take 64
    // to 8 and the level limit stops there, although the ratio is still 2.5. The 100 × 50 image
    // stops at 50 × 25 because 25 is odd.
    const Case cases[] = {
        {"below the threshold", 64, 64, 1.64f, 64, 64},          {"at the threshold", 64, 64, 1.65f, 32, 32},
        {"never deeper than level 3", 64, 64, 20.0f, 8, 8},      {"768 by 512 reaches level 3", 768, 512, 8.0f, 96, 64},
        {"an odd side ends the halving", 100, 50, 8.0f, 50, 25}, {"not a number draws level 0", 64, 64, NAN, 64, 64},
    };
    for (const auto& c : cases) {
        // Each case needs its own context: all prints here have the same name and key, hence the
        // same id, and would otherwise find textures cached by an earlier case.
        ui::Context context;
        auto print = new_print_image("print", 7, solid(c.width, c.height));
        ui::TextureHandle texture = print_image_texture(*print, context, c.ratio);
        EXPECT_EQ(texture->image.width, c.want_width) << c.name;
        EXPECT_EQ(texture->image.height, c.want_height) << c.name;
        EXPECT_EQ(print_image_texture(*print, context, c.ratio).get(), texture.get()) << c.name;  // cached
    }
}

TEST(PrintImage, HalvingRoundsTheMean) {
    // The mean is 0.75, which must round up to 1; plain truncation would give 0.
    ui::Image block{2, 2, {{0, 0, 0, 0}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}};
    EXPECT_EQ(halve_image(block), (ui::Image{1, 1, {{1, 1, 1, 1}}}));
}

// The id is the base of the texture cache key, so equal ids would let one print draw another's
// picture.
TEST(PrintImage, IdsDifferByNameAndKey) {
    auto a = new_print_image("a", 1, solid(2, 2));
    EXPECT_NE(a->id, new_print_image("a", 2, solid(2, 2))->id);
    EXPECT_NE(a->id, new_print_image("b", 1, solid(2, 2))->id);
}

// The atlas only views *storage, which must outlive it. Atlases are held by pointer because their
// once flag can be neither copied nor moved when the list grows, and the returned pointers stay
// valid.
IconAtlas* make_atlas(std::vector<std::uint8_t>* storage, std::uint32_t columns, std::uint32_t rows) {
    static std::vector<std::unique_ptr<IconAtlas>> atlases;
    atlases.push_back(std::make_unique<IconAtlas>());
    IconAtlas& atlas = *atlases.back();
    atlas.name = "test atlas";
    atlas.png = *storage;
    atlas.columns = columns;
    atlas.rows = rows;
    return &atlas;
}

TEST(IconAtlas, CellRectangles) {
    static std::vector<std::uint8_t> png = test_support::encode_test_png(40, 20, PNG_FORMAT_RGBA);
    ui::Context context;
    IconAtlas* one = make_atlas(&png, 1, 1);
    auto inset2 = atlas_cell_uv(*one, context, 0, 2.0f, 1.0f);
    ASSERT_TRUE(inset2);
    EXPECT_EQ(inset2->second, (ui::Rect{{2.0f / 40, 2.0f / 20}, {38.0f / 40, 18.0f / 20}}));
    EXPECT_FALSE(atlas_cell_uv(*one, context, 0, 10.0f, 1.0f));  // half the 20-texel cell
    EXPECT_FALSE(atlas_cell_uv(*one, context, 0, -1.0f, 1.0f));
    EXPECT_FALSE(atlas_cell_uv(*one, context, 0, INFINITY, 1.0f));

    IconAtlas* grid = make_atlas(&png, 4, 2);
    // Cell 5 with four columns is column 1, row 1: the second quarter across, the lower half down.
    auto cell5 = atlas_cell_uv(*grid, context, 5, 0.0f, 1.0f);
    ASSERT_TRUE(cell5);
    EXPECT_EQ(cell5->second, (ui::Rect{{0.25f, 0.5f}, {0.5f, 1.0f}}));
    EXPECT_FALSE(atlas_cell_uv(*grid, context, 8, 0.0f, 1.0f));
    // 65,536 × 65,536 is 2^32, one more than 32 bits can hold.
    IconAtlas* huge = make_atlas(&png, 0x10000, 0x10000);
    EXPECT_FALSE(atlas_cell_uv(*huge, context, 5, 0.0f, 1.0f));  // columns × rows overflows
}

TEST(IconAtlas, RefusedPicturesDrawNothingAndAreNotRetried) {
    // Grey has no RGB channels and the linear format has 16-bit samples; the decoder accepts
    // neither.
    static std::vector<std::uint8_t> grey = test_support::encode_test_png(4, 4, PNG_FORMAT_GRAY);
    static std::vector<std::uint8_t> deep =
        test_support::encode_test_png(4, 4, PNG_FORMAT_RGBA | PNG_FORMAT_FLAG_LINEAR);
    ui::Context context;
    for (auto* png : {&grey, &deep}) {
        IconAtlas* atlas = make_atlas(png, 1, 1);
        EXPECT_FALSE(atlas_cell_uv(*atlas, context, 0, 0.0f, 1.0f));
        *png = test_support::encode_test_png(4, 4, PNG_FORMAT_RGBA);  // same bytes' place, now valid
        // The assignment may have moved the bytes, so the view is renewed. The atlas now holds a
        // valid PNG, and only the used-up once flag keeps it refused.
        atlas->png = *png;
        EXPECT_FALSE(atlas_cell_uv(*atlas, context, 0, 0.0f, 1.0f));
    }
}

}  // namespace
}  // namespace tarvel::olvan
