#pragma once
// The mesh loops of the vector levels, each compiled for its instruction set; only rasterize_mesh and
// rasterize_large_mesh call them, after testing the level once per mesh.

#include "raster-kit/mesh/detail/render.hpp"

namespace tarvel::raster::detail {

void rasterize_mesh_sse41(const TextureStore& textures, const SurfaceView& target, const ClipRect& clip,
                          const PreparedMesh& mesh, float x_offset, float y_offset);
void rasterize_large_mesh_sse41(const TextureStore& textures, const SurfaceView& target, const ClipRect& clip,
                                const PreparedMesh& mesh, float x_offset, float y_offset);
void rasterize_mesh_avx2(const TextureStore& textures, const SurfaceView& target, const ClipRect& clip,
                         const PreparedMesh& mesh, float x_offset, float y_offset);
void rasterize_large_mesh_avx2(const TextureStore& textures, const SurfaceView& target, const ClipRect& clip,
                               const PreparedMesh& mesh, float x_offset, float y_offset);

}  // namespace tarvel::raster::detail
