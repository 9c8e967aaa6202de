// The AVX2 level's mesh loops: the scalar loop's steps, compiled for AVX2 with its own span
// instances and four-pixel kernels.
#include "raster-kit/mesh/detail/level_loops.hpp"
#include "raster-kit/mesh/detail/mesh_loop.hpp"

namespace tarvel::raster::detail {

[[gnu::target("avx2")]] void rasterize_mesh_avx2(const TextureStore& textures, const SurfaceView& target,
                                                 const ClipRect& clip, const PreparedMesh& mesh, float x_offset,
                                                 float y_offset) {
    mesh_loop<Avx2Kernels, NormalPrecision>(textures, target, clip, mesh, x_offset, y_offset);
}

[[gnu::target("avx2")]] void rasterize_large_mesh_avx2(const TextureStore& textures, const SurfaceView& target,
                                                       const ClipRect& clip, const PreparedMesh& mesh, float x_offset,
                                                       float y_offset) {
    mesh_loop<Avx2Kernels, LargePrecision>(textures, target, clip, mesh, x_offset, y_offset);
}

}  // namespace tarvel::raster::detail
