/*
 * Checks the generated pictures by exact pixels: their sizes, that a second run gives the same
 * bits, the discs' clear outside, and the order of the lines along a body's outline. The pictures
 * are generated once and shared by the tests, which only read them. The last test goes through the
 * drawing call instead and counts the textures left in the context.
 */
#include "player-kit/stage/finish/finish_texture.hpp"

#include <gtest/gtest.h>

#include <array>

namespace tarvel::player_kit {
namespace {

const ui::Image& pixels_of(FinishKind kind) {
    // A function-local static is filled on the first call, so whichever test runs first pays for
    // all eight pictures.
    static const auto images = [] {
        std::array<ui::Image, finish_kind_count> all;
        for (FinishKind k = 0; k < finish_kind_count; ++k) all[k] = generate_finish_pixels(k);
        return all;
    }();
    return images[kind];
}

ui::Color32 at(const ui::Image& image, int x, int y) {
    return image.pixels[static_cast<std::size_t>(y) * image.width + x];
}

TEST(FinishTexture, SizesAndReproducibleRuns) {
    for (FinishKind k = 0; k < finish_kind_count; ++k) {
        const ui::Image& image = pixels_of(k);
        const bool round = k >= 4 && k <= 6;
        EXPECT_EQ(image.width, round ? 256 : 720) << int(k);
        EXPECT_EQ(image.height, round ? 256 : 192) << int(k);
        EXPECT_EQ(generate_finish_pixels(k), image) << "kind " << int(k) << " is bit-identical on a second run";
    }
}

TEST(FinishTexture, RoundKindsAreDiscs) {
    for (FinishKind k : {4, 5, 6}) {
        const ui::Image& image = pixels_of(k);
        for (auto [x, y] : std::array<std::pair<int, int>, 4>{{{0, 0}, {255, 0}, {0, 255}, {255, 255}}}) {
            EXPECT_EQ(at(image, x, y), (ui::Color32{0, 0, 0, 0})) << int(k) << " corner " << x << "," << y;
        }
        EXPECT_EQ(at(image, 128, 128).a, 255) << int(k) << " centre";
        for (int j = 0; j < 256; ++j) {
            for (int i = 0; i < 256; ++i) {
                // The same arithmetic as in the generator, so that pixels right at the rim fall on
                // the same side of 1.
                const float x = 2.0f * (i / 256.0f) - 1.0f, y = 2.0f * (j / 256.0f) - 1.0f;
                if (std::hypot(x, y) > 1.0f) {
                    ASSERT_EQ(at(image, i, j).a, 0) << int(k) << " outside at " << i << "," << j;
                }
            }
        }
    }
    // The drum head darkens sharply at the rim.
    const ui::Image& head = pixels_of(6);
    // Before noise the head's red is about 150 at the rim pixel and 213 at x = 200, where the rim
    // term is close to nothing.
    EXPECT_LT(at(head, 255, 128).r + 40, at(head, 200, 128).r);
}

TEST(FinishTexture, LongKindsEdgesAndBands) {
    for (FinishKind k : {0, 1}) {
        for (const ui::Color32& p : pixels_of(k).pixels) ASSERT_EQ(p.a, 255) << "fretboard kind " << int(k);
    }
    for (FinishKind k : {2, 3, 7})
        EXPECT_EQ(at(pixels_of(k), 0, 96).a, 0) << "middle row starts clear, kind " << int(k);
    for (FinishKind k : {2, 3}) {
        const ui::Color32 last = at(pixels_of(k), 719, 96);
        EXPECT_EQ(last.a, 255) << int(k);
        EXPECT_NE(last, ui::rgb(0x301D17)) << "shaded wood, kind " << int(k);
    }
    // Here the oval bound is the smallest distance, about -0.0082, which gives a shadow alpha near
    // 93.
    const ui::Color32 guard_end = at(pixels_of(7), 719, 96);
    EXPECT_EQ(guard_end.r, 0) << "the pickguard's last pixel is shadow";
    EXPECT_GT(guard_end.a, 0);
    EXPECT_LT(guard_end.a, 191);
    // In this row the outline lies slightly left of the picture, at about -0.004. The lean of the
    // curve reduces the distance at x = 0 to under 0.001, within the edge line's 0.003.
    EXPECT_EQ(at(pixels_of(3), 0, 0), ui::rgb(0x301D17)) << "the bass body's top row starts on its edge line";

    // From the outline inwards: shadow, edge line, binding, inner line, surface.
    const ui::Image& body = pixels_of(3);
    std::vector<ui::Color32> bands;
    for (int i = 0; i < 720; ++i) {
        const ui::Color32 p = at(body, i, 96);
        const bool shadow = p.r == 0 && p.g == 0 && p.b == 0 && p.a > 0;
        // The shadow's alpha changes from pixel to pixel, so all its shades are folded into one
        // marker colour.
        const ui::Color32 kind = shadow ? ui::Color32{0, 0, 0, 1} : p.a == 0 ? ui::Color32{} : p;
        // Only a change of colour adds an entry. Collecting stops at five because the shaded
        // surface that follows changes colour all the time.
        if (bands.empty() || (bands.back() != kind && bands.size() < 5)) bands.push_back(kind);
    }
    ASSERT_GE(bands.size(), 5u);
    EXPECT_EQ(bands[0], (ui::Color32{}));
    EXPECT_EQ(bands[1], (ui::Color32{0, 0, 0, 1}));
    EXPECT_EQ(bands[2], ui::rgb(0x301D17));
    EXPECT_EQ(bands[3], ui::rgb(0x9FD8C7));
    EXPECT_EQ(bands[4], ui::rgb(0x1C191A));
}

TEST(FinishTexture, AKindDrawnTwiceIsGeneratedOnce) {
    ui::Context context;
    ui::Painter painter(nullptr, {{0, 0}, {100, 100}}, 1.0f, nullptr, nullptr);
    draw_instrument_finish(context, painter, {{0, 0}, {50, 50}}, 5);
    draw_instrument_finish(context, painter, {{50, 0}, {100, 50}}, 5);
    draw_instrument_finish(context, painter, {{0, 50}, {50, 100}}, 6);
    const auto live = context.textures().live();
    // Three draws of two kinds must leave two textures.
    EXPECT_EQ(std::count_if(live.begin(), live.end(),
                            [](const ui::TextureHandle& t) { return t->name == "Instrument finish"; }),
              2);
    EXPECT_EQ(finish_texture(context, 5)->image, pixels_of(5));
}

}  // namespace
}  // namespace tarvel::player_kit
