/*
 * Chooses which build of the mesh loop draws a mesh. The scalar build is instantiated here, while
 * the vector builds are reached through function pointers because they are compiled for other
 * instruction sets. The two entry points differ only in precision.
 */
#include "raster-kit/mesh/detail/render.hpp"

#include "raster-kit/mesh/detail/level_loops.hpp"
#include "raster-kit/mesh/detail/mesh_loop.hpp"

namespace tarvel::raster {

namespace {

using LevelLoop = void (*)(const TextureStore&, const SurfaceView&, const ClipRect&, const PreparedMesh&, float, float);

// The level is tested once per mesh: the scalar loop here, or the vector level's own loop.
template <class Precision>
void run_level(SimdLevel level, LevelLoop sse41, LevelLoop avx2, const TextureStore& textures,
               const SurfaceView& target, const ClipRect& clip, const PreparedMesh& mesh, float x_offset,
               float y_offset) {
    // Any level that is neither scalar nor sse41 takes the AVX2 pointer, so a new level needs its
    // own branch. Processor support is not checked here; the caller must pass a level the machine
    // can run.
    if (level == SimdLevel::scalar) {
        detail::mesh_loop<detail::ScalarKernels, Precision>(textures, target, clip, mesh, x_offset, y_offset);
    } else {
        (level == SimdLevel::sse41 ? sse41 : avx2)(textures, target, clip, mesh, x_offset, y_offset);
    }
}

}  // namespace

void rasterize_mesh(SimdLevel level, const TextureStore& textures, const SurfaceView& target, const ClipRect& clip,
                    const PreparedMesh& mesh, float x_offset, float y_offset) {
    // The precision named here reaches only the scalar loop. The vector functions have theirs
    // built in, so the three must agree or the levels would draw different pixels.
    run_level<detail::NormalPrecision>(level, detail::rasterize_mesh_sse41, detail::rasterize_mesh_avx2, textures,
                                       target, clip, mesh, x_offset, y_offset);
}

void rasterize_large_mesh(SimdLevel level, const TextureStore& textures, const SurfaceView& target,
                          const ClipRect& clip, const PreparedMesh& mesh, float x_offset, float y_offset) {
    run_level<detail::LargePrecision>(level, detail::rasterize_large_mesh_sse41, detail::rasterize_large_mesh_avx2,
                                      textures, target, clip, mesh, x_offset, y_offset);
}

}  // namespace tarvel::raster
