/*
 * Holds the vector levels to the scalar one, byte for byte. The run kernels are compared on short
 * buffers of random pixels, and the mesh loops on random meshes drawn over the same backdrop at
 * each level. Levels the processor lacks are passed over, so a run on an older machine checks less
 * without failing. The generators have fixed seeds, which makes a failing length or trial
 * repeatable with the same build.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>

#include "raster-kit/color/detail/kernels.hpp"
#include "raster-kit/mesh/detail/render.hpp"

namespace tarvel::raster {
namespace {

// Scalar is left out because it is the reference the others are compared with.
constexpr SimdLevel vector_levels[] = {SimdLevel::sse41, SimdLevel::avx2};

const char* level_name(SimdLevel level) { return level == SimdLevel::sse41 ? "sse4.1" : "avx2"; }

// Under an emulated processor (qemu-x86_64 -cpu ...) the test run names the level detection must pick.
TEST(SimdLevels, DetectionPicksTheExpectedLevel) {
    // The variable holds the level's enum value as a decimal number. When it is unset the test is
    // skipped, since the right answer depends on the machine.
    const char* expected = std::getenv("TARVEL_EXPECT_SIMD_LEVEL");
    if (expected == nullptr) GTEST_SKIP() << "no expected level given";
    EXPECT_EQ(static_cast<int>(detect_simd_level()), std::atoi(expected));
}

std::vector<Pixel> random_pixels(std::mt19937& random, std::size_t n) {
    std::vector<Pixel> pixels(n);
    for (Pixel& p : pixels) {
        const std::uint32_t a = random() & 0xFF;
        // Scaling by a / 255 keeps each channel at or below alpha, as premultiplied pixels need:
        // with alpha 128, a channel of 255 becomes 128 and one of 100 becomes 50.
        p = pack_pixel((random() & 0xFF) * a / 255, (random() & 0xFF) * a / 255, (random() & 0xFF) * a / 255, a);
    }
    return pixels;
}

// Runs of 1 to 17 pixels at the very end of their buffer: the vector steps and the one-pixel tails
// must give the scalar bytes, and nothing past the run may be touched (the buffer ends there).
TEST(SimdLevels, RunKernelsEqualTheScalarOnesForEveryRunLength) {
    std::mt19937 random(17);
    for (const SimdLevel level : vector_levels) {
        // Running a kernel the processor does not support would end the whole test program with an
        // illegal instruction.
        if (!simd_level_supported(level)) continue;
        // These lengths leave every possible remainder after steps of two or four pixels. Length 1
        // runs the tail alone, and 17 is four steps of four and one pixel more.
        for (std::size_t n = 1; n <= 17; ++n) {
            // The first colour has alpha 0 but is not black, so it takes the additive path. The
            // others cover translucent, opaque and pure darkening blends.
            for (const Pixel colour : {pack_pixel(100, 30, 0, 0), pack_pixel(10, 20, 30, 40), pack_pixel(1, 2, 3, 255),
                                       pack_pixel(0, 0, 0, 128)}) {
                const std::vector<Pixel> destination = random_pixels(random, n);
                std::vector<Pixel> expected = destination;
                // Built from source_over itself and not from the scalar span, so this check ties
                // the kernels to the blend formula as well as to each other.
                for (Pixel& p : expected) p = source_over(colour, p);
                std::vector<Pixel> blended = destination;
                solid_blend_span(level, blended, colour);
                ASSERT_EQ(blended, expected) << level_name(level) << " blend run " << n;

                const std::vector<Pixel> source = random_pixels(random, n);
                std::vector<Pixel> scalar_copy = destination;
                std::vector<Pixel> level_copy = destination;
                tinted_copy_span(SimdLevel::scalar, source, colour, scalar_copy);
                tinted_copy_span(level, source, colour, level_copy);
                ASSERT_EQ(level_copy, scalar_copy) << level_name(level) << " tinted copy " << n;

                std::vector<Pixel> scalar_rows = destination;
                std::vector<Pixel> level_rows = destination;
                composite_rows(SimdLevel::scalar, source, scalar_rows);
                composite_rows(level, source, level_rows);
                ASSERT_EQ(level_rows, scalar_rows) << level_name(level) << " composite " << n;

                // A ramp that leaves 0..1 at both ends, and a NaN start.
                for (const float start : {-0.3f, 0.2f, NAN}) {
                    // The first four numbers are the step, the second four the start. Lane 0
                    // climbs from -0.3 past 0 at the third step, or from 0.2 past 1 at the eighth.
                    // Lane 1 falls from 1.1 and drops below 0 only at the sixteenth step, which
                    // the longest run just reaches.
                    GradientState scalar_state{{{0.11f, -0.07f, 0.093f, 0.05f}}, {{start, 1.1f, 0.4f, 0.7f}}};
                    GradientState level_state = scalar_state;
                    std::vector<Pixel> scalar_ramp = destination;
                    std::vector<Pixel> level_ramp = destination;
                    tinted_gradient_span(SimdLevel::scalar, colour, scalar_state, scalar_ramp);
                    tinted_gradient_span(level, colour, level_state, level_ramp);
                    ASSERT_EQ(level_ramp, scalar_ramp) << level_name(level) << " gradient " << n;
                    // Lane 0 is left out because it may hold NaN, which compares unequal even to
                    // itself.
                    for (int k = 1; k < 4; ++k) {
                        ASSERT_EQ(level_state.current.lane[k], scalar_state.current.lane[k]) << "gradient state " << n;
                    }
                }
            }
        }
    }
}

TEST(SimdLevels, GradientStateAdvancesByRepeatedAddition) {
    for (const SimdLevel level : {SimdLevel::scalar, SimdLevel::sse41, SimdLevel::avx2}) {
        if (!simd_level_supported(level)) continue;
        GradientState state{{{0.1f, 0.01f, 0.3f, 0.0f}}, {{0.0f, 0.5f, -1.0f, 1.0f}}};
        Lanes4 expected = state.current;
        // Each float addition rounds, so start + 7 × step could differ in the last bits. Adding
        // step by step gives the value that every level must match exactly.
        for (int i = 0; i < 7; ++i) expected = expected + state.step;
        // Seven pixels are an odd count, so the state has to pass correctly from the vector steps
        // to the one-pixel tail.
        std::vector<Pixel> run(7, 0);
        tinted_gradient_span(level, opaque_white, state, run);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(state.current.lane[k], expected.lane[k]);
    }
}

constexpr std::size_t canvas_side = 96;
// The store and the meshes must share this key, as a mesh whose texture is not found draws
// nothing.
constexpr TextureKey key{1, 3};

TextureStore store_with(std::mt19937& random, SamplingOptions options) {
    TextureStore store;
    // The 256 pixels fill a 16 by 16 image, the size that the division by 16 in random_mesh relies
    // on.
    Image image{16, 16, random_pixels(random, 256)};
    store.emplace(key, make_raster_texture(image, options, false));
    return store;
}

// A random mesh that reaches every span kind and both rectangle branches: triangles with uniform or
// varying colours and coordinates, translucent and opaque, rotated, clipped, degenerate and huge.
PreparedMesh random_mesh(std::mt19937& random, float huge) {
    // The range passes the 96-pixel canvas on both sides, so some shapes are cut by its edges.
    std::uniform_real_distribution<float> position(-20.0f, 110.0f);
    // Coordinates outside 0 to 1 bring the wrap modes into play.
    std::uniform_real_distribution<float> coordinate(-1.5f, 2.5f);
    PreparedMesh mesh{key, {}, {}};
    const auto colour = [&](bool opaque) {
        const std::uint32_t a = opaque ? 255 : random() & 0xFF;
        return pack_pixel((random() & 0xFF) * a / 255, (random() & 0xFF) * a / 255, (random() & 0xFF) * a / 255, a);
    };
    for (int shape = 0; shape < 24; ++shape) {
        const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
        // Kinds 0 and 1 are rectangles and 2 to 5 are single triangles. With 24 shapes each kind
        // comes up four times in a mesh.
        const int kind = shape % 6;
        const bool opaque = random() % 2 == 0;
        if (kind == 0 || kind == 1) {  // a rectangle: solid (kind 0) or textured, maybe texel-aligned
            // The left edge lies on a whole pixel or a quarter past it.
            const float x = std::floor(position(random)) + (random() % 2 ? 0.0f : 0.25f);
            const float y = std::floor(position(random));
            const float w = static_cast<float>(1 + random() % 17);
            const float h = static_cast<float>(1 + random() % 9);
            const Pixel c = colour(opaque);
            // Kind 0 gives all four corners the same coordinates, so the loop samples one texel
            // and treats the rectangle as a solid colour.
            const float u0 = kind == 0 ? 0.5f : static_cast<float>(random() % 8) / 16.0f;
            const float v0 = kind == 0 ? 0.5f : static_cast<float>(random() % 8) / 16.0f;
            // Dividing by the texture's 16 texels maps one texel to one pixel: a width of 8 spans
            // 0.5 of the texture. About one time in three the span is 1.5 times that, 12 texels
            // over 8 pixels, so the texture is shrunk.
            const float u1 = kind == 0 ? u0 : u0 + (random() % 3 == 0 ? w * 1.5f : w) / 16.0f;
            const float v1 = kind == 0 ? v0 : v0 + h / 16.0f;
            mesh.vertices.insert(
                mesh.vertices.end(),
                {{x, y, u0, v0, c}, {x + w, y, u1, v0, c}, {x, y + h, u0, v1, c}, {x + w, y + h, u1, v1, c}});
            // The two triangles share the diagonal and follow each other in the index list, which
            // is where the mesh loop looks for the second half of a rectangle.
            mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2, base + 2, base + 1, base + 3});
            continue;
        }
        Vertex v[3];
        const Pixel shared = colour(opaque);
        const float u = coordinate(random);
        for (Vertex& vertex : v) {
            // Every corner starts with the same colour and coordinates. Kind 2 keeps both, and the
            // lines below make one or both differ for the other kinds.
            vertex = {position(random), position(random), u, u, shared};
            if (kind == 3 || kind == 5) vertex.colour = colour(opaque);  // colours differ
            if (kind == 4 || kind == 5)
                vertex.u = coordinate(random), vertex.v = coordinate(random);  // coordinates differ
        }
        if (shape == 7) v[2] = v[1];                    // degenerate
        if (shape == 9) v[1].x = huge, v[2].y = -huge;  // huge
        // A position that is not finite makes triangle_job return nothing, so this triangle must
        // leave no mark at any level.
        if (shape == 11) v[0].x = NAN;                  // not finite
        if (shape == 13) v[1].u = NAN;                  // NaN coordinate
        mesh.vertices.insert(mesh.vertices.end(), {v[0], v[1], v[2]});
        mesh.indices.insert(mesh.indices.end(), {base, base + 1, base + 2});
    }
    // Winding as prepare_mesh leaves it: the setup draws only positive areas.
    for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
        const Vertex& p0 = mesh.vertices[mesh.indices[i]];
        const Vertex& p1 = mesh.vertices[mesh.indices[i + 1]];
        const Vertex& p2 = mesh.vertices[mesh.indices[i + 2]];
        // Swapping two corners reverses the winding. For (0,0), (0,4), (4,0) the left side is 4 ×
        // 4 = 16 and the right side 0, so the last two are swapped. A NaN makes the comparison
        // false and leaves the order alone.
        if ((p2.x - p0.x) * (p1.y - p0.y) > (p2.y - p0.y) * (p1.x - p0.x))
            std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
    }
    return mesh;
}

TEST(SimdLevels, RandomMeshesGiveIdenticalBytesAtEveryLevel) {
    std::mt19937 random(2025);
    const SamplingOptions samplings[] = {{filter_nearest, 0, wrap_clamp, 0},
                                         {filter_linear, 0, wrap_repeat, 0},
                                         {filter_linear, 0, wrap_mirrored_repeat, 0},
                                         {filter_linear, 0, wrap_clamp, 0}};
    for (int trial = 0; trial < 120; ++trial) {
        const TextureStore store = store_with(random, samplings[trial % 4]);
        // Every third trial uses the large form. As 3 and 4 share no factor, each of the four
        // samplings meets both forms within 12 trials.
        const bool large = trial % 3 == 0;
        const PreparedMesh mesh = random_mesh(random, large ? 0x1p44f : 5000.0f);
        // The fractional clip covers columns 7 to 80 and rows 3 to 89, since the minimum is
        // truncated and the maximum rounded up.
        const ClipRect clip = trial % 2 ? ClipRect{0, 0, 96, 96} : ClipRect{7.5f, 3.2f, 80.6f, 90.0f};
        const std::vector<Pixel> backdrop = random_pixels(random, canvas_side * canvas_side);
        const auto draw = [&](SimdLevel level) {
            // Each level starts from a fresh copy of the backdrop, because blending onto an
            // earlier level's result would make the comparison meaningless.
            std::vector<Pixel> pixels = backdrop;
            const SurfaceView view = make_surface_view(pixels.data(), pixels.size(), canvas_side, canvas_side);
            if (large) rasterize_large_mesh(level, store, view, clip, mesh, 0.5f, -0.25f);
            else rasterize_mesh(level, store, view, clip, mesh, 0.5f, -0.25f);
            return pixels;
        };
        const std::vector<Pixel> scalar = draw(SimdLevel::scalar);
        // Guards against a trial in which nothing is drawn, where all levels would agree
        // trivially.
        ASSERT_NE(scalar, backdrop);
        for (const SimdLevel level : vector_levels) {
            if (!simd_level_supported(level)) continue;
            ASSERT_EQ(draw(level), scalar) << level_name(level) << " trial " << trial;
        }
    }
}

}  // namespace
}  // namespace tarvel::raster
