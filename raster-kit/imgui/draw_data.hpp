#pragma once
// ImGui's draw data as renderer input: one primitive per draw command, carrying only the vertices it
// uses (so a changed command leaves the others' identities equal), and ImGui's straight-alpha colours
// premultiplied. The editor draws the toolkit's passes through it; tests and benchmarks feed it
// ImGui frames of their own.

#include <cstdint>
#include <vector>

#include "raster-kit/surface/frame.hpp"

struct ImDrawData;

namespace tarvel::raster {

// The clipped primitives of one ImGui render, positions relative to the display's origin. Commands
// on the texture `atlas` get texture kind 0 (the toolkit's own), every other texture kind 1.
[[nodiscard]] std::vector<ClippedPrimitive> primitives_from_draw_data(const ImDrawData& draw_data, std::uint64_t atlas);

// The frame size in pixels that the draw data covers: display size times framebuffer scale, rounded.
struct DrawDataSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float pixels_per_point = 1.0f;
};
[[nodiscard]] DrawDataSize draw_data_size(const ImDrawData& draw_data);

// ImGui's straight R,G,B,A colour premultiplied by div255(c × a).
[[nodiscard]] Pixel premultiplied(std::uint32_t straight_rgba);

}  // namespace tarvel::raster
