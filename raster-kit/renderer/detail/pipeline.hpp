#pragma once
// Turning one clipped primitive into an outcome for the frame: skipped (nothing to draw), unchanged (its
// cached layer stays) or rendered (a fresh layer). Outcomes are all computed before any is applied, so
// every lookup sees the cache as the previous frame left it.

#include <variant>
#include <vector>

#include "raster-kit/renderer/renderer.hpp"

namespace tarvel::raster {

inline constexpr std::size_t max_layer_side = 8192;
inline constexpr float large_mesh_extent = 4096.0f;

struct FrameContext {
    std::uint64_t tiles_across = 0;
    std::uint64_t tiles_down = 0;
    float frame_width = 0.0f;
    float frame_height = 0.0f;
    const TextureStore* textures = nullptr;
    const TextureGenerations* texture_generations = nullptr;
    const PrimitiveCache* primitive_cache = nullptr;
    SimdLevel simd_level = SimdLevel::scalar;
    bool swap_rb = false;
};

struct Skipped {};

struct Unchanged {
    PrimitiveIdentity identity;
    std::uint64_t paint_order = 0;
    std::size_t x = 0;
    std::size_t y = 0;
};

struct Rendered {
    PrimitiveIdentity identity;
    PrimitiveLayer layer;
};

using PrimitiveOutcome = std::variant<Skipped, Unchanged, Rendered>;

[[nodiscard]] PrimitiveOutcome prepare_primitive(const FrameContext& context, std::uint64_t paint_order,
                                                 const ClippedPrimitive& primitive, float pixels_per_point);

[[nodiscard]] std::vector<PrimitiveOutcome> prepare_frame_primitives(const FrameContext& context,
                                                                     std::span<const ClippedPrimitive> primitives,
                                                                     float pixels_per_point);

// Draws the mesh into the layer with the large precision when `large`, else the normal one.
enum class MeshPrecision : std::uint8_t { normal, large };
void rasterize_into_layer(MeshPrecision precision, SimdLevel level, const TextureStore& textures,
                          const SurfaceView& layer, const ClipRect& clip, const PreparedMesh& mesh, float x_offset,
                          float y_offset);

}  // namespace tarvel::raster
