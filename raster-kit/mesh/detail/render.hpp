#pragma once
// Draws one prepared mesh into a pixel target under a clip rectangle, at the renderer's processor
// level. The large form quantises to 2 fractional bits, for meshes whose extent passes 4096 pixels.
// A mesh whose texture is not in the store, and triangles that cannot be set up, draw nothing.

#include "raster-kit/surface/frame.hpp"
#include "raster-kit/surface/prepared_mesh.hpp"
#include "raster-kit/surface/simd_level.hpp"
#include "raster-kit/surface/surface_view.hpp"
#include "raster-kit/texture/raster_texture.hpp"

namespace tarvel::raster {

// `x_offset` and `y_offset` are added to every position first (minus a layer's origin).
void rasterize_mesh(SimdLevel level, const TextureStore& textures, const SurfaceView& target, const ClipRect& clip,
                    const PreparedMesh& mesh, float x_offset, float y_offset);
void rasterize_large_mesh(SimdLevel level, const TextureStore& textures, const SurfaceView& target,
                          const ClipRect& clip, const PreparedMesh& mesh, float x_offset, float y_offset);

}  // namespace tarvel::raster
