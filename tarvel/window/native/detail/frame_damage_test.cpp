#include "tarvel/window/native/detail/frame_damage.hpp"

#include <gtest/gtest.h>

#include <imgui.h>

namespace tarvel::window {
namespace {

struct Quad {
    float x0, y0, x1, y1;
    std::uintptr_t texture = 1;
    ImU32 colour = 0xFFFFFFFF;
};

// A frame of 256 × 128 pixels drawing the quads in order, each as two triangles of one command.
struct Frame {
    ImDrawList list{nullptr};
    ImDrawList* lists[1] = {&list};
    ImDrawData data;
    explicit Frame(const std::vector<Quad>& quads) {
        for (const Quad& q : quads) {
            ImDrawCmd cmd;
            cmd.ClipRect = {0, 0, 256, 128};
            cmd.TextureId = reinterpret_cast<ImTextureID>(q.texture);
            cmd.VtxOffset = static_cast<unsigned>(list.VtxBuffer.Size);
            cmd.IdxOffset = static_cast<unsigned>(list.IdxBuffer.Size);
            cmd.ElemCount = 6;
            for (ImVec2 p : {ImVec2{q.x0, q.y0}, ImVec2{q.x1, q.y0}, ImVec2{q.x1, q.y1}, ImVec2{q.x0, q.y1}}) {
                list.VtxBuffer.push_back({p, {0, 0}, q.colour});
            }
            for (ImDrawIdx i : {0, 1, 2, 0, 2, 3}) list.IdxBuffer.push_back(i);
            list.CmdBuffer.push_back(cmd);
        }
        data.Valid = true;
        data.CmdLists = lists;
        data.CmdListsCount = 1;
        data.DisplayPos = {0, 0};
        data.DisplaySize = {256, 128};
        data.FramebufferScale = {1, 1};
    }
};

std::uint64_t first_generation(std::uint64_t) { return 1; }

TEST(FrameDamage, OnlyTheTilesAShapeLeftOrReachedAreDrawnAgain) {
    FrameDamage damage;
    const Quad background{0, 0, 256, 128, 1, 0xFF202020};
    EXPECT_EQ(damage.changed(Frame({background, {10, 10, 20, 20}}).data, 256, 128, first_generation),
              (std::vector<PixelRect>{{0, 0, 256, 128}}))
        << "the first frame is drawn whole";
    EXPECT_TRUE(damage.changed(Frame({background, {10, 10, 20, 20}}).data, 256, 128, first_generation).empty())
        << "the same frame again changes nothing";

    // The small quad moves from the first tile to the sixth of the top row.
    const std::vector<PixelRect> moved =
        damage.changed(Frame({background, {170, 10, 180, 20}}).data, 256, 128, first_generation);
    EXPECT_EQ(moved, (std::vector<PixelRect>{{0, 0, 32, 32}, {160, 0, 192, 32}}));

    // A new colour, or new pixels in the quad's texture, change the same tiles.
    EXPECT_EQ(damage.changed(Frame({background, {170, 10, 180, 20, 1, 0xFF0000FF}}).data, 256, 128, first_generation),
              (std::vector<PixelRect>{{160, 0, 192, 32}}));
    const auto second_generation = [](std::uint64_t texture) -> std::uint64_t { return texture == 2 ? 2 : 1; };
    EXPECT_TRUE(damage.changed(Frame({background, {170, 10, 180, 20, 2, 0xFF0000FF}}).data, 256, 128, first_generation)
                    .size() == 1);
    EXPECT_EQ(damage.changed(Frame({background, {170, 10, 180, 20, 2, 0xFF0000FF}}).data, 256, 128, second_generation),
              (std::vector<PixelRect>{{160, 0, 192, 32}}));

    EXPECT_EQ(damage.changed(Frame({background}).data, 200, 128, first_generation),
              (std::vector<PixelRect>{{0, 0, 200, 128}}))
        << "a new size draws everything";
}

TEST(FrameDamage, ChangedTilesJoinIntoRectangles) {
    FrameDamage damage;
    const Quad background{0, 0, 256, 128, 1, 0xFF202020};
    (void)damage.changed(Frame({background}).data, 256, 128, first_generation);
    // A quad over four tiles in a square: one rectangle.
    EXPECT_EQ(damage.changed(Frame({background, {40, 40, 90, 90}}).data, 256, 128, first_generation),
              (std::vector<PixelRect>{{32, 32, 96, 96}}));
}

}  // namespace
}  // namespace tarvel::window
