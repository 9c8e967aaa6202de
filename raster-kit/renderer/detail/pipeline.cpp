/*
 * Decides for each primitive of a frame whether it is skipped, unchanged or drawn into a new
 * layer. The mesh is prepared first, since its pixel bounds narrow the clip rectangle and both go
 * into the identity looked up in the cache. Only a miss allocates a layer and rasterises, in
 * coordinates local to that layer. Jobs share the frame context read-only and write separate
 * result slots.
 */
#include "raster-kit/renderer/detail/pipeline.hpp"

#include <cfloat>
#include <cmath>

#include "raster-kit/mesh/detail/render.hpp"
#include "raster-kit/renderer/detail/workers.hpp"
#include "raster-kit/surface/detail/float_rules.hpp"

namespace tarvel::raster {

namespace {

// The primitive's clipped pixel rectangle; none when it is empty or not finite.
std::optional<PixelRect> clipped_rect(const ClipRect& clip, float ppp, Point bounds_min, Point bounds_max,
                                      const FrameContext& context) {
    // Clip edges are rounded outwards to whole pixels but mesh bounds are not, so the rectangle
    // can have fractional sides. A NaN falls back to the frame edge, 0 here and the frame size in
    // the other helper.
    const auto low = [](float clip_min, float bound) {
        const float lo = max_passing_nan(max_passing_nan(std::floor(clip_min), bound), 0.0f);
        return std::isnan(lo) ? 0.0f : lo;
    };
    const auto high = [](float clip_max, float bound, float frame) {
        const float hi = min_passing_nan(min_passing_nan(std::ceil(clip_max), bound), frame);
        return std::isnan(hi) ? frame : hi;
    };
    const PixelRect rect{low(clip.min_x * ppp, bounds_min.x), low(clip.min_y * ppp, bounds_min.y),
                         high(clip.max_x * ppp, bounds_max.x, context.frame_width),
                         high(clip.max_y * ppp, bounds_max.y, context.frame_height)};
    const bool finite = std::isfinite(rect.min_x) && std::isfinite(rect.min_y) && std::isfinite(rect.max_x) &&
                        std::isfinite(rect.max_y);
    // The negated comparisons reject equal sides as well as reversed ones.
    if (!finite || !(rect.min_x < rect.max_x) || !(rect.min_y < rect.max_y)) return std::nullopt;
    return rect;
}

// An extent of exactly 4096 still counts as normal. An infinite or NaN extent counts as large.
bool exceeds_extent(float low, float high) {
    const float extent = high - low;
    return !std::isfinite(extent) || extent > large_mesh_extent;
}

PrimitiveOutcome render_layer(const FrameContext& context, PrimitiveIdentity identity, Point bounds_min,
                              Point bounds_max) {
    // This refers into identity, so it must not be used once identity is moved into the result.
    const PixelRect& rect = identity.rect;
    const std::uint64_t x0 = truncate_to_u64(rect.min_x);
    const std::uint64_t y0 = truncate_to_u64(rect.min_y);
    // Rounding outwards covers partly touched pixels: sides 17.25 and 40.5 give 17 and 41, a layer
    // 24 pixels wide.
    const std::uint64_t x1 = truncate_to_u64(std::ceil(rect.max_x));
    const std::uint64_t y1 = truncate_to_u64(std::ceil(rect.max_y));
    const std::uint64_t w = x1 - x0;
    const std::uint64_t h = y1 - y0;
    if (w == 0 || h == 0 || w > max_layer_side || h > max_layer_side) return Skipped{};
    // The mesh bounds count as well as the layer size: a mesh from -3000 to 2000 spans 5000 pixels
    // and needs the large precision even if the clip leaves a small layer.
    const bool large = w > 4096 || h > 4096 || exceeds_extent(bounds_min.x, bounds_max.x) ||
                       exceeds_extent(bounds_min.y, bounds_max.y);
    PrimitiveLayer layer = new_layer(x0, y0, w, h, identity.paint_order);
    const SurfaceView view = make_surface_view(layer.pixels.data(), layer.pixels.size(), w, h);
    const float ox = std::floor(rect.min_x);
    const float oy = std::floor(rect.min_y);
    const float min_x = rect.min_x - ox;
    const float min_y = rect.min_y - oy;
    // The clip moves with the layer's whole-pixel origin and keeps its fraction: 17.25 to 40.5
    // becomes 0.25 to 23.5, while the mesh is shifted by -17.
    const ClipRect local{min_x, min_y, (rect.max_x - rect.min_x) + min_x, (rect.max_y - rect.min_y) + min_y};
    rasterize_into_layer(large ? MeshPrecision::large : MeshPrecision::normal, context.simd_level, *context.textures,
                         view, local, identity.mesh, -ox, -oy);
    // Runs after drawing, so that it is given the layer with its final pixels.
    finish_layer(layer, context.tiles_across, context.tiles_down);
    return Rendered{std::move(identity), std::move(layer)};
}

}  // namespace

// One precision serves the whole mesh, so triangles sharing an edge are quantised on the same
// grid; mixing grids could open gaps or overlaps along it.
void rasterize_into_layer(MeshPrecision precision, SimdLevel level, const TextureStore& textures,
                          const SurfaceView& layer, const ClipRect& clip, const PreparedMesh& mesh, float x_offset,
                          float y_offset) {
    if (precision == MeshPrecision::large) {
        rasterize_large_mesh(level, textures, layer, clip, mesh, x_offset, y_offset);
    } else {
        rasterize_mesh(level, textures, layer, clip, mesh, x_offset, y_offset);
    }
}

// Cheap rejections come before the mesh is prepared, and the cache lookup before a layer is made,
// so an unchanged primitive costs its preparation and hashing but no rasterising.
PrimitiveOutcome prepare_primitive(const FrameContext& context, std::uint64_t paint_order,
                                   const ClippedPrimitive& primitive, float pixels_per_point) {
    const Mesh* mesh = std::get_if<Mesh>(&primitive.content);
    if (mesh == nullptr || mesh->vertices.empty() || mesh->indices.empty()) return Skipped{};
    const ClipRect& clip = primitive.clip;
    // Written as a negated less-than so that a NaN side is skipped too, like an empty clip.
    if (!(clip.min_x * pixels_per_point < clip.max_x * pixels_per_point) ||
        !(clip.min_y * pixels_per_point < clip.max_y * pixels_per_point)) {
        return Skipped{};
    }
    // The box starts inside out, so the first vertex can replace both ends. Left as it is, it
    // gives clipped_rect a minimum above its maximum, and the primitive is skipped.
    Point bounds_min{FLT_MAX, FLT_MAX};
    Point bounds_max{-FLT_MAX, -FLT_MAX};
    PreparedMesh prepared = prepare_mesh(context.swap_rb, pixels_per_point, *mesh, bounds_min, bounds_max);
    const auto rect = clipped_rect(clip, pixels_per_point, bounds_min, bounds_max, context);
    if (!rect) return Skipped{};
    PrimitiveIdentity identity =
        primitive_identity(paint_order, *rect, std::move(prepared), *context.texture_generations);
    if (context.primitive_cache->contains(identity)) {
        // No pixels are carried here, only the identity, paint order and whole-pixel origin of the
        // layer already in the cache.
        return Unchanged{std::move(identity), paint_order, truncate_to_u64(rect->min_x), truncate_to_u64(rect->min_y)};
    }
    return render_layer(context, std::move(identity), bounds_min, bounds_max);
}

std::vector<PrimitiveOutcome> prepare_frame_primitives(const FrameContext& context,
                                                       std::span<const ClippedPrimitive> primitives,
                                                       float pixels_per_point) {
    // Each primitive reads only the frame's shared state, so the workers may take any of them.
    std::vector<PrimitiveOutcome> outcomes(primitives.size());
    // The job number is both the paint order and the result slot, so results keep the input order
    // however the jobs are scheduled. The vector is sized beforehand because growing it would move
    // slots under running jobs, and all jobs must have ended before it is returned.
    run_jobs(primitives.size(),
             [&](std::size_t n) { outcomes[n] = prepare_primitive(context, n, primitives[n], pixels_per_point); });
    return outcomes;
}

}  // namespace tarvel::raster
