/*
 * Builds a view once both sides are known to be non-zero; otherwise width - 1 or height - 1 would
 * wrap to the largest std::size_t.
 */
#include "raster-kit/surface/surface_view.hpp"

#include "base-core/invariant.hpp"
#include "raster-kit/surface/fatal_text.hpp"

namespace tarvel::raster {

SurfaceView make_surface_view(Pixel* pixels, std::size_t pixel_count, std::size_t width, std::size_t height) {
    if (width == 0) base::invariant_failure(fatal_text::width_positive);
    if (height == 0) base::invariant_failure(fatal_text::height_positive);
    return {pixels, pixel_count, width, height, width - 1, height - 1};
}

}  // namespace tarvel::raster
