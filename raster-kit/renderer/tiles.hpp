#pragma once
// Layers and tiles: each primitive is drawn once into a zeroed layer of its own; the frame is cut into
// 64 × 64 tiles, and only the tiles a new or vanished layer touches are composited again.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "raster-kit/surface/pixel.hpp"
#include "raster-kit/surface/simd_level.hpp"
#include "raster-kit/surface/surface_view.hpp"

namespace tarvel::raster {

inline constexpr std::size_t tile_size = 64;
inline constexpr std::uint8_t tile_dirty = 0x01;    // composited again this frame
inline constexpr std::uint8_t tile_covered = 0x02;  // some cached layer occupies it: presented

struct TileCoord {
    std::uint16_t x = 0;
    std::uint16_t y = 0;
    friend bool operator==(const TileCoord&, const TileCoord&) = default;
};

// One primitive's pixels, premultiplied, at its origin in frame pixels. `tiles` lists, in row-major
// order, the tiles where it has a non-zero pixel; an all-zero layer occupies none.
struct PrimitiveLayer {
    std::vector<Pixel> pixels;
    std::vector<TileCoord> tiles;
    std::size_t x = 0;
    std::size_t y = 0;
    std::size_t width = 0;
    std::size_t height = 0;
    std::uint64_t paint_order = 0;
    bool seen = true;     // belongs to the current frame
    bool changed = true;  // was rendered in the current frame
};

[[nodiscard]] PrimitiveLayer new_layer(std::size_t x, std::size_t y, std::size_t width, std::size_t height,
                                       std::uint64_t paint_order);

// Fills the layer's tile list from its pixels.
void finish_layer(PrimitiveLayer& layer, std::size_t tiles_across, std::size_t tiles_down);

// Clears tile (tx, ty) of the accumulation and composites the layers that occupy it, in the given order.
void render_tile(SimdLevel level, std::span<const PrimitiveLayer* const> sorted_layers, const SurfaceView& accumulation,
                 std::size_t tx, std::size_t ty);

[[nodiscard]] constexpr std::size_t tiles_for(std::size_t pixels) { return (pixels + tile_size - 1) / tile_size; }

}  // namespace tarvel::raster
