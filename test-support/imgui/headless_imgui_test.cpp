#include "test-support/imgui/headless_imgui.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

namespace tarvel::test_support {
namespace {

TEST(HeadlessImGui, RendersAWindowToDrawListsWithoutADisplay) {
    HeadlessImGui gui({.display_width = 320.0f, .display_height = 200.0f});
    ImDrawData* data = nullptr;
    // Two frames: the first lays the window out, the second draws it with its final size.
    for (int frame = 0; frame < 2; ++frame) {
        gui.new_frame();
        ImGui::Begin("probe");
        ImGui::TextUnformatted("hello");
        ImGui::Button("press");
        ImGui::End();
        data = gui.render();
    }
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(data->Valid);
    EXPECT_GT(data->TotalVtxCount, 0);
    EXPECT_FLOAT_EQ(data->DisplaySize.x, 320.0f);
    const FontAtlasPixels atlas = gui.font_atlas();
    EXPECT_GT(atlas.width, 0);
    EXPECT_EQ(atlas.rgba.size(), static_cast<std::size_t>(atlas.width) * atlas.height * 4);
}

TEST(HeadlessImGui, MouseInputReachesWidgets) {
    HeadlessImGui gui;
    bool pressed = false;
    // Two frames lay the auto-sized window out, then the mouse hovers, presses and releases: a click.
    const struct { bool down; } steps[] = {{false}, {false}, {false}, {true}, {false}};
    ImVec2 centre{};
    for (const auto& step : steps) {
        gui.set_mouse(centre.x, centre.y, step.down);
        gui.new_frame();
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::Begin("clicks");
        pressed = ImGui::Button("target") || pressed;
        const ImVec2 min = ImGui::GetItemRectMin();
        const ImVec2 max = ImGui::GetItemRectMax();
        centre = ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2);
        ImGui::End();
        gui.render();
    }
    EXPECT_TRUE(pressed);
}

}  // namespace
}  // namespace tarvel::test_support
