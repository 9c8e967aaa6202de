/*
 * Draws a frame into a newly filled buffer and returns the pixels. present_on_backdrop applies the
 * updates it is handed and ignores those inside the frame; present_fresh merges the frame's own
 * with the given textures and passes them on with a new renderer.
 */
#include "test-support/raster_frames/raster_test_frames.hpp"

namespace tarvel::test_support {

std::vector<raster::Pixel> present_on_backdrop(raster::RasterRenderer& renderer, const RasterFrame& frame,
                                               const raster::TextureUpdates& updates) {
    std::vector<raster::Pixel> target(std::size_t{frame.width} * frame.height, frame_backdrop);
    const raster::SurfaceView view = raster::make_surface_view(target.data(), target.size(), frame.width, frame.height);
    raster::render_primitives(renderer, view, frame.primitives, updates, frame.pixels_per_point);
    return target;
}

std::vector<raster::Pixel> present_fresh(const RasterFrame& frame, const std::vector<raster::TextureSet>& textures,
                                         raster::SimdLevel level) {
    raster::RasterRenderer renderer = raster::create_raster_renderer(false, level);
    raster::TextureUpdates updates{textures, {}};
    // The frame's own sets come after `textures`, so a change to one of them follows the texture
    // it applies to.
    updates.set.insert(updates.set.end(), frame.updates.set.begin(), frame.updates.set.end());
    updates.free = frame.updates.free;
    return present_on_backdrop(renderer, frame, updates);
}

}  // namespace tarvel::test_support
