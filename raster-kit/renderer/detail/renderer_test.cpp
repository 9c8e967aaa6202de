/*
 * Runs small frames through the renderer and checks how many layers were rendered, which tiles
 * were flagged, which texture generations were given out and which pixels reached the target. Many
 * tests send several frames through one renderer, because each result depends on the cache and
 * textures the frame before left behind; white_texture is therefore sent with the first frame and
 * not repeated. Tests of bad input catch the fatal stop and compare its text. Tile numbers in the
 * expectations are row-major indices of 64-pixel tiles.
 */
#include "raster-kit/renderer/renderer.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <numeric>
#include <string_view>

#include "raster-kit/mesh/detail/render.hpp"
#include "raster-kit/surface/fatal_text.hpp"
#include "test-support/raster_frames/fatal_stop.hpp"

namespace tarvel::raster {
namespace {

constexpr TextureKey white_key{0, 1};
// Non-zero, so a target pixel that was wrongly cleared can be told from one that was left alone.
constexpr Pixel backdrop = 0xFF204060u;

// The position stays empty, which makes the entry a whole image; tests assign a position
// afterwards to turn it into a patch.
TextureSet whole_texture(TextureKey key, std::size_t w, std::size_t h, Pixel fill) {
    return {key, {w, h, std::vector<Pixel>(w * h, fill)}, {}, std::nullopt};
}

TextureUpdates white_texture() { return {{whole_texture(white_key, 1, 1, opaque_white)}, {}}; }

// Two triangles share the edge between vertices 1 and 2. The default clip is larger than any frame
// used here, so it cuts nothing off.
ClippedPrimitive rectangle(float x0, float y0, float x1, float y1, Pixel colour, ClipRect clip = {0, 0, 1e6f, 1e6f}) {
    Mesh mesh{white_key,
              {0, 1, 2, 2, 1, 3},
              {{x0, y0, 0, 0, colour}, {x1, y0, 0, 0, colour}, {x0, y1, 0, 0, colour}, {x1, y1, 0, 0, colour}}};
    return {clip, std::move(mesh)};
}

struct Target {
    std::size_t width;
    std::size_t height;
    std::vector<Pixel> pixels;
    Target(std::size_t w, std::size_t h) : width(w), height(h), pixels(w * h, backdrop) {}
    // The view points into this object's pixels, so the Target must outlive it and the vector must
    // not be reallocated meanwhile.
    SurfaceView view() { return make_surface_view(pixels.data(), pixels.size(), width, height); }
};

// The tiles whose flag has `bit`, as indices.
std::vector<std::size_t> tiles_with(const RasterRenderer& r, std::uint8_t bit) {
    std::vector<std::size_t> tiles;
    for (std::size_t i = 0; i < r.dirty_tiles.size(); ++i) {
        if ((r.dirty_tiles[i] & bit) != 0) tiles.push_back(i);
    }
    return tiles;
}

TEST(Identity, MixIsTheIntegerFinaliser) { EXPECT_EQ(identity_mix(1), 0x688990C0u); }

// Follows one key through the counter: the whole image takes 1, the patch takes 2, a patch for an
// unknown key takes nothing, and setting the key again after a free takes 3.
TEST(Textures, PatchesWholeSetsAndFreesTakeGenerations) {
    RasterRenderer r = create_raster_renderer(false);
    const TextureKey key{1, 5};
    apply_texture_delta(r, std::vector{whole_texture(key, 4, 4, 0x11111111u)});
    EXPECT_EQ(r.texture_generations.at(key), 1u);
    TextureSet patch = whole_texture(key, 2, 2, 0x22222222u);
    patch.position = PatchPosition{1, 1};
    apply_texture_delta(r, std::vector{patch});
    EXPECT_EQ(r.texture_generations.at(key), 2u);
    const auto& pixels = r.textures.at(key).pixels;
    for (std::size_t i = 0; i < 16; ++i) {
        // A 2x2 patch at (1, 1) in a texture 4 wide covers 1 * 4 + 1 = 5 and 6 in the first row,
        // then 9 and 10 in the next.
        const bool patched = i == 5 || i == 6 || i == 9 || i == 10;
        EXPECT_EQ(pixels[i], patched ? 0x22222222u : 0x11111111u) << i;
    }
    TextureSet stray = patch;
    stray.key = {1, 6};
    apply_texture_delta(r, std::vector{stray});
    EXPECT_FALSE(r.textures.contains(stray.key));
    EXPECT_EQ(r.generation_counter, 2u);

    free_textures(r, std::vector{key});
    EXPECT_FALSE(r.texture_generations.contains(key));
    apply_texture_delta(r, std::vector{whole_texture(key, 1, 1, 0)});
    // Not 1 again: the counter runs on after a free, so a layer drawn with the old texture cannot
    // match the new one.
    EXPECT_EQ(r.texture_generations.at(key), 3u);

    RasterRenderer swapped = create_raster_renderer(true);
    apply_texture_delta(swapped, std::vector{whole_texture(key, 1, 1, pack_pixel(10, 20, 30, 40))});
    // Only the first and third channels change places, 10 with 30; the second and fourth stay as
    // they were.
    EXPECT_EQ(swapped.textures.at(key).pixels[0], pack_pixel(30, 20, 10, 40));
}

// A texture that only gained texels no layer sampled keeps its generation, so the layers drawn with
// it stay cached; any other change renders them again.
TEST(Textures, OnlyAChangeToSampledTexelsRendersTheLayersAgain) {
    struct Case {
        const char* name;
        bool keeps_sampled_texels;
        std::uint64_t layers_rendered;
    };
    for (const Case& c : {Case{"glyphs added", true, 0}, Case{"pixels replaced", false, 1}}) {
        RasterRenderer r = create_raster_renderer(false);
        Target target(64, 64);
        const std::vector primitives{rectangle(4, 4, 20, 20, pack_pixel(200, 0, 0, 255))};
        render_primitives(r, target.view(), primitives, {{whole_texture(white_key, 2, 1, opaque_white)}, {}}, 1.0f);
        TextureSet more = whole_texture(white_key, 2, 1, opaque_white);
        // Texel 1 alone changes. The rectangle's vertices all carry the same zero texture
        // coordinates, so its layer does not depend on this texel.
        more.image.pixels[1] = pack_pixel(0, 0, 255, 255);
        // The flag decides, not a comparison of pixels: with false, the layer is rendered again
        // although the texel it uses is the same.
        more.keeps_sampled_texels = c.keeps_sampled_texels;
        render_primitives(r, target.view(), primitives, {{more}, {}}, 1.0f);
        EXPECT_EQ(renderer_counters(r).layers_rendered, c.layers_rendered) << c.name;
    }
}

TEST(Textures, BrokenUpdatesAreFatal) {
    TextureSet mismatched = whole_texture({0, 1}, 2, 2, 0);
    // Leaves 3 pixels for a 2x2 image.
    mismatched.image.pixels.pop_back();
    // Zero pixels do match an area of 0 x 0, so this entry passes the size check and reaches the
    // one for empty images.
    TextureSet empty = whole_texture({0, 1}, 0, 0, 0);
    TextureSet outside = whole_texture({0, 1}, 2, 2, 0);
    // In the 4x4 texture the first patch pixel lands on 3 * 4 + 3 = 15, the last one; the next
    // would be 16 and must stop.
    outside.position = PatchPosition{3, 3};
    struct Case {
        const char* name;
        TextureSet entry;
        std::string_view text;
    };
    const Case cases[] = {
        {"size and pixel count differ", mismatched, fatal_text::image_size_mismatch},
        {"empty whole image", empty, fatal_text::empty_image},
        {"patch past the pixels", outside, fatal_text::texture_index},
    };
    for (const auto& c : cases) {
        RasterRenderer r = create_raster_renderer(false);
        // The texture has to exist first, since a patch for an unknown key is skipped without a
        // stop.
        apply_texture_delta(r, std::vector{whole_texture({0, 1}, 4, 4, 0)});
        EXPECT_EQ(test_support::fatal_stop_text([&] { apply_texture_delta(r, std::vector{c.entry}); }), c.text)
            << c.name;
    }
    RasterRenderer exhausted = create_raster_renderer(false);
    // At the largest value the next generation would wrap to 0, so taking one must stop instead.
    exhausted.generation_counter = ~std::uint64_t{0};
    EXPECT_EQ(test_support::fatal_stop_text([&] {
                  apply_texture_delta(exhausted, std::vector{whole_texture({0, 1}, 1, 1, 0)});
              }),
              fatal_text::generations_exhausted);
}

TEST(RenderTiled, FrameArgumentsAreCheckedInOrder) {
    struct Case {
        std::size_t width;
        std::size_t height;
        float ppp;
        std::string_view text;
    };
    // The first case breaks all three rules at once and the next two mend them one by one, so each
    // text proves which check comes first. NaN is there because it is neither positive nor below
    // or equal to zero.
    const Case cases[] = {
        {0, 0, 0.0f, fatal_text::width_positive},
        {1, 0, 0.0f, fatal_text::height_positive},
        {1, 1, 0.0f, fatal_text::pixels_per_point_positive},
        {1, 1, NAN, fatal_text::pixels_per_point_positive},
    };
    for (const auto& c : cases) {
        RasterRenderer r = create_raster_renderer(false);
        EXPECT_EQ(test_support::fatal_stop_text([&] { render_tiled(r, c.width, c.height, {}, {}, c.ppp); }), c.text);
    }
}

TEST(RenderTiled, UnchangedFramesRenderNothingAndMovesDirtyOldAndNewTiles) {
    RasterRenderer r = create_raster_renderer(false);
    const Pixel red = pack_pixel(200, 0, 0, 255);
    const Pixel blue = pack_pixel(0, 0, 200, 255);
    // In a grid 4 tiles across, the red square lies in tile 0 and the blue one, from x 150 to 170,
    // in tile 2, which spans 128 to 191.
    std::vector<ClippedPrimitive> frame{rectangle(10, 10, 20, 20, red), rectangle(150, 10, 170, 30, blue)};
    render_tiled(r, 256, 128, frame, white_texture(), 1.0f);
    EXPECT_EQ(r.layers_rendered, 2u);
    EXPECT_EQ(tiles_with(r, tile_dirty), (std::vector<std::size_t>{0, 2}));
    EXPECT_EQ(tiles_with(r, tile_covered), (std::vector<std::size_t>{0, 2}));

    render_tiled(r, 256, 128, frame, {}, 1.0f);
    EXPECT_EQ(r.layers_rendered, 0u);
    EXPECT_TRUE(tiles_with(r, tile_dirty).empty());
    EXPECT_EQ(tiles_with(r, tile_covered), (std::vector<std::size_t>{0, 2}));

    // The red square moves one pixel: from tile 0 into tiles 0 and 1 (it now crosses x = 64).
    frame[0] = rectangle(55, 10, 65, 20, red);
    render_tiled(r, 256, 128, frame, {}, 1.0f);
    frame[0] = rectangle(56, 10, 66, 20, red);
    // Only this second move is checked. The old layer spans 55 to 65 and the new one 56 to 66, so
    // both touch tiles 0 and 1, while the blue layer is reused and its tile 2 stays clean.
    render_tiled(r, 256, 128, frame, {}, 1.0f);
    EXPECT_EQ(r.layers_rendered, 1u);
    EXPECT_EQ(tiles_with(r, tile_dirty), (std::vector<std::size_t>{0, 1}));
}

// Each step changes one input while the squares themselves stay the same, and expects all three
// layers to be rendered again rather than taken from the cache.
TEST(RenderTiled, PaintOrderTextureGenerationsAndSizeMakeNewIdentities) {
    RasterRenderer r = create_raster_renderer(false);
    const Pixel grey = pack_pixel(90, 90, 90, 255);
    std::vector<ClippedPrimitive> frame{rectangle(0, 0, 8, 8, grey), rectangle(10, 0, 18, 8, grey)};
    render_tiled(r, 64, 64, frame, white_texture(), 1.0f);

    frame.insert(frame.begin(), rectangle(30, 30, 31, 31, grey));
    render_tiled(r, 64, 64, frame, {}, 1.0f);
    EXPECT_EQ(r.layers_rendered, 3u) << "a new head shifts every paint order";

    // The patch writes the white that is already there. The layers are still rendered again,
    // because the generation moves even when the pixels do not.
    TextureSet patch = whole_texture(white_key, 1, 1, opaque_white);
    patch.position = PatchPosition{0, 0};
    render_tiled(r, 64, 64, frame, {{patch}, {}}, 1.0f);
    EXPECT_EQ(r.layers_rendered, 3u) << "a patched texture re-renders its users";

    render_tiled(r, 64, 64, frame, {}, 2.0f);
    EXPECT_EQ(r.layers_rendered, 3u) << "a new scale";
    // One pixel more than a single tile gives a second column. The resize also empties the cache,
    // so layers of the same shape are all rendered anew.
    render_tiled(r, 65, 64, frame, {}, 2.0f);
    EXPECT_TRUE(r.resized);
    EXPECT_EQ(r.tiles_across, 2u);
    EXPECT_EQ(r.layers_rendered, 3u);
}

TEST(RenderTiled, SkipsWhatCannotBeDrawn) {
    const Pixel grey = pack_pixel(90, 90, 90, 255);
    ClippedPrimitive no_indices = rectangle(0, 0, 8, 8, grey);
    std::get<Mesh>(no_indices.content).indices.clear();
    ClippedPrimitive no_vertices = rectangle(0, 0, 8, 8, grey);
    // The six indices now point past an empty vertex list, yet the mesh is expected to be skipped,
    // not to stop the frame with an index error.
    std::get<Mesh>(no_vertices.content).vertices.clear();
    struct Case {
        const char* name;
        ClippedPrimitive primitive;
        std::uint64_t rendered;
    };
    // A count of 0 means the primitive was dropped without a stop. The last two cases sit on
    // either side of the widest layer that is still drawn, 8192.
    const Case cases[] = {
        {"paint callback", {{0, 0, 8, 8}, PaintCallback{7}}, 0},
        {"no indices", no_indices, 0},
        {"no vertices", no_vertices, 0},
        {"clip right of the frame", rectangle(0, 0, 8, 8, grey, {300, 0, 400, 8}), 0},
        {"inverted clip", rectangle(0, 0, 8, 8, grey, {8, 8, 0, 0}), 0},
        {"NaN clip", rectangle(0, 0, 8, 8, grey, {NAN, NAN, NAN, NAN}), 0},
        {"infinite clip uses the bounds", rectangle(0, 0, 8, 8, grey, {-INFINITY, -INFINITY, INFINITY, INFINITY}), 1},
        {"layer 8192 wide", rectangle(0, 0, 8192, 1, grey), 1},
        {"layer 8193 wide", rectangle(0, 0, 8193, 1, grey), 0},
    };
    for (const auto& c : cases) {
        RasterRenderer r = create_raster_renderer(false);
        // The frame is 9000 wide so that its own edge does not shorten the 8193-wide layer to an
        // allowed width.
        render_tiled(r, 9000, 16, std::span(&c.primitive, 1), white_texture(), 1.0f);
        EXPECT_EQ(r.layers_rendered, c.rendered) << c.name;
    }
}

// Layers wider than 4096 pixels, or meshes spanning more than 4096, are drawn with 2 fractional bits.
TEST(RenderTiled, WideLayersAndMeshesUseTheLargePrecision) {
    // A thin sloped triangle whose coverage differs between the two precisions, found by search.
    TextureStore store;
    store.emplace(white_key, make_raster_texture({1, 1, {opaque_white}}, {}, false));
    const Pixel colour = pack_pixel(5, 5, 5, 255);
    std::vector<Vertex> triangle;
    std::vector<Pixel> normal_pixels;
    std::vector<Pixel> large_pixels;
    // Both images start out empty and so equal, which lets the loop begin; it ends at the first
    // triangle that the two precisions draw differently. If none of the 500 attempts gives one,
    // the assertion below ends the test, since the cases could then prove nothing.
    for (int attempt = 0; attempt < 500 && normal_pixels == large_pixels; ++attempt) {
        const float t = static_cast<float>(attempt) * 0.0137f;
        triangle = {{1.1f + t, 1.3f, 0, 0, colour}, {40.7f, 3.1f + t, 0, 0, colour}, {2.9f, 30.3f - t, 0, 0, colour}};
        PreparedMesh mesh{white_key, {0, 1, 2}, triangle};
        const Vertex& a = mesh.vertices[0];
        const Vertex& b = mesh.vertices[1];
        const Vertex& c = mesh.vertices[2];
        // The rasterizers are called directly here, without frame preparation, so the test itself
        // puts the corners in one winding. For the first attempt it compares 1.8 * 1.8 = 3.24 with
        // 29 * 39.6 = 1148.4 and keeps the order.
        if ((c.x - a.x) * (b.y - a.y) > (c.y - a.y) * (b.x - a.x)) std::swap(mesh.indices[1], mesh.indices[2]);
        for (auto* pixels : {&normal_pixels, &large_pixels}) {
            pixels->assign(64 * 64, 0);
            const SurfaceView view = make_surface_view(pixels->data(), pixels->size(), 64, 64);
            if (pixels == &normal_pixels) rasterize_mesh(SimdLevel::scalar, store, view, {0, 0, 64, 64}, mesh, 0, 0);
            else rasterize_large_mesh(SimdLevel::scalar, store, view, {0, 0, 64, 64}, mesh, 0, 0);
        }
    }
    ASSERT_NE(normal_pixels, large_pixels);

    struct Case {
        const char* name;
        float far_x;   // a degenerate triangle out to here widens the layer
        float near_x;  // and back to here widens the mesh's extent
        bool large;
    };
    // Rounded outwards, 0.9 to 4095.1 becomes 0 to 4096, the widest layer at normal precision.
    // Reaching 4096.1 makes it 4097, though the mesh extent is only 4095.2. In the last case the
    // clip at 0 holds the layer to 4096 while the mesh spans 4106, so the extent alone must
    // trigger the change.
    const Case cases[] = {
        {"layer 4096 wide", 4095.1f, 0.9f, false},
        {"layer 4097 wide, mesh extent under 4096", 4096.1f, 0.9f, true},
        {"layer 4096 wide, mesh extent over 4096", 4096, -10, true},
    };
    for (const auto& c : cases) {
        std::vector<Vertex> vertices = triangle;
        // Two corners of the added triangle coincide, so it has no area and draws nothing but
        // still stretches the bounds.
        vertices.insert(vertices.end(),
                        {{c.near_x, 0, 0, 0, colour}, {c.far_x, 0, 0, 0, colour}, {c.far_x, 0, 0, 0, colour}});
        RasterRenderer r = create_raster_renderer(false);
        const ClippedPrimitive primitive{{0, 0, 5000, 64}, Mesh{white_key, {0, 1, 2, 3, 4, 5}, vertices}};
        Target target(4200, 64);
        // Starts transparent instead of with the backdrop, so the presented pixels can be compared
        // with the images rasterized directly above.
        std::fill(target.pixels.begin(), target.pixels.end(), 0);
        render_primitives(r, target.view(), std::span(&primitive, 1), white_texture(), 1.0f);
        const std::vector<Pixel>& expected = c.large ? large_pixels : normal_pixels;
        bool same = true;
        for (std::size_t y = 0; y < 64; ++y) {
            // Compares the top left 64x64 corner, where the sloped triangle lies; a target row is
            // 4200 pixels long, a reference row 64.
            for (std::size_t x = 0; x < 64; ++x) same = same && target.pixels[y * 4200 + x] == expected[y * 64 + x];
        }
        EXPECT_TRUE(same) << c.name;
    }
}

TEST(RenderTiled, TransparentLayersOccupyNoTileAndVanishedLayersClearTheirTilesOnce) {
    RasterRenderer r = create_raster_renderer(false);
    // The first square has colour 0 and leaves only zero pixels, so it is cached but gets no tile.
    // The second, at x 70, lies in tile 1.
    std::vector<ClippedPrimitive> frame{rectangle(0, 0, 8, 8, 0), rectangle(70, 0, 78, 8, pack_pixel(9, 9, 9, 255))};
    Target target(128, 64);
    render_primitives(r, target.view(), frame, white_texture(), 1.0f);
    EXPECT_EQ(r.primitive_cache.size(), 2u);
    EXPECT_EQ(tiles_with(r, tile_covered), (std::vector<std::size_t>{1}));

    // The removed layer's tile is dirty and still covered in the next frame, then neither in the
    // one after, once the layer has left the cache.
    frame.pop_back();
    std::vector<Pixel> before = target.pixels;
    render_primitives(r, target.view(), frame, {}, 1.0f);
    EXPECT_EQ(tiles_with(r, tile_dirty), (std::vector<std::size_t>{1}));
    EXPECT_EQ(target.pixels, before) << "the cleared tile is presented once more, as transparent";
    render_tiled(r, 128, 64, frame, {}, 1.0f);
    EXPECT_TRUE(tiles_with(r, tile_covered).empty());
}

// The frame's primitives are prepared by the worker threads too: a broken mesh that a worker takes
// must stop the frame on the frame's thread with the renderer's own text, not end the process, and
// the frame must not be left while a worker still prepares another primitive of it. The first case
// is the fuzz find: three broken meshes, one frame.
TEST(RenderTiled, ABrokenMeshAnywhereInTheFrameStopsOnTheFramesThread) {
    const Pixel grey = pack_pixel(90, 90, 90, 255);
    const auto broken = [&](std::vector<std::uint32_t> indices) {
        // The rectangle has vertices 0 to 3, so an index of 4 is the first one past the end, and a
        // list of four indices is not a whole number of triangles.
        ClippedPrimitive primitive = rectangle(1, 1, 9, 9, grey);
        std::get<Mesh>(primitive.content).indices = std::move(indices);
        return primitive;
    };
    const auto frame_of = [&](std::size_t count, std::vector<std::size_t> broken_at,
                              std::vector<std::uint32_t> indices) {
        std::vector<ClippedPrimitive> frame;
        for (std::size_t i = 0; i < count; ++i) {
            // Lays the squares out 8 to a row in steps of 8 pixels: number 47 starts at (56, 40),
            // so 48 of them just fit the 64x48 frame.
            const auto x = static_cast<float>(i % 8 * 8);
            const auto y = static_cast<float>(i / 8 * 8);
            frame.push_back(rectangle(x, y, x + 7, y + 7, grey));
        }
        for (const std::size_t at : broken_at) frame[at] = broken(indices);
        return frame;
    };
    std::vector<std::size_t> every_one(48);
    std::iota(every_one.begin(), every_one.end(), 0);
    struct Case {
        const char* name;
        std::vector<ClippedPrimitive> frame;
        std::string_view text;
    };
    const Case cases[] = {
        {"three meshes indexing past their vertices", frame_of(3, {0, 1, 2}, {0, 1, 4}), fatal_text::mesh_index},
        {"the first of 48", frame_of(48, {0}, {0, 1, 4}), fatal_text::mesh_index},
        {"the last of 48", frame_of(48, {47}, {0, 1, 4}), fatal_text::mesh_index},
        {"every one of 48", frame_of(48, every_one, {0, 1, 4}), fatal_text::mesh_index},
        {"an incomplete triple in the middle of 48", frame_of(48, {24}, {0, 1, 2, 3}), fatal_text::incomplete_triangle},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int round = 0; round < 8; ++round) {  // the thread that takes the broken mesh varies
            // A new renderer each round, so no layer cached by an earlier round can change which
            // primitives are prepared.
            RasterRenderer r = create_raster_renderer(false);
            EXPECT_EQ(test_support::fatal_stop_text([&] { render_tiled(r, 64, 48, c.frame, white_texture(), 1.0f); }),
                      c.text);
        }
    }
}

TEST(PresentTiles, NeedsTheFrameSizeAndLeavesUncoveredPixels) {
    RasterRenderer r = create_raster_renderer(false);
    Target early(4, 4);
    present_tiles(r, early.view());  // nothing rendered yet: nothing to do
    EXPECT_EQ(early.pixels, std::vector<Pixel>(16, backdrop));

    // A frame without primitives still fixes the size that present_tiles compares with.
    render_tiled(r, 100, 50, {}, {}, 1.0f);
    // 125 * 40 is 5000, the same pixel count as 100 * 50, so a check of the count alone would let
    // this target through.
    Target same_count(125, 40);
    EXPECT_EQ(test_support::fatal_stop_text([&] { present_tiles(r, same_count.view()); }),
              fatal_text::target_size_mismatch);
    Target other(100, 49);
    EXPECT_EQ(test_support::fatal_stop_text([&] { present_tiles(r, other.view()); }), fatal_text::target_size_mismatch);
    Target right(100, 50);
    present_tiles(r, right.view());
    EXPECT_EQ(right.pixels, std::vector<Pixel>(5000, backdrop)) << "a frame without primitives";
}

// The target is composited over, never cleared: a reused one drifts, a restored one equals a fresh
// renderer's frame.
TEST(PresentTiles, ReusedTargetDriftsAndARestoredOneMatchesAFreshRenderer) {
    // Translucent on purpose: an opaque colour would look the same however often it was
    // composited.
    const Pixel veil = pack_pixel(0, 0, 60, 100);
    const std::vector<ClippedPrimitive> frame{rectangle(4, 4, 40, 40, veil)};
    RasterRenderer cached = create_raster_renderer(false);
    Target reused(64, 64);
    render_primitives(cached, reused.view(), frame, white_texture(), 1.0f);
    const Pixel once = reused.pixels[10 * 64 + 10];
    // The layer is reused from the cache, but the covered tile is presented again, so the veil is
    // blended over its own earlier result.
    render_primitives(cached, reused.view(), frame, {}, 1.0f);
    EXPECT_NE(reused.pixels[10 * 64 + 10], once);

    // A target back at the backdrop must get the right picture from the cached accumulation alone,
    // although no layer is rendered in this frame.
    Target restored(64, 64);
    render_primitives(cached, restored.view(), frame, {}, 1.0f);
    RasterRenderer fresh = create_raster_renderer(false);
    Target fresh_target(64, 64);
    render_primitives(fresh, fresh_target.view(), frame, white_texture(), 1.0f);
    EXPECT_EQ(restored.pixels, fresh_target.pixels);
    EXPECT_EQ(restored.pixels[10 * 64 + 10], once);
}

TEST(RenderPrimitives, ExtremeFrameShapesIndexTheirLastTile) {
    struct Case {
        std::size_t width;
        std::size_t height;
    };
    // With 64-pixel tiles these give grids of 1x256, 256x1 and 128x128, which exercise the tile
    // index with a single column, a single row and many of both.
    const Case cases[] = {{1, 16384}, {16384, 1}, {8192, 8192}};
    const Pixel colour = pack_pixel(1, 2, 3, 255);
    for (const auto& c : cases) {
        RasterRenderer r = create_raster_renderer(false);
        Target target(c.width, c.height);
        const auto w = static_cast<float>(c.width);
        const auto h = static_cast<float>(c.height);
        // Covers just the bottom right pixel, so only the last tile may be flagged as covered.
        const std::vector<ClippedPrimitive> frame{rectangle(w - 1, h - 1, w, h, colour)};
        render_primitives(r, target.view(), frame, white_texture(), 1.0f);
        EXPECT_EQ(target.pixels.back(), colour) << c.width << "x" << c.height;
        EXPECT_EQ(tiles_with(r, tile_covered), (std::vector<std::size_t>{r.dirty_tiles.size() - 1}));
    }
}

}  // namespace
}  // namespace tarvel::raster
