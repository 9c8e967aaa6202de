#pragma once
// A headless ImGui's draw data as a whole renderer frame for the tests and benchmarks, and its font
// atlas as a texture set. The conversion itself is raster-kit's.

#include "raster-kit/imgui/draw_data.hpp"
#include "test-support/imgui/headless_imgui.hpp"
#include "test-support/raster_frames/raster_frame.hpp"

struct ImDrawData;

namespace tarvel::test_support {

// The frame of one ImGui render: pixel size from the display size and framebuffer scale, the
// framebuffer scale as pixels per point. Commands on the atlas get kind 0, other textures kind 1.
[[nodiscard]] RasterFrame frame_from_draw_data(const ImDrawData& draw_data, const HeadlessImGui& imgui);

// The font atlas as one whole texture set, premultiplied, linear filter, clamp to edge.
[[nodiscard]] raster::TextureSet font_atlas_set(const HeadlessImGui& imgui);

using raster::premultiplied;

}  // namespace tarvel::test_support
