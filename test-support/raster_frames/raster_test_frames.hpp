#pragma once
// Helpers the renderer's ImGui-driven tests and benchmarks share: rendering a frame onto a target
// cleared to one backdrop, with a cached renderer or a fresh one.

#include <vector>

#include "raster-kit/renderer/renderer.hpp"
#include "test-support/raster_frames/raster_frame.hpp"

namespace tarvel::test_support {

// Opaque grey-blue, in R,G,B,A memory order.
inline constexpr raster::Pixel frame_backdrop = 0xFF3A3430u;

// Renders `frame` with `updates` through `renderer` onto a target cleared to the backdrop.
[[nodiscard]] std::vector<raster::Pixel> present_on_backdrop(raster::RasterRenderer& renderer, const RasterFrame& frame,
                                                             const raster::TextureUpdates& updates);

// The same frame from a renderer that has seen nothing before, given `textures` first.
[[nodiscard]] std::vector<raster::Pixel> present_fresh(const RasterFrame& frame,
                                                       const std::vector<raster::TextureSet>& textures,
                                                       raster::SimdLevel level);

}  // namespace tarvel::test_support
