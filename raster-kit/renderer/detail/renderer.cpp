/*
 * Draws a frame by re-rendering only the primitives that changed and recompositing only the tiles
 * they touch, then blends the result onto a target. render_tiled updates textures, has the
 * primitives prepared against the cache, stores the outcomes, flags tiles, drops vanished layers
 * and recomposites into the accumulation; present_tiles then needs a target of that same size. The
 * RasterRenderer carries the cache, textures and tile flags from one frame to the next, and
 * renderer_counters reads what the last frame left there.
 */
#include "raster-kit/renderer/renderer.hpp"

#include <algorithm>

#include "base-core/invariant.hpp"
#include "raster-kit/renderer/detail/pipeline.hpp"
#include "raster-kit/renderer/detail/workers.hpp"
#include "raster-kit/surface/fatal_text.hpp"

namespace tarvel::raster {

namespace {

void check_frame_arguments(std::size_t width, std::size_t height, float pixels_per_point) {
    if (width == 0) base::invariant_failure(fatal_text::width_positive);
    if (height == 0) base::invariant_failure(fatal_text::height_positive);
    // Written as a negated comparison so that NaN, for which > is false, is stopped together with
    // zero and negative scales.
    if (!(pixels_per_point > 0.0f)) base::invariant_failure(fatal_text::pixels_per_point_positive);
}

// A new size starts from a transparent accumulation and an empty cache.
void fit_accumulation(RasterRenderer& r, std::size_t width, std::size_t height) {
    // Stored rather than kept local because render_tiled reads it later. Both sides are compared,
    // so going from 100x50 to 50x100 counts as a resize although the pixel count stays 5000.
    r.resized = width != r.width || height != r.height;
    if (!r.resized) return;
    r.accumulation.assign(width * height, 0);
    r.width = width;
    r.height = height;
    r.max_x = width - 1;
    r.max_y = height - 1;
    r.primitive_cache.clear();
}

void apply_outcomes(RasterRenderer& r, std::vector<PrimitiveOutcome>& outcomes) {
    for (PrimitiveOutcome& outcome : outcomes) {
        if (auto* unchanged = std::get_if<Unchanged>(&outcome)) {
            // An Unchanged identity must already be a key of the cache. Inserts made earlier in
            // this loop remove no entry, so the lookup still finds it.
            PrimitiveLayer& layer = r.primitive_cache.find(unchanged->identity)->second;
            layer.seen = true;
            layer.changed = false;
            layer.paint_order = unchanged->paint_order;
            layer.x = unchanged->x;
            layer.y = unchanged->y;
        } else if (auto* rendered = std::get_if<Rendered>(&outcome)) {
            ++r.layers_rendered;
            r.primitive_cache.insert_or_assign(std::move(rendered->identity), std::move(rendered->layer));
        }
    }
}

// Rebuilds the tile flags: a new or vanished layer dirties its tiles, every layer covers them.
bool mark_tiles(RasterRenderer& r) {
    r.dirty_tiles.assign(r.tiles_across * r.tiles_down, 0);
    bool any_dirty = false;
    for (const auto& [identity, layer] : r.primitive_cache) {
        for (const TileCoord tile : layer.tiles) {
            const std::size_t index = std::size_t{tile.y} * r.tiles_across + tile.x;
            // tile.x is tested on its own because a column past the row end can still give a valid
            // index: with 4 tiles across, tile (5, 0) gives 5, which is really tile (1, 1).
            if (tile.x >= r.tiles_across || index >= r.dirty_tiles.size())
                base::invariant_failure(fatal_text::tile_index);
            std::uint8_t& flags = r.dirty_tiles[index];
            if (!layer.seen || layer.changed) {
                flags |= tile_dirty;
                any_dirty = true;
            }
            // Set for a vanished layer too, so its emptied tile still counts as covered in this
            // one frame.
            flags |= tile_covered;
        }
    }
    return any_dirty;
}

void composite_dirty_tiles(RasterRenderer& r) {
    r.sorted_layers.clear();
    // The pointers refer to cache entries, so the cache must not change until the list is cleared
    // again below.
    for (const auto& [identity, layer] : r.primitive_cache) r.sorted_layers.push_back(&layer);
    std::sort(r.sorted_layers.begin(), r.sorted_layers.end(),
              [](const PrimitiveLayer* a, const PrimitiveLayer* b) { return a->paint_order < b->paint_order; });
    const SurfaceView accumulation = make_surface_view(r.accumulation.data(), r.accumulation.size(), r.width, r.height);
    r.tiles_to_composite.clear();
    for (std::size_t i = 0; i < r.dirty_tiles.size(); ++i) {
        if ((r.dirty_tiles[i] & tile_dirty) != 0) r.tiles_to_composite.push_back(i);
    }
    // A tile writes only its own pixels of the accumulation.
    run_jobs(r.tiles_to_composite.size(), [&](std::size_t n) {
        const std::size_t i = r.tiles_to_composite[n];
        render_tile(r.simd_level, r.sorted_layers, accumulation, i % r.tiles_across, i / r.tiles_across);
    });
    r.sorted_layers.clear();
}

}  // namespace

RasterRenderer create_raster_renderer(bool swap_rb, std::optional<SimdLevel> forced_level) {
    RasterRenderer renderer;
    renderer.swap_rb = swap_rb;
    renderer.simd_level = forced_level.value_or(detect_simd_level());
    if (!simd_level_supported(renderer.simd_level)) {
        base::invariant_failure(fatal_text::forced_level_unavailable);
    }
    return renderer;
}

void render_tiled(RasterRenderer& r, std::size_t width, std::size_t height,
                  std::span<const ClippedPrimitive> primitives, const TextureUpdates& updates, float pixels_per_point) {
    check_frame_arguments(width, height, pixels_per_point);
    r.layers_rendered = 0;
    fit_accumulation(r, width, height);
    // Assume every cached layer has vanished; apply_outcomes sets the flag again for those the
    // frame still uses.
    for (auto& [identity, layer] : r.primitive_cache) layer.seen = false;
    r.frame_width = static_cast<float>(width);
    r.frame_height = static_cast<float>(height);
    r.tiles_across = tiles_for(width);
    r.tiles_down = tiles_for(height);
    // New texture contents and generations must be in place before preparation, which is handed
    // both through the context.
    apply_texture_delta(r, updates.set);

    const FrameContext context{r.tiles_across,         r.tiles_down,       r.frame_width, r.frame_height, &r.textures,
                               &r.texture_generations, &r.primitive_cache, r.simd_level,  r.swap_rb};
    std::vector<PrimitiveOutcome> outcomes = prepare_frame_primitives(context, primitives, pixels_per_point);
    apply_outcomes(r, outcomes);
    outcomes.clear();

    const bool any_dirty = mark_tiles(r);
    // Must follow mark_tiles, which needs the vanished layers' tile lists to dirty the places they
    // leave.
    std::erase_if(r.primitive_cache, [](const auto& entry) { return !entry.second.seen; });
    if (r.resized || r.layers_rendered != 0 || any_dirty) composite_dirty_tiles(r);
    // Freed last, so this frame can still draw with a texture it releases.
    free_textures(r, updates.free);
}

void render_primitives(RasterRenderer& renderer, const SurfaceView& target,
                       std::span<const ClippedPrimitive> primitives, const TextureUpdates& updates,
                       float pixels_per_point) {
    render_tiled(renderer, target.width, target.height, primitives, updates, pixels_per_point);
    present_tiles(renderer, target);
}

RendererCounters renderer_counters(const RasterRenderer& r) {
    RendererCounters counters;
    counters.layers_rendered = r.layers_rendered;
    counters.cached_layers = r.primitive_cache.size();
    for (const std::uint8_t flags : r.dirty_tiles) {
        counters.dirty_tiles += (flags & tile_dirty) != 0 ? 1 : 0;
        counters.covered_tiles += (flags & tile_covered) != 0 ? 1 : 0;
    }
    for (const auto& [identity, layer] : r.primitive_cache) {
        // Counts elements in use, not vector capacity, and includes the mesh held in each key as
        // well as the layer.
        counters.cache_bytes += layer.pixels.size() * sizeof(Pixel) + layer.tiles.size() * sizeof(TileCoord) +
                                identity.mesh.indices.size() * sizeof(std::uint32_t) +
                                identity.mesh.vertices.size() * sizeof(Vertex);
    }
    return counters;
}

}  // namespace tarvel::raster
