/*
 * Builds the layers that hold drawn primitives, records which tiles their pixels fall in, and
 * composites one tile from them. A layer comes blank from new_layer and must be drawn before
 * finish_layer, whose tile list render_tile uses to skip layers. render_tile writes only inside
 * its own tile, so different tiles can be composited at the same time.
 */
#include "raster-kit/renderer/tiles.hpp"

#include <algorithm>

#include "raster-kit/color/detail/kernels.hpp"

namespace tarvel::raster {

namespace {

struct Span2 {
    std::size_t x0, y0, x1, y1;
};

Span2 tile_rect(std::size_t tx, std::size_t ty, std::size_t width, std::size_t height) {
    const std::size_t x0 = tx * tile_size;
    const std::size_t y0 = ty * tile_size;
    // Right and bottom tiles are cut at the frame edge: in a frame 100 wide, tile column 1 covers
    // x 64 to 99.
    return {x0, y0, std::min(width, x0 + tile_size), std::min(height, y0 + tile_size)};
}

// The overlap is worked out in frame coordinates, and no overlap gives empty loops and false. The
// whole pixel value is tested, so a non-zero colour with zero alpha still counts.
bool layer_has_pixels_in(const PrimitiveLayer& layer, const Span2& tile) {
    const std::size_t x0 = std::max(tile.x0, layer.x);
    const std::size_t x1 = std::min(tile.x1, layer.x + layer.width);
    const std::size_t y0 = std::max(tile.y0, layer.y);
    const std::size_t y1 = std::min(tile.y1, layer.y + layer.height);
    for (std::size_t y = y0; y < y1; ++y) {
        const Pixel* row = layer.pixels.data() + (y - layer.y) * layer.width;
        for (std::size_t x = x0; x < x1; ++x) {
            if (row[x - layer.x] != 0) return true;
        }
    }
    return false;
}

bool layer_occupies(const PrimitiveLayer& layer, TileCoord tile) {
    // The list is in row-major order, so a binary search finds the tile.
    return std::binary_search(layer.tiles.begin(), layer.tiles.end(), tile,
                              [](TileCoord a, TileCoord b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
}

}  // namespace

PrimitiveLayer new_layer(std::size_t x, std::size_t y, std::size_t width, std::size_t height,
                         std::uint64_t paint_order) {
    PrimitiveLayer layer;
    layer.pixels.assign(width * height, 0);
    layer.tiles.reserve(64);
    layer.x = x;
    layer.y = y;
    layer.width = width;
    layer.height = height;
    layer.paint_order = paint_order;
    return layer;
}

void finish_layer(PrimitiveLayer& layer, std::size_t tiles_across, std::size_t tiles_down) {
    layer.tiles.clear();
    const std::size_t tx0 = std::min(layer.x / tile_size, tiles_across);
    // Columns are rounded outwards: a layer at x 60 with width 10 gives columns 0 up to but
    // excluding 2.
    const std::size_t tx1 = std::min(tiles_for(layer.x + layer.width), tiles_across);
    const std::size_t ty0 = layer.y / tile_size;
    const std::size_t ty1 = std::min(tiles_for(layer.y + layer.height), tiles_down);
    if (ty0 >= ty1 || tx0 >= tx1) return;
    // Rows outside, columns inside: this gives the order that the binary search in layer_occupies
    // depends on.
    for (std::size_t ty = ty0; ty < ty1; ++ty) {
        for (std::size_t tx = tx0; tx < tx1; ++tx) {
            const Span2 tile{tx * tile_size, ty * tile_size, (tx + 1) * tile_size, (ty + 1) * tile_size};
            if (layer_has_pixels_in(layer, tile)) {
                layer.tiles.push_back({static_cast<std::uint16_t>(tx), static_cast<std::uint16_t>(ty)});
            }
        }
    }
}

void render_tile(SimdLevel level, std::span<const PrimitiveLayer* const> sorted_layers, const SurfaceView& accumulation,
                 std::size_t tx, std::size_t ty) {
    const Span2 tile = tile_rect(tx, ty, accumulation.width, accumulation.height);
    for (std::size_t y = tile.y0; y < tile.y1; ++y) {
        // Wipes the previous contents, since compositing blends over what is there.
        std::fill_n(accumulation.pixels + y * accumulation.width + tile.x0, tile.x1 - tile.x0, Pixel{0});
    }
    const TileCoord coord{static_cast<std::uint16_t>(tx), static_cast<std::uint16_t>(ty)};
    // The layers must come in ascending paint order, as each goes on top of those before it.
    for (const PrimitiveLayer* layer : sorted_layers) {
        if (!layer_occupies(*layer, coord)) continue;
        const std::size_t x0 = std::max(tile.x0, layer->x);
        const std::size_t x1 = std::min(tile.x1, layer->x + layer->width);
        const std::size_t y0 = std::max(tile.y0, layer->y);
        const std::size_t y1 = std::min(tile.y1, layer->y + layer->height);
        // Without this, an empty overlap would make x1 - x0 wrap to a huge length; empty rows need
        // no test because the loop does not run.
        if (x0 >= x1) continue;
        for (std::size_t y = y0; y < y1; ++y) {
            const Pixel* source = layer->pixels.data() + (y - layer->y) * layer->width + (x0 - layer->x);
            Pixel* destination = accumulation.pixels + y * accumulation.width + x0;
            composite_rows(level, {source, x1 - x0}, {destination, x1 - x0});
        }
    }
}

}  // namespace tarvel::raster
