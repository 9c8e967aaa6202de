/*
 * Pins what mesh preparation and view construction promise: scaled copies, bounds that ignore NaN,
 * one winding for both vertex orders, and a definite fatal text for each broken input. Fatal stops
 * are caught as text and compared with the shared constants.
 */
#include "raster-kit/surface/prepared_mesh.hpp"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "raster-kit/surface/fatal_text.hpp"
#include "raster-kit/surface/surface_view.hpp"
#include "test-support/raster_frames/fatal_stop.hpp"

namespace tarvel::raster {
namespace {

// The indices run in argument order, so swapping two arguments reverses the winding.
Mesh triangle(Vertex a, Vertex b, Vertex c) { return {{0, 1}, {0, 1, 2}, {a, b, c}}; }

TEST(PrepareMesh, ScalesPositionsSwapsColoursAndWidensBounds) {
    // At scale 2, x values 1 and 3 give bounds 2 to 6, and y values 2, 1 and 5 give 2 to 10. The
    // vertex with the NaN x still supplies the largest y.
    const Mesh mesh = triangle({1, 2, 0.25f, 0.5f, pack_pixel(1, 2, 3, 4)}, {3, 1, 0, 0, 0}, {NAN, 5, 0, 0, 0});
    Point low{FLT_MAX, FLT_MAX};
    Point high{-FLT_MAX, -FLT_MAX};
    const PreparedMesh swapped = prepare_mesh(true, 2.0f, mesh, low, high);
    EXPECT_EQ(swapped.vertices[0].colour, pack_pixel(3, 2, 1, 4));
    EXPECT_EQ(swapped.vertices[0].x, 2.0f);
    EXPECT_EQ(swapped.vertices[0].y, 4.0f);
    EXPECT_EQ(swapped.vertices[0].u, 0.25f);  // texture coordinates are not scaled
    EXPECT_EQ(low.x, 2.0f);                   // the NaN never replaced a bound
    EXPECT_EQ(high.x, 6.0f);
    EXPECT_EQ(low.y, 2.0f);
    EXPECT_EQ(high.y, 10.0f);
    EXPECT_EQ(mesh.vertices[0].x, 1.0f);  // the caller's mesh is untouched

    // The bounds carry on from the first call; only the colour matters here.
    const PreparedMesh kept = prepare_mesh(false, 1.0f, mesh, low, high);
    EXPECT_EQ(kept.vertices[0].colour, pack_pixel(1, 2, 3, 4));
}

TEST(PrepareMesh, NormalisesWindingSoBothOrdersGiveTheSameTriangle) {
    const Vertex a{0, 0, 0, 0, 0};
    const Vertex b{4, 0, 0, 0, 0};
    const Vertex c{0, 4, 0, 0, 0};
    Point low{FLT_MAX, FLT_MAX};
    Point high{-FLT_MAX, -FLT_MAX};
    const PreparedMesh one = prepare_mesh(false, 1.0f, triangle(a, b, c), low, high);
    // Before preparation this order has cross product 0 × 0 − 4 × 4 = −16; swapping the last two
    // indices makes it 16.
    const PreparedMesh other = prepare_mesh(false, 1.0f, triangle(a, c, b), low, high);
    for (const PreparedMesh* mesh : {&one, &other}) {
        const Vertex& p0 = mesh->vertices[mesh->indices[0]];
        const Vertex& p1 = mesh->vertices[mesh->indices[1]];
        const Vertex& p2 = mesh->vertices[mesh->indices[2]];
        EXPECT_GE((p1.x - p0.x) * (p2.y - p0.y) - (p1.y - p0.y) * (p2.x - p0.x), 0.0f);
    }
}

TEST(PrepareMesh, BrokenIndexListsAreFatal) {
    struct Case {
        std::vector<std::uint32_t> indices;
        std::string_view text;
    };
    // Three vertices make 3 the first index out of range. The second list has only valid indices,
    // but 4 % 3 leaves one over.
    const Case cases[] = {
        {{0, 1, 3}, fatal_text::mesh_index},
        {{0, 1, 2, 0}, fatal_text::incomplete_triangle},
    };
    for (const auto& c : cases) {
        Mesh mesh = triangle({}, {}, {});
        mesh.indices = c.indices;
        Point low{};
        Point high{};
        EXPECT_EQ(test_support::fatal_stop_text([&] { (void)prepare_mesh(false, 1.0f, mesh, low, high); }), c.text);
    }
}

TEST(SurfaceView, ZeroSidesAreFatalWidthFirst) {
    Pixel pixel = 0;
    // Both sides are zero, so getting the width text proves that width is tested first.
    EXPECT_EQ(test_support::fatal_stop_text([&] { (void)make_surface_view(&pixel, 1, 0, 0); }),
              fatal_text::width_positive);
    EXPECT_EQ(test_support::fatal_stop_text([&] { (void)make_surface_view(&pixel, 1, 1, 0); }),
              fatal_text::height_positive);
    const SurfaceView view = make_surface_view(&pixel, 1, 3, 2);
    EXPECT_EQ(view.max_x, 2u);
    EXPECT_EQ(view.max_y, 1u);
}

}  // namespace
}  // namespace tarvel::raster
