/*
 * Builds small frame sequences with extreme or inconsistent input and runs each through the
 * encoder and check_frame_sequence. The helpers make textures, meshes and frames that share one
 * texture key, so a case spells out only what is unusual about it. A case passes when its bytes
 * decode, no level misbehaves and the stop text is the expected one. Given a corpus folder, the
 * test also writes out the encoded cases.
 */
#include "test-support/raster_frames/frame_check.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>

#include "raster-kit/surface/fatal_text.hpp"
#include "test-support/raster_frames/raster_frame.hpp"

namespace tarvel::test_support {
namespace {

using raster::ClippedPrimitive;
using raster::Mesh;
using raster::TextureKey;
using raster::TextureSet;
using raster::Vertex;

constexpr TextureKey atlas{0, 1};
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();

// Multiplying the index scatters the colours so that neighbouring texels differ, and the mask
// makes each one opaque: pixel 0 becomes 0xFF000000.
TextureSet texture(std::size_t w, std::size_t h, std::uint8_t wrap = raster::wrap_clamp) {
    std::vector<raster::Pixel> pixels(w * h);
    for (std::size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = static_cast<raster::Pixel>(i * 2654435761u) | 0xFF000000u;
    return {atlas, {w, h, std::move(pixels)}, {raster::filter_linear, 0, wrap, 0}, std::nullopt};
}

// The default clip reaches 10000, beyond the decoder's frame limit of 2048, so it cuts nothing
// inside the target.
ClippedPrimitive triangles(std::vector<Vertex> vertices, std::vector<std::uint32_t> indices,
                           raster::ClipRect clip = {0, 0, 1e4f, 1e4f}, TextureKey key = atlas) {
    return {clip, Mesh{key, std::move(indices), std::move(vertices)}};
}

// Corners in the order top left, top right, bottom left, bottom right. Indices {0, 1, 2, 2, 1, 3}
// therefore cover the whole rectangle and {0, 1, 2} its upper left half. The u0 and u1 values
// serve both texture axes.
std::vector<Vertex> fan(float x0, float y0, float x1, float y1, raster::Pixel colour, float u0 = 0, float u1 = 1) {
    return {{x0, y0, u0, u0, colour}, {x1, y0, u1, u0, colour}, {x0, y1, u0, u1, colour}, {x1, y1, u1, u1, colour}};
}

// Each frame uploads an 8 × 8 texture under the atlas key unless told otherwise, so the default
// mesh key finds its texture.
RasterFrame frame(std::uint32_t w, std::uint32_t h, std::vector<ClippedPrimitive> primitives,
                  std::vector<TextureSet> textures = {texture(8, 8)}, float ppp = 1.0f) {
    return {w, h, ppp, std::move(primitives), {std::move(textures), {}}};
}

// Hostile frames: each case must be drawn alike at every level, skipped, or stopped with a known text.
TEST(FrameCheck, HostileFramesAreDrawnSkippedOrStoppedAlikeAtEveryLevel) {
    const raster::Pixel grey = 0x80404040u;
    struct Case {
        const char* name;
        std::vector<RasterFrame> frames;
        // An empty text means that the levels must get through every frame without stopping.
        std::string_view stop = {};
    };
    std::vector<Case> cases;
    // The first three triples each hold a NaN, infinite or huge corner. The last one, {1, 2, 8},
    // has ordinary corners only, so normal drawing is also checked after the extreme ones.
    cases.push_back({"NaN, infinite and huge positions",
                     {frame(96, 64,
                            {triangles({{nan, 1, 0, 0, grey},
                                        {40, 2, 0, 0, grey},
                                        {3, 40, 0, 0, grey},
                                        {inf, 0, 0, 0, grey},
                                        {1e20f, 5, 0, 0, grey},
                                        {5, -1e20f, 0, 0, grey},
                                        {0x1p44f, 3, 0, 0, grey},
                                        {3, 0x1p45f, 0, 0, grey},
                                        {0, 0, 0, 0, grey}},
                                       {0, 1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 8})})}});
    // From -3.3 to 7.9 the coordinates span 11.2 texture widths, so both edges are passed. All
    // three frames go to the same renderers and replace the texture under one key, each with
    // another wrap mode; the last uses NaN and infinity as coordinates.
    cases.push_back({"texture coordinates out of range in each wrap mode",
                     {frame(64, 64, {triangles(fan(1, 1, 60, 60, 0xFFFFFFFFu, -3.3f, 7.9f), {0, 1, 2, 2, 1, 3})},
                            {texture(8, 8, raster::wrap_clamp)}),
                      frame(64, 64, {triangles(fan(1, 1, 60, 61, 0xFFFFFFFFu, -3.3f, 7.9f), {0, 1, 2, 2, 1, 3})},
                            {texture(8, 8, raster::wrap_repeat)}),
                      frame(64, 64, {triangles(fan(1, 1, 60, 62, 0xFFFFFFFFu, nan, inf), {0, 1, 2, 2, 1, 3})},
                            {texture(8, 8, raster::wrap_mirrored_repeat)})}});
    // The four corners have indices 0 to 3, so 4 is the first one past the end.
    cases.push_back({"indices past the vertices",
                     {frame(32, 32, {triangles(fan(0, 0, 9, 9, grey), {0, 1, 4})})},
                     raster::fatal_text::mesh_index});
    cases.push_back({"incomplete triple",
                     {frame(32, 32, {triangles(fan(0, 0, 9, 9, grey), {0, 1, 2, 3})})},
                     raster::fatal_text::incomplete_triangle});
    cases.push_back({"clips inverted, outside, NaN",
                     {frame(32, 32,
                            {triangles(fan(0, 0, 9, 9, grey), {0, 1, 2}, {20, 20, 2, 2}),
                             triangles(fan(0, 0, 9, 9, grey), {0, 1, 2}, {-50, -50, -10, -10}),
                             triangles(fan(0, 0, 9, 9, grey), {0, 1, 2}, {nan, 0, 30, 30})})}});
    // No frame uploads the key {1, 99}. The case expects no stop, so the mesh has to be passed
    // over.
    cases.push_back(
        {"missing texture", {frame(32, 32, {triangles(fan(0, 0, 9, 9, grey), {0, 1, 2}, {0, 0, 32, 32}, {1, 99})})}});
    cases.push_back({"zero width", {frame(0, 16, {})}, raster::fatal_text::width_positive});
    cases.push_back(
        {"zero pixels per point", {frame(16, 16, {}, {}, 0.0f)}, raster::fatal_text::pixels_per_point_positive});
    // The corners run from -3000 to 5000 in x, an extent of 8000, on a target with the largest
    // sides the decoder accepts.
    cases.push_back(
        {"largest frame, extent over 4096",
         {frame(2048, 2048,
                {triangles({{-3000, -10, 0, 0, grey}, {5000, 1000, 1, 0, grey}, {100, 3000, 0, 1, 0xFF00FFFFu}},
                           {0, 1, 2})})}});
    cases.push_back(
        {"1 × 1 and 1024 × 1024 textures",
         {frame(80, 80, {triangles(fan(0.5f, 0.5f, 70.5f, 70.5f, 0xFFFFFFFFu), {0, 1, 2, 2, 1, 3})}, {texture(1, 1)}),
          frame(80, 80, {triangles(fan(0.25f, 0, 80, 79.5f, 0xC0FFFFFFu), {0, 1, 2, 2, 1, 3})},
                {texture(1024, 1024)})}});
    // The width is changed after the pixels were made: 5 × 4 asks for 20 pixels while 16 are
    // there. The encoder writes size and pixel count separately, so the mismatch survives the
    // round trip.
    TextureSet mismatched = texture(4, 4);
    mismatched.image.width = 5;
    cases.push_back({"texture size disagrees with its pixels",
                     {frame(16, 16, {}, {mismatched})},
                     raster::fatal_text::image_size_mismatch});
    // `c` must stay a reference: the corpus file name is its index, worked out from its address
    // within `cases`.
    for (const Case& c : cases) {
        const auto bytes = encode_frames(c.frames);
        const FrameCheckReport report = check_frame_sequence(bytes);
        EXPECT_TRUE(report.decoded) << c.name;
        EXPECT_EQ(report.fault, "") << c.name;
        EXPECT_EQ(report.stop, c.stop) << c.name;
        // TARVEL_FUZZ_CORPUS names a folder that receives the cases as seeds for the fuzz target.
        if (const char* corpus = std::getenv("TARVEL_FUZZ_CORPUS")) {
            std::ofstream file(std::string(corpus) + "/" + std::to_string(&c - cases.data()), std::ios::binary);
            file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        }
    }
}

}  // namespace
}  // namespace tarvel::test_support
