/*
 * These tests run the mesh rasterizer at the scalar level on small in-memory canvases and compare
 * the resulting pixels. Most go through draw, which fills a canvas, rasterizes one mesh onto it
 * and hands the canvas back. The rectangle tests also call rasterize_mesh directly, to put two
 * meshes on one canvas or to use another size and texture, and one test calls is_axis_aligned_quad
 * without drawing. Many expected values follow from the coverage rule: a pixel is judged by its
 * centre, so pixel (2, 2) stands for the point (2.5, 2.5).
 */
#include "raster-kit/mesh/detail/render.hpp"

#include <gtest/gtest.h>

#include <random>

#include "raster-kit/raster/detail/rect.hpp"

namespace tarvel::raster {
namespace {

// Meshes built by mesh_of use this key unless told otherwise, so white_store must register its
// texture under the same one or those meshes draw nothing.
constexpr TextureKey white_key{0, 1};
// Untouched pixels are recognised by equality with this value, so a coverage check needs a drawn
// colour that leaves a different result.
constexpr Pixel backdrop = 0xFF402010u;

TextureStore white_store() {
    TextureStore store;
    // One opaque white texel leaves vertex colours unchanged, which is why the tests can expect
    // the vertex colour itself in the canvas.
    store.emplace(white_key, make_raster_texture({1, 1, {opaque_white}}, {}, false));
    return store;
}

// The view points into the pixel vector, so the canvas has to outlive the view and the vector must
// not be resized while the view is in use.
struct Canvas {
    std::size_t width;
    std::size_t height;
    std::vector<Pixel> pixels;
    Canvas(std::size_t w, std::size_t h, Pixel fill) : width(w), height(h), pixels(w * h, fill) {}
    SurfaceView view() { return make_surface_view(pixels.data(), pixels.size(), width, height); }
    // Rows are stored one after another without a bounds check: on a canvas 32 wide, at(32, 0)
    // would read pixel (0, 1).
    Pixel at(std::size_t x, std::size_t y) const { return pixels[y * width + x]; }
};

PreparedMesh mesh_of(std::vector<Vertex> vertices, std::vector<std::uint32_t> indices, TextureKey key = white_key) {
    return {key, std::move(indices), std::move(vertices)};
}

// The canvas is 32 by 32 and the mesh offset is zero, so vertex positions are canvas coordinates
// and the default clip admits the whole canvas.
Canvas draw(const PreparedMesh& mesh, const TextureStore& store, ClipRect clip = {0, 0, 32, 32},
            Pixel fill = backdrop) {
    Canvas canvas(32, 32, fill);
    rasterize_mesh(SimdLevel::scalar, store, canvas.view(), clip, mesh, 0.0f, 0.0f);
    return canvas;
}

// A clockwise triangle over the box's pixels (1..6, 1..6), centre pixel (2, 2) inside.
std::vector<Vertex> triangle(Pixel c0, Pixel c1, Pixel c2, float u = 0, float v = 0) {
    // The slanted side is the line x + y = 13, so a pixel lies beyond it when the sum of its
    // centre coordinates exceeds 13.
    return {{0.5f, 0.5f, u, v, c0}, {12.5f, 0.5f, u, v, c1}, {0.5f, 12.5f, u, v, c2}};
}

TEST(RasterizeMesh, ClassifiedTrianglesWriteTheirRule) {
    const TextureStore store = white_store();
    const Pixel red = pack_pixel(255, 0, 0, 255);
    const Pixel green = pack_pixel(0, 255, 0, 255);
    const Pixel blue = pack_pixel(0, 0, 255, 255);
    struct Case {
        const char* name;
        std::vector<Vertex> vertices;
        Pixel at_corner;  // pixel (1, 1), nearest to vertex 0
    };
    // An expected value of 0 means that the corner pixel is not compared. The last case lowers a
    // single vertex to alpha 254, enough to make the triangle not fully opaque.
    const Case cases[] = {
        {"solid opaque",
         triangle(pack_pixel(10, 20, 30, 255), pack_pixel(10, 20, 30, 255), pack_pixel(10, 20, 30, 255)),
         pack_pixel(10, 20, 30, 255)},
        {"solid blend", triangle(pack_pixel(10, 20, 30, 40), pack_pixel(10, 20, 30, 40), pack_pixel(10, 20, 30, 40)),
         source_over(pack_pixel(10, 20, 30, 40), backdrop)},
        {"vertex colour opaque", triangle(red, green, blue), 0},
        {"vertex colour blend", triangle(red, green, pack_pixel(0, 0, 254, 254)), 0},
    };
    for (const auto& c : cases) {
        const Canvas canvas = draw(mesh_of(c.vertices, {0, 1, 2}), store);
        if (c.at_corner != 0) {
            EXPECT_EQ(canvas.at(1, 1), c.at_corner) << c.name;
        }
        // The centre of pixel (0, 0) falls exactly on vertex 0, where the left and top sides
        // exclude it; the centre of (12, 12) sums to 25, far past the slanted side at 13.
        EXPECT_EQ(canvas.at(0, 0), backdrop) << c.name;
        EXPECT_EQ(canvas.at(12, 12), backdrop) << c.name;
    }
    // A ramp from red: the pixel nearest vertex 0 is mostly red, opaque in the opaque case.
    const Canvas ramp = draw(mesh_of(triangle(red, green, blue), {0, 1, 2}), store);
    // The centre (1.5, 1.5) is 1/12 of the way towards green and 1/12 towards blue, leaving 10/12
    // of red, about 212 of 255, so the bound of 200 leaves room for rounding.
    EXPECT_GT(channel(ramp.at(1, 1), 0), 200u);
    EXPECT_EQ(alpha(ramp.at(1, 1)), 255u);
}

TEST(RasterizeMesh, DrawsNothingWithoutIndicesTextureOrClip) {
    const TextureStore store = white_store();
    const auto colour = pack_pixel(9, 9, 9, 255);
    struct Case {
        const char* name;
        PreparedMesh mesh;
        ClipRect clip;
    };
    // Each case breaks one precondition: an empty index list, a key that the store does not hold,
    // a clip whose left and right are both 5, or a triangle without area.
    const Case cases[] = {
        {"no indices", mesh_of(triangle(colour, colour, colour), {}), {0, 0, 32, 32}},
        {"texture missing", mesh_of(triangle(colour, colour, colour), {0, 1, 2}, {1, 7}), {0, 0, 32, 32}},
        {"empty clip", mesh_of(triangle(colour, colour, colour), {0, 1, 2}), {5, 0, 5, 32}},
        {"all positions equal",
         mesh_of({{1, 1, 0, 0, colour}, {1, 1, 0, 0, colour}, {1, 1, 0, 0, colour}}, {0, 1, 2}),
         {0, 0, 32, 32}},
    };
    for (const auto& c : cases) {
        const Canvas canvas = draw(c.mesh, store, c.clip);
        // Counting the whole canvas catches a stray write anywhere, since the opaque drawn colour
        // differs from the backdrop.
        EXPECT_EQ(std::count(canvas.pixels.begin(), canvas.pixels.end(), backdrop), 32 * 32) << c.name;
    }
}

TEST(RasterizeMesh, ClipBoxTruncatesMinimumAndCeilsMaximum) {
    const Pixel colour = pack_pixel(1, 2, 3, 255);
    // One triangle covering the whole target: the clip alone decides.
    const PreparedMesh mesh =
        mesh_of({{-5, -5, 0, 0, colour}, {60, -5, 0, 0, colour}, {-5, 60, 0, 0, colour}}, {0, 1, 2});
    const Canvas canvas = draw(mesh, white_store(), {10.2f, 0, 20.7f, 5});
    for (std::size_t y = 0; y < 32; ++y) {
        for (std::size_t x = 0; x < 32; ++x) {
            // The left clip edge 10.2 truncates to column 10, and the right edge 20.7 rounds up to
            // an exclusive 21, so columns 10 to 20 remain; the bottom edge 5 leaves rows 0 to 4.
            // Centres in that box sum to at most 25, well inside the triangle's slanted side x + y
            // = 55.
            const bool inside = x >= 10 && x <= 20 && y <= 4;
            ASSERT_EQ(canvas.at(x, y) == colour, inside) << x << "," << y;
        }
    }
}

TEST(RasterizeMesh, SkipsTrianglesItCannotDrawAndDrawsTheNext) {
    const Pixel colour = pack_pixel(1, 2, 3, 255);
    // Indices past the vertices and an incomplete last triple, as only a direct caller could pass them.
    const Canvas canvas = draw(mesh_of(triangle(colour, colour, colour), {0, 7, 2, 0, 1, 2, 1, 2}), white_store());
    // Only the middle triple can colour this pixel, so the check shows that the bad first triple
    // is stepped over and does not end the loop.
    EXPECT_EQ(canvas.at(2, 2), colour);
}

TEST(RasterizeMesh, SkipsANonFiniteTriangleAndDrawsTheNext) {
    const Pixel colour = pack_pixel(1, 2, 3, 255);
    auto vertices = triangle(colour, colour, colour);
    // One NaN coordinate spoils the first triangle only; the copy appended below has its own
    // vertices 3 to 5, so a coloured pixel must come from the second.
    vertices[1].x = NAN;
    auto second = triangle(colour, colour, colour);
    vertices.insert(vertices.end(), second.begin(), second.end());
    const Canvas canvas = draw(mesh_of(vertices, {0, 1, 2, 3, 4, 5}), white_store());
    EXPECT_EQ(canvas.at(2, 2), colour);
}

// Random jittered grids drawn additively: every pixel inside is drawn by exactly one triangle.
TEST(RasterizeMesh, SharedEdgesOfRandomMeshesAreDrawnOnce) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> jitter(-1.4f, 1.4f);
    // With alpha 0, source-over keeps the destination and adds the source, so each layer raises
    // the first channel by one: a gap reads 0 and a pixel drawn twice reads 2.
    const Pixel one = pack_pixel(1, 0, 0, 0);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<Vertex> vertices;
        for (int gy = 0; gy < 6; ++gy) {
            for (int gx = 0; gx < 6; ++gx) {
                // Points on the rim are not jittered, so the outline stays the exact square from 2
                // to 27 and covers pixels 2 to 26 in every trial.
                const bool edge = gx == 0 || gy == 0 || gx == 5 || gy == 5;
                const float x = 2.0f + gx * 5.0f + (edge ? 0.0f : jitter(random));
                const float y = 2.0f + gy * 5.0f + (edge ? 0.0f : jitter(random));
                vertices.push_back({x, y, 0, 0, one});
            }
        }
        std::vector<std::uint32_t> indices;
        for (std::uint32_t gy = 0; gy < 5; ++gy) {
            for (std::uint32_t gx = 0; gx < 5; ++gx) {
                // Each grid row holds six vertices. Cell 0 becomes triangles 0, 1, 7 and 0, 7, 6,
                // which share the diagonal from 0 to 7.
                const std::uint32_t a = gy * 6 + gx;
                indices.insert(indices.end(), {a, a + 1, a + 7, a, a + 7, a + 6});
            }
        }
        // The canvas starts at zero rather than at the backdrop, so the pixel value is itself the
        // number of layers drawn.
        const Canvas canvas = draw(mesh_of(vertices, indices), white_store(), {0, 0, 32, 32}, 0);
        for (std::size_t y = 0; y < 32; ++y) {
            for (std::size_t x = 0; x < 32; ++x) {
                const bool inside = x >= 2 && x < 27 && y >= 2 && y < 27;
                ASSERT_EQ(canvas.at(x, y), inside ? one : 0u) << trial << ": " << x << "," << y;
            }
        }
    }
}

// The two triangles share the diagonal from the top right to the bottom left corner: vertices 3
// and 4 repeat 2 and 1. Callers pass x0 below x1 and y0 below y1 to get the corner order that the
// fast path recognises.
std::vector<Vertex> rectangle(float x0, float y0, float x1, float y1, Pixel colour, float u0 = 0, float v0 = 0,
                              float u1 = 0, float v1 = 0) {
    return {{x0, y0, u0, v0, colour}, {x1, y0, u1, v0, colour}, {x0, y1, u0, v1, colour},
            {x0, y1, u0, v1, colour}, {x1, y0, u1, v0, colour}, {x1, y1, u1, v1, colour}};
}

TEST(RectanglePath, EqualsItsTwoTrianglesOnRandomRectangles) {
    std::mt19937 random(11);
    std::uniform_real_distribution<float> coordinate(-2.0f, 30.0f);
    std::uniform_int_distribution<std::uint32_t> byte(0, 255);
    const TextureStore store = white_store();
    for (int trial = 0; trial < 400; ++trial) {
        float xs[2] = {coordinate(random), coordinate(random)};
        float ys[2] = {coordinate(random), coordinate(random)};
        // A coordinate of 7.3 becomes 7.5 here, and in the next line the float just below 7.5,
        // which tests both sides of the tie at a centre.
        if (trial % 5 == 0) xs[0] = std::floor(xs[0]) + 0.5f;  // edges through pixel centres
        if (trial % 5 == 1) ys[1] = std::nextafter(std::floor(ys[1]) + 0.5f, 0.0f);
        if (xs[0] == xs[1] || ys[0] == ys[1]) continue;
        // Odd trials force alpha 255 and take the opaque fill, while even trials draw a random
        // alpha and mostly blend.
        const Pixel colour = pack_pixel(byte(random), byte(random), byte(random), trial % 2 ? 255 : byte(random));
        const auto vertices = rectangle(std::min(xs[0], xs[1]), std::min(ys[0], ys[1]), std::max(xs[0], xs[1]),
                                        std::max(ys[0], ys[1]), colour);
        const Canvas together = draw(mesh_of(vertices, {0, 1, 2, 3, 4, 5}), store);
        Canvas apart(32, 32, backdrop);
        // A mesh of three indices has no following triangle to pair with, so each half takes the
        // ordinary triangle path. Blended pixels on the diagonal match only if the halves do not
        // overlap there.
        for (const std::uint32_t first : {0u, 3u}) {
            rasterize_mesh(SimdLevel::scalar, store, apart.view(), {0, 0, 32, 32},
                           mesh_of(vertices, {first, first + 1, first + 2}), 0, 0);
        }
        ASSERT_EQ(together.pixels, apart.pixels) << "trial " << trial;
    }
}

TEST(RectanglePath, FirstColumnWhoseCentreTheTrianglesCoverIsKept) {
    const Pixel colour = pack_pixel(5, 6, 7, 255);
    const Canvas canvas =
        draw(mesh_of(rectangle(0.49999997f, 0.5f, 2.5f, 2.5f, colour), {0, 1, 2, 3, 4, 5}), white_store());
    // The left bound lies just below the centre 0.5, so column 0 is covered. The top bound is
    // exactly 0.5 and leaves row 0 out, while the right and bottom bounds of 2.5 include the
    // centres they touch.
    EXPECT_EQ(canvas.at(0, 1), colour);
    EXPECT_EQ(canvas.at(2, 2), colour);
    EXPECT_EQ(canvas.at(1, 0), backdrop);
}

TEST(RectanglePath, RecognisesOnlyDiagonalPairsWithGrowingCoordinates) {
    const auto quad = [](std::vector<Vertex> v) {
        QuadTriangle first;
        QuadTriangle next;
        for (int k = 0; k < 3; ++k) {
            first[k] = v[k];
            next[k] = v[k + 3];
        }
        // Bounds of the first triangle are enough: three different corners of a rectangle already
        // reach both extremes on each axis.
        FloatBounds bounds{std::min({v[0].x, v[1].x, v[2].x}), std::min({v[0].y, v[1].y, v[2].y}),
                           std::max({v[0].x, v[1].x, v[2].x}), std::max({v[0].y, v[1].y, v[2].y})};
        return is_axis_aligned_quad(bounds, first, next);
    };
    const Pixel c = opaque_white;
    auto other_colour = rectangle(0, 0, 8, 8, c);
    // Only the last vertex of the second triangle changes, so this case passes only if the colour
    // comparison reaches past the first triangle.
    other_colour[5].colour = 0;
    struct Case {
        const char* name;
        std::vector<Vertex> vertices;
        bool rectangle;
    };
    // In the shared side case the triangles together name all four corners, but they have the two
    // top ones in common, which form a side and not a diagonal.
    const Case cases[] = {
        {"diagonal 1-2",
         {{0, 0, 0, 0, c}, {8, 0, 0, 0, c}, {0, 8, 0, 0, c}, {0, 8, 0, 0, c}, {8, 0, 0, 0, c}, {8, 8, 0, 0, c}},
         true},
        {"shared side",
         {{0, 0, 0, 0, c}, {8, 0, 0, 0, c}, {0, 8, 0, 0, c}, {8, 0, 0, 0, c}, {0, 0, 0, 0, c}, {8, 8, 0, 0, c}},
         false},
        {"u falls with x", rectangle(0, 0, 8, 8, c, 1, 0, 0, 1), false},
        {"u grows with x", rectangle(0, 0, 8, 8, c, 0, 0, 1, 1), true},
        {"second colour differs", other_colour, false},
    };
    for (const auto& k : cases) EXPECT_EQ(quad(k.vertices), k.rectangle) << k.name;
}

// A 64 × 64 linear texture of distinct texels: the copy branch gives exact texels, sampling blends.
TEST(RectanglePath, TexelAlignedRectanglesCopyTexels) {
    TextureStore store;
    Image image{64, 64, {}};
    for (std::uint32_t y = 0; y < 64; ++y) {
        // The largest component is 63 * 4 = 252, so each texel fits its bytes and differs from its
        // neighbours.
        for (std::uint32_t x = 0; x < 64; ++x) image.pixels.push_back(pack_pixel(x * 4, y * 4, 0, 255));
    }
    const TextureKey key{1, 9};
    store.emplace(key, make_raster_texture(image, {filter_linear, 0, wrap_clamp, 0}, false));
    const Pixel tint = pack_pixel(255, 255, 255, 255);
    struct Case {
        const char* name;
        float shift;
        bool copied;
    };
    // A shift of 0.25 still starts at column 10 and samples texel position 5.5, a texel centre. A
    // shift of 0.75 starts at column 11 and samples at 5.75, so linear filtering mixes neighbours.
    const Case cases[] = {
        {"on texel centres", 0.0f, true}, {"a quarter right", 0.25f, true}, {"three quarters right", 0.75f, false}};
    for (const auto& c : cases) {
        Canvas canvas(40, 40, backdrop);
        const auto vertices =
            rectangle(10 + c.shift, 20, 18 + c.shift, 30, tint, 5 / 64.0f, 7 / 64.0f, 13 / 64.0f, 17 / 64.0f);
        rasterize_mesh(SimdLevel::scalar, store, canvas.view(), {0, 0, 40, 40},
                       mesh_of(vertices, {0, 1, 2, 3, 4, 5}, key), 0, 0);
        bool exact = true;
        for (std::uint32_t k = 0; k < 10; ++k) {
            for (std::uint32_t i = 0; i < 8; ++i) {
                // The coordinates span texels 5 to 13 over 8 columns and 7 to 17 over 10 rows, one
                // texel per pixel, so a copy puts texel (5 + i, 7 + k) at pixel (10 + i, 20 + k).
                exact = exact && canvas.at(10 + i, 20 + k) == pack_pixel((5 + i) * 4, (7 + k) * 4, 0, 255);
            }
        }
        EXPECT_EQ(exact, c.copied) << c.name;
        EXPECT_EQ(canvas.at(9, 20), backdrop) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::raster
