#pragma once
// The plug-in editor's CPU renderer. One renderer belongs to one open editor view and keeps, between
// frames, the textures, one cached layer per primitive and the composited frame: an unchanged frame
// costs a prepared mesh and a lookup per primitive, a changed one re-renders only new layers and
// composites only the 64 × 64 tiles that a new or vanished layer touches.
//
// The target is never cleared: covered tiles are composited over the caller's pixels in every frame,
// so a caller that keeps its buffer must restore its backdrop before each call (otherwise translucent
// pixels drift towards opaque and a tile whose last layer vanished keeps the old picture).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "raster-kit/renderer/identity.hpp"
#include "raster-kit/renderer/tiles.hpp"
#include "raster-kit/surface/frame.hpp"
#include "raster-kit/surface/simd_level.hpp"
#include "raster-kit/surface/surface_view.hpp"
#include "raster-kit/texture/raster_texture.hpp"

namespace tarvel::raster {

using PrimitiveCache = std::unordered_map<PrimitiveIdentity, PrimitiveLayer, IdentityHash, IdentityEqual>;

struct RasterRenderer {
    std::vector<std::uint8_t> dirty_tiles;
    std::vector<Pixel> accumulation;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t max_x = 0;
    std::size_t max_y = 0;
    TextureStore textures;
    TextureGenerations texture_generations;
    PrimitiveCache primitive_cache;
    std::uint64_t generation_counter = 0;
    std::uint64_t tiles_across = 0;
    std::uint64_t tiles_down = 0;
    float frame_width = 0.0f;
    float frame_height = 0.0f;
    std::uint64_t layers_rendered = 0;
    bool swap_rb = false;
    bool resized = false;
    SimdLevel simd_level = SimdLevel::scalar;
    std::vector<const PrimitiveLayer*> sorted_layers;  // reused by every frame
    std::vector<std::size_t> tiles_to_composite;       // likewise
};

// `forced_level` replaces the processor's best level (tests compare levels); a level this processor
// cannot run is a fatal stop.
[[nodiscard]] RasterRenderer create_raster_renderer(bool swap_rb, std::optional<SimdLevel> forced_level = {});

// Draws one frame over the target's current contents: render_tiled, then present_tiles.
void render_primitives(RasterRenderer& renderer, const SurfaceView& target,
                       std::span<const ClippedPrimitive> primitives, const TextureUpdates& updates,
                       float pixels_per_point);

// Updates the accumulation, the tile flags and the cache for one frame of `width` × `height` pixels.
void render_tiled(RasterRenderer& renderer, std::size_t width, std::size_t height,
                  std::span<const ClippedPrimitive> primitives, const TextureUpdates& updates, float pixels_per_point);

// Composites every covered tile of the accumulation over the target, which must have the frame's
// width and height.
void present_tiles(RasterRenderer& renderer, const SurfaceView& target);

// Applies the set entries in order (creating, replacing or patching textures), each change taking a
// generation number nothing else in the renderer's life has had.
void apply_texture_delta(RasterRenderer& renderer, std::span<const TextureSet> set);

// Removes the listed textures and their generations; absent keys are ignored.
void free_textures(RasterRenderer& renderer, std::span<const TextureKey> keys);

// What the current frame did and what the cache holds, for tests and benchmarks.
struct RendererCounters {
    std::uint64_t layers_rendered = 0;
    std::size_t cached_layers = 0;
    std::size_t dirty_tiles = 0;
    std::size_t covered_tiles = 0;
    std::size_t cache_bytes = 0;  // layer pixels and the identities' mesh copies
};

[[nodiscard]] RendererCounters renderer_counters(const RasterRenderer& renderer);

}  // namespace tarvel::raster
