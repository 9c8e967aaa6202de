/*
 * Checks the conversion of ImGui draw data from both ends: the colour arithmetic on fixed values,
 * and a whole frame that is built by ImGui, converted, rendered and read back pixel by pixel.
 */
#include "raster-kit/imgui/draw_data.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include "raster-kit/renderer/renderer.hpp"
#include "test-support/raster_frames/raster_test_frames.hpp"
#include "test-support/raster_imgui/imgui_frames.hpp"

namespace tarvel::raster {
namespace {

using test_support::font_atlas_set;
using test_support::frame_from_draw_data;
using test_support::HeadlessImGui;
using test_support::present_on_backdrop;
using test_support::RasterFrame;

TEST(DrawData, PremultipliesStraightColours) {
    // Half, zero and full alpha: the first scales each channel, the second wipes the colour out,
    // and the third must leave the bytes as they were.
    EXPECT_EQ(premultiplied(0x80FF4020u), pack_pixel(16, 32, 128, 128));
    EXPECT_EQ(premultiplied(0x00FFFFFFu), 0u);
    EXPECT_EQ(premultiplied(0xFF010203u), 0xFF010203u);
}

// Past 65535 vertices ImGui starts a command with a vertex offset; ignoring it would draw the later
// rectangles with the earlier ones' vertices.
TEST(DrawData, HonoursVertexOffsets) {
    HeadlessImGui imgui;
    imgui.new_frame();
    ImDrawList* list = ImGui::GetForegroundDrawList();
    // Four vertices for each rectangle make 80000, enough to pass 65535. The one-pixel squares
    // stand 5 apart, 200 to a row in 100 rows, so none overlaps another.
    for (int i = 0; i < 20000; ++i) {
        const float x = static_cast<float>(i % 200) * 5.0f;
        const float y = static_cast<float>(i / 200) * 5.0f;
        list->AddRectFilled(ImVec2(x, y), ImVec2(x + 1, y + 1), IM_COL32(255, 0, 0, 255));
    }
    const ImDrawData* data = imgui.render();
    bool offset_used = false;
    for (int n = 0; n < data->CmdListsCount; ++n) {
        for (const ImDrawCmd& command : data->CmdLists[n]->CmdBuffer)
            offset_used = offset_used || command.VtxOffset > 0;
    }
    // If no command had an offset, the pixel checks below would prove nothing about offsets.
    ASSERT_TRUE(offset_used);
    const RasterFrame frame = frame_from_draw_data(*data, imgui);
    RasterRenderer renderer = create_raster_renderer(false);
    const auto pixels = present_on_backdrop(renderer, frame, {{font_atlas_set(imgui)}, {}});
    for (int i = 0; i < 20000; ++i) {
        const std::size_t x = static_cast<std::size_t>(i % 200) * 5;
        const std::size_t y = static_cast<std::size_t>(i / 200) * 5;
        // Opaque red hides the backdrop, so the comparison can be exact. The printed index tells
        // which rectangle failed first.
        ASSERT_EQ(pixels[y * frame.width + x], pack_pixel(255, 0, 0, 255)) << i;
    }
}

}  // namespace
}  // namespace tarvel::raster
