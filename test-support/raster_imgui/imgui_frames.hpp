#pragma once
// ImGui's draw data as renderer input: one primitive per draw command, carrying only the vertices it
// uses (so a changed command leaves the others' identities equal), and ImGui's straight-alpha colours
// and font atlas premultiplied.

#include "test-support/imgui/headless_imgui.hpp"
#include "test-support/raster_frames/raster_frame.hpp"

struct ImDrawData;

namespace tarvel::test_support {

// The frame of one ImGui render: pixel size from the display size and framebuffer scale, the
// framebuffer scale as pixels per point. Commands on the atlas get kind 0, other textures kind 1.
[[nodiscard]] RasterFrame frame_from_draw_data(const ImDrawData& draw_data, const HeadlessImGui& imgui);

// The font atlas as one whole texture set, premultiplied, linear filter, clamp to edge.
[[nodiscard]] raster::TextureSet font_atlas_set(const HeadlessImGui& imgui);

// ImGui's straight R,G,B,A colour premultiplied by div255(c × a).
[[nodiscard]] raster::Pixel premultiplied(std::uint32_t straight_rgba);

}  // namespace tarvel::test_support
