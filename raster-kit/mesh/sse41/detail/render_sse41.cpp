// The SSE4.1 level's mesh loops: the scalar loop's steps, compiled for SSE4.1 with its own span
// instances and two-pixel kernels.
#include "raster-kit/mesh/detail/level_loops.hpp"
#include "raster-kit/mesh/detail/mesh_loop.hpp"

namespace tarvel::raster::detail {

[[gnu::target("sse4.1,ssse3")]] void rasterize_mesh_sse41(const TextureStore& textures, const SurfaceView& target,
                                                          const ClipRect& clip, const PreparedMesh& mesh,
                                                          float x_offset, float y_offset) {
    mesh_loop<Sse41Kernels, NormalPrecision>(textures, target, clip, mesh, x_offset, y_offset);
}

[[gnu::target("sse4.1,ssse3")]] void rasterize_large_mesh_sse41(const TextureStore& textures, const SurfaceView& target,
                                                                const ClipRect& clip, const PreparedMesh& mesh,
                                                                float x_offset, float y_offset) {
    mesh_loop<Sse41Kernels, LargePrecision>(textures, target, clip, mesh, x_offset, y_offset);
}

}  // namespace tarvel::raster::detail
