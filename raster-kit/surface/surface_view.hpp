#pragma once
// A borrowed view over a caller's pixel buffer for one call: row-major from the top, stride = width.

#include <cstddef>

#include "raster-kit/surface/pixel.hpp"

namespace tarvel::raster {

struct SurfaceView {
    Pixel* pixels = nullptr;
    std::size_t pixel_count = 0;
    std::size_t width = 0;
    std::size_t height = 0;
    std::size_t max_x = 0;  // width - 1
    std::size_t max_y = 0;  // height - 1
};

// Stops fatally on a zero width, then on a zero height; the pixel count is checked by whoever needs it.
[[nodiscard]] SurfaceView make_surface_view(Pixel* pixels, std::size_t pixel_count, std::size_t width,
                                            std::size_t height);

}  // namespace tarvel::raster
