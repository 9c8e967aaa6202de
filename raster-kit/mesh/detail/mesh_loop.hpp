/*
 * Walks the index list three at a time and turns each triangle into a job: offset positions,
 * bounds, corner colours and coordinates. What turns out to be constant is worked out once and
 * stored in the job, so the span routine need not interpolate it. The job must therefore be filled
 * in before a routine is called, and which fields are set depends on the branch taken. Triangles
 * are drawn in index order, which matters wherever translucent ones overlap.
 */
#pragma once
// The mesh loop every processor level runs: per triangle, classify what varies across it (texture
// coordinates, colour, opacity) and hand it to the cheapest span routine that gives the right pixels;
// a uniformly coloured pair forming an axis-aligned rectangle goes to the rectangle routines.
// Included only by the files that instantiate a level.

#include <algorithm>
#include <cmath>

#include "raster-kit/mesh/detail/spans.hpp"
#include "raster-kit/raster/detail/rect.hpp"
#include "raster-kit/surface/prepared_mesh.hpp"

namespace tarvel::raster::detail {

// The box is half-open: x1 and y1 lie one past the last pixel. Minimums are truncated and maximums
// rounded up, so a pixel the clip only partly covers is kept: 7.5 to 80.6 gives 7 to 81. Clamping
// to the target is what keeps later writes inside its memory.
[[nodiscard]] inline PixelBox mesh_pixel_clip(const ClipRect& clip, const SurfaceView& target) {
    const auto w = static_cast<std::int64_t>(target.width);
    const auto h = static_cast<std::int64_t>(target.height);
    const auto clamp = [](std::int64_t v, std::int64_t high) { return v < 0 ? 0 : (v > high ? high : v); };
    return {clamp(truncate_to_i64(clip.min_x), w), clamp(truncate_to_i64(clip.min_y), h),
            clamp(truncate_to_i64(std::ceil(clip.max_x)), w), clamp(truncate_to_i64(std::ceil(clip.max_y)), h)};
}

// Adds the offsets just as triangle_job does, so the corners equal the job's bounds exactly and
// can be compared with them as floats. The three indices must already be known to be valid.
[[nodiscard]] inline QuadTriangle quad_triangle(const PreparedMesh& mesh, std::size_t first, float ox, float oy) {
    QuadTriangle triangle;
    for (std::size_t k = 0; k < 3; ++k) {
        triangle[k] = mesh.vertices[mesh.indices[first + k]];
        triangle[k].x += ox;
        triangle[k].y += oy;
    }
    return triangle;
}

// A triangle's job with the positions offset; none when a position is not finite or the float bounds
// are empty.
[[nodiscard]] inline std::optional<TriangleJob> triangle_job(const PreparedMesh& mesh, std::size_t first, PixelBox clip,
                                                             float ox, float oy) {
    TriangleJob job;
    job.clip = clip;
    const Vertex* v[3];
    for (std::size_t k = 0; k < 3; ++k) {
        v[k] = &mesh.vertices[mesh.indices[first + k]];
        job.positions[k] = {v[k]->x + ox, v[k]->y + oy};
        // Checked before the bounds are taken, because std::min and std::max give results that
        // depend on argument order once a NaN is among them.
        if (!std::isfinite(job.positions[k].x) || !std::isfinite(job.positions[k].y)) return std::nullopt;
    }
    const auto& p = job.positions;
    job.bounds = {std::min({p[0].x, p[1].x, p[2].x}), std::min({p[0].y, p[1].y, p[2].y}),
                  std::max({p[0].x, p[1].x, p[2].x}), std::max({p[0].y, p[1].y, p[2].y})};
    // Equal bounds mean that all three corners lie on one vertical or horizontal line, which
    // covers no area.
    if (job.bounds.min_x >= job.bounds.max_x || job.bounds.min_y >= job.bounds.max_y) return std::nullopt;
    job.c0 = unit_lanes(v[0]->colour);
    job.c1 = unit_lanes(v[1]->colour);
    job.c2 = unit_lanes(v[2]->colour);
    job.uv0 = {{v[0]->u, v[0]->v}};
    job.uv1 = {{v[1]->u, v[1]->v}};
    job.uv2 = {{v[2]->u, v[2]->v}};
    return job;
}

// NaN is unequal to itself, so a triangle with a NaN coordinate counts as varying and goes to the
// textured routines.
[[nodiscard]] inline bool same_coordinates(const Lanes2& a, const Lanes2& b) {
    return a.lane[0] == b.lane[0] && a.lane[1] == b.lane[1];
}

// Forced inlining puts the body inside each level's function, where it is compiled for that
// function's instruction set. Kernels picks the pixel routines. Precision goes to the triangle
// spans only, as the rectangle routines do not take it.
template <class Kernels, class Precision>
[[gnu::always_inline]] inline void mesh_loop(const TextureStore& textures, const SurfaceView& target,
                                             const ClipRect& clip_rect, const PreparedMesh& mesh, float ox, float oy) {
    if (mesh.vertices.empty() || mesh.indices.empty() || textures.empty()) return;
    const auto found = textures.find(mesh.texture);
    if (found == textures.end()) return;
    const RasterTexture& texture = found->second;
    const PixelBox clip = mesh_pixel_clip(clip_rect, target);
    if (clip.x1 <= clip.x0 || clip.y1 <= clip.y0) return;

    const std::size_t count = mesh.indices.size();
    // prepare_mesh rules out indices past the vertices; a mesh that comes another way skips such triangles.
    const auto indices_valid = [&](std::size_t first) {
        return mesh.indices[first] < mesh.vertices.size() && mesh.indices[first + 1] < mesh.vertices.size() &&
               mesh.indices[first + 2] < mesh.vertices.size();
    };
    std::size_t i = 0;
    // Consumes the next triangle too when it forms a rectangle with this one.
    const auto rectangle_follows = [&](const TriangleJob& job) {
        // The index i is captured by reference, so this looks just past the current triangle. The
        // count is tested first, because checking the indices reads the next three entries.
        if (i + 6 > count || !indices_valid(i + 3)) return false;
        return is_axis_aligned_quad(job.bounds, quad_triangle(mesh, i, ox, oy), quad_triangle(mesh, i + 3, ox, oy));
    };
    // One or two indices left over at the end are ignored: with 7 indices the loop handles those
    // from 0 and 3 and stops at 6.
    while (i + 2 < count) {
        // The indices are checked first because triangle_job uses them on the vertex array
        // unchecked. A triangle that fails either step is skipped alone, and the rest of the mesh
        // is still drawn.
        auto made = indices_valid(i) ? triangle_job(mesh, i, clip, ox, oy) : std::nullopt;
        if (!made) {
            i += 3;
            continue;
        }
        TriangleJob& job = *made;
        const Pixel colour0 = mesh.vertices[mesh.indices[i]].colour;
        const bool uniform_colours = colour0 == mesh.vertices[mesh.indices[i + 1]].colour &&
                                     colour0 == mesh.vertices[mesh.indices[i + 2]].colour;
        const bool uniform_coordinates = same_coordinates(job.uv1, job.uv0) && same_coordinates(job.uv2, job.uv0);
        std::size_t advance = 3;
        if (!uniform_coordinates) {
            if (uniform_colours) {
                job.tint = colour0;
                job.tint_unit = job.c0;
                if (rectangle_follows(job)) {
                    fill_rect_textured<Kernels>(target, texture, job);
                    // The second triangle is already covered by the rectangle. Visiting it again
                    // would blend half of a translucent rectangle twice.
                    advance = 6;
                } else {
                    fill_textured_tint<Kernels, Precision>(target, texture, job);
                }
            } else {
                fill_textured_vertex_color<Kernels, Precision>(target, texture, job);
            }
        } else {
            // All corners share one coordinate, so a single sample stands for the whole triangle.
            job.texel = sample_texture(texture, job.uv0.lane[0], job.uv0.lane[1]);
            job.texel_unit = unit_lanes(job.texel);
            if (uniform_colours) {
                job.tint = colour0;
                job.tint_unit = job.c0;
                job.solid = quantise_lanes(job.texel_unit * job.tint_unit);
                // Decided after texel and tint are multiplied, as either one can make the result
                // translucent. Only a final alpha of 255 may overwrite the target without reading
                // it.
                const bool blend = alpha(job.solid) < 255;
                if (rectangle_follows(job)) {
                    if (blend) fill_rect_solid_blend<Kernels>(target, job);
                    else fill_rect_solid_opaque<Kernels>(target, job);
                    advance = 6;
                } else if (blend) {
                    fill_solid_blend<Kernels, Precision>(target, job);
                } else {
                    fill_solid_opaque<Kernels, Precision>(target, job);
                }
            } else {
                // Alpha interpolated between corners of 255 stays 255, but a single corner at 254
                // makes some pixels translucent, so all three corners and the texel must be
                // opaque.
                const bool opaque = alpha(job.texel) == 255 && alpha(colour0) == 255 &&
                                    alpha(mesh.vertices[mesh.indices[i + 1]].colour) == 255 &&
                                    alpha(mesh.vertices[mesh.indices[i + 2]].colour) == 255;
                if (opaque) fill_vertex_color_opaque<Kernels, Precision>(target, job);
                else fill_vertex_color_blend<Kernels, Precision>(target, job);
            }
        }
        i += advance;
    }
}

}  // namespace tarvel::raster::detail
