/*
 * Turns a toolkit mesh into the renderer's own copy: positions become pixels, colours take output
 * order, and each triangle gets one winding. Bounds are widened in the same pass, after scaling,
 * so they are in pixels too. They are never reset here, so the caller seeds them and can gather
 * several meshes into one pair.
 */
#include "raster-kit/surface/prepared_mesh.hpp"

#include <utility>

#include "base-core/invariant.hpp"
#include "raster-kit/surface/detail/float_rules.hpp"
#include "raster-kit/surface/fatal_text.hpp"

namespace tarvel::raster {

namespace {

void widen_bounds(const Vertex& vertex, Point& bounds_min, Point& bounds_max) {
    bounds_min.x = min_passing_nan(bounds_min.x, vertex.x);
    bounds_min.y = min_passing_nan(bounds_min.y, vertex.y);
    bounds_max.x = max_passing_nan(bounds_max.x, vertex.x);
    bounds_max.y = max_passing_nan(bounds_max.y, vertex.y);
}

// Swaps the last two indices of every triangle with a negative cross product, so that the setup can
// draw only triangles of positive area and a triangle looks the same in either winding.
void normalise_winding(PreparedMesh& mesh) {
    const std::size_t count = mesh.indices.size();
    if (count % 3 != 0) base::invariant_failure(fatal_text::incomplete_triangle);
    // Checked before the loop below, which reads vertices through these indices without a test of
    // its own.
    for (const std::uint32_t index : mesh.indices) {
        if (index >= mesh.vertices.size()) base::invariant_failure(fatal_text::mesh_index);
    }
    for (std::size_t i = 0; i < count; i += 3) {
        const Vertex& p0 = mesh.vertices[mesh.indices[i]];
        const Vertex& p1 = mesh.vertices[mesh.indices[i + 1]];
        const Vertex& p2 = mesh.vertices[mesh.indices[i + 2]];
        const float ax = p1.x - p0.x;
        const float ay = p1.y - p0.y;
        const float bx = p2.x - p0.x;
        const float by = p2.y - p0.y;
        // With p0 (0,0), p1 (0,4), p2 (4,0) this compares 16 > 0 and swaps. Zero-area triangles
        // and comparisons with NaN are false, so their order stays.
        if (bx * ay > by * ax) std::swap(mesh.indices[i + 1], mesh.indices[i + 2]);
    }
}

}  // namespace

PreparedMesh prepare_mesh(bool swap_rb, float pixels_per_point, const Mesh& mesh, Point& bounds_min,
                          Point& bounds_max) {
    PreparedMesh prepared{mesh.texture, mesh.indices, mesh.vertices};
    for (Vertex& vertex : prepared.vertices) {
        vertex.x *= pixels_per_point;
        vertex.y *= pixels_per_point;
        if (swap_rb) vertex.colour = swap_red_blue(vertex.colour);
        widen_bounds(vertex, bounds_min, bounds_max);
    }
    normalise_winding(prepared);
    return prepared;
}

}  // namespace tarvel::raster
