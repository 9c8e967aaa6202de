#include <algorithm>

#include "base-core/invariant.hpp"
#include "raster-kit/color/detail/kernels.hpp"
#include "raster-kit/renderer/renderer.hpp"
#include "raster-kit/surface/fatal_text.hpp"

namespace tarvel::raster {

// Equal pixel counts alone would let a 125 × 40 target take a 100 × 50 frame and be written past its
// end (rows are indexed by the target's width), so the sides must match as well.
void present_tiles(RasterRenderer& r, const SurfaceView& target) {
    if (r.accumulation.empty()) return;
    if (r.accumulation.size() != r.width * r.height || target.pixel_count != r.accumulation.size() ||
        target.width != r.width || target.height != r.height) {
        base::invariant_failure(fatal_text::target_size_mismatch);
    }
    for (std::size_t i = 0; i < r.dirty_tiles.size(); ++i) {
        if ((r.dirty_tiles[i] & tile_covered) == 0) continue;
        const std::size_t x0 = (i % r.tiles_across) * tile_size;
        const std::size_t x1 = std::min(r.width, x0 + tile_size);
        const std::size_t y0 = (i / r.tiles_across) * tile_size;
        const std::size_t y1 = std::min(r.height, y0 + tile_size);
        for (std::size_t y = y0; y < y1; ++y) {
            composite_rows(r.simd_level, {r.accumulation.data() + y * r.width + x0, x1 - x0},
                           {target.pixels + y * target.width + x0, x1 - x0});
        }
    }
}

}  // namespace tarvel::raster
