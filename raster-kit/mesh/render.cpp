/*
 * The two entry points pick the mesh loop for a processor level and pass their arguments on
 * unchanged. The scalar loop is instantiated here, while the other levels call functions of their
 * own.
 */
#include "raster-kit/mesh/render.hpp"

#include "raster-kit/mesh/level_loops.hpp"
#include "raster-kit/mesh/mesh_loop.hpp"

namespace tarvel::raster {

// Any level other than scalar and sse41 ends in the AVX2 branch, so the caller must pass a level
// that the running processor supports.
void rasterize_mesh(SimdLevel level, const TextureStore& textures, const SurfaceView& target, const ClipRect& clip,
                    const PreparedMesh& mesh, float x_offset, float y_offset) {
    if (level == SimdLevel::scalar) {
        detail::mesh_loop<detail::ScalarKernels, detail::NormalPrecision>(textures, target, clip, mesh, x_offset,
                                                                          y_offset);
    } else if (level == SimdLevel::sse41) {
        detail::rasterize_mesh_sse41(textures, target, clip, mesh, x_offset, y_offset);
    } else {
        detail::rasterize_mesh_avx2(textures, target, clip, mesh, x_offset, y_offset);
    }
}

// The dispatch matches rasterize_mesh; LargePrecision changes the triangle setup to
// setup_large_triangle and keeps the same kernels.
void rasterize_large_mesh(SimdLevel level, const TextureStore& textures, const SurfaceView& target,
                          const ClipRect& clip, const PreparedMesh& mesh, float x_offset, float y_offset) {
    if (level == SimdLevel::scalar) {
        detail::mesh_loop<detail::ScalarKernels, detail::LargePrecision>(textures, target, clip, mesh, x_offset,
                                                                         y_offset);
    } else if (level == SimdLevel::sse41) {
        detail::rasterize_large_mesh_sse41(textures, target, clip, mesh, x_offset, y_offset);
    } else {
        detail::rasterize_large_mesh_avx2(textures, target, clip, mesh, x_offset, y_offset);
    }
}

}  // namespace tarvel::raster
