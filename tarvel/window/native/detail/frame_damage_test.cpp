#include "tarvel/window/native/detail/frame_damage.hpp"

#include <gtest/gtest.h>

#include <imgui.h>

#include <algorithm>

namespace tarvel::window {
namespace {

struct Quad {
    float x0, y0, x1, y1;
    std::uintptr_t texture = 1;
    ImU32 colour = 0xFFFFFFFF;
};

// A frame of 256 × 128 pixels (or the size given) drawing the quads in order, each as two triangles
// of one command.
struct Frame {
    ImDrawList list{nullptr};
    ImDrawList* lists[1] = {&list};
    ImDrawData data;
    explicit Frame(const std::vector<Quad>& quads, float width = 256, float height = 128) {
        for (const Quad& q : quads) {
            ImDrawCmd cmd;
            cmd.ClipRect = {0, 0, width, height};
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
        data.DisplaySize = {width, height};
        data.FramebufferScale = {1, 1};
    }
};

std::uint64_t first_generation(std::uint64_t) { return 1; }

constexpr float t = FrameDamage::tile;
constexpr int ti = FrameDamage::tile;

TEST(FrameDamage, OnlyTheTilesAShapeLeftOrReachedAreDrawnAgain) {
    FrameDamage damage;
    const Quad background{0, 0, 256, 128, 1, 0xFF202020};
    // A small quad well inside the first tile, anti-aliased edges included.
    const Quad first{t / 4, t / 4, t / 2, t / 2};
    EXPECT_EQ(damage.changed(Frame({background, first}).data, 256, 128, first_generation),
              (std::vector<PixelRect>{{0, 0, 256, 128}}))
        << "the first frame is drawn whole";
    EXPECT_TRUE(damage.changed(Frame({background, first}).data, 256, 128, first_generation).empty())
        << "the same frame again changes nothing";

    // The small quad moves from the first tile to the sixth of the top row.
    const Quad sixth{first.x0 + 5 * t, first.y0, first.x1 + 5 * t, first.y1};
    const std::vector<PixelRect> moved = damage.changed(Frame({background, sixth}).data, 256, 128, first_generation);
    EXPECT_EQ(moved, (std::vector<PixelRect>{{0, 0, ti, ti}, {5 * ti, 0, 6 * ti, ti}}));

    // A new colour, or new pixels in the quad's texture, change the same tiles.
    Quad coloured = sixth;
    coloured.colour = 0xFF0000FF;
    EXPECT_EQ(damage.changed(Frame({background, coloured}).data, 256, 128, first_generation),
              (std::vector<PixelRect>{{5 * ti, 0, 6 * ti, ti}}));
    Quad textured = coloured;
    textured.texture = 2;
    const auto second_generation = [](std::uint64_t texture) -> std::uint64_t { return texture == 2 ? 2 : 1; };
    EXPECT_TRUE(damage.changed(Frame({background, textured}).data, 256, 128, first_generation).size() == 1);
    EXPECT_EQ(damage.changed(Frame({background, textured}).data, 256, 128, second_generation),
              (std::vector<PixelRect>{{5 * ti, 0, 6 * ti, ti}}));

    EXPECT_EQ(damage.changed(Frame({background}).data, 200, 128, first_generation),
              (std::vector<PixelRect>{{0, 0, 200, 128}}))
        << "a new size draws everything";
}

TEST(FrameDamage, ChangedTilesJoinIntoRectangles) {
    FrameDamage damage;
    const Quad background{0, 0, 256, 128, 1, 0xFF202020};
    (void)damage.changed(Frame({background}).data, 256, 128, first_generation);
    // A quad over four tiles in a square: one rectangle.
    EXPECT_EQ(damage.changed(Frame({background, {t + t / 4, t + t / 4, 3 * t - t / 4, 3 * t - t / 4}}).data, 256, 128,
                             first_generation),
              (std::vector<PixelRect>{{ti, ti, 3 * ti, 3 * ti}}));
}

// Many scattered changes come back as few rectangles that still cover every changed tile, never
// overlap (what overlaps would be drawn twice) and leave most of the unchanged frame alone.
// A few dozen scattered tiles, and in a window-sized frame a scatter of hundreds over one quarter,
// which is first covered by larger tiles: joining hundreds or thousands pairwise takes too long.
TEST(FrameDamage, ManyScatteredChangesJoinIntoFewRectanglesThatDoNotOverlap) {
    struct Case {
        int width, height, scatter_width, scatter_height;
    };
    for (const Case c : {Case{256, 128, 256, 128}, Case{1088, 704, 544, 352}}) {
        const int width = c.width, height = c.height;
        SCOPED_TRACE(testing::Message() << width << " x " << height);
        const auto w = static_cast<float>(width), h = static_cast<float>(height);
        FrameDamage damage;
        const Quad background{0, 0, w, h, 1, 0xFF202020};
        (void)damage.changed(Frame({background}, w, h).data, width, height, first_generation);
        std::vector<Quad> quads{background};
        std::vector<PixelRect> changed_tiles;
        // Every other tile of every other row, each with a small quad inside it.
        for (int row = 0; row * ti < c.scatter_height; row += 2) {
            for (int column = (row / 2) % 2; column * ti < c.scatter_width; column += 2) {
                const float x = static_cast<float>(column) * t, y = static_cast<float>(row) * t;
                quads.push_back({x + t / 4, y + t / 4, x + t / 2, y + t / 2});
                changed_tiles.push_back({column * ti, row * ti, (column + 1) * ti, (row + 1) * ti});
            }
        }
        ASSERT_GT(changed_tiles.size(), FrameDamage::most_rectangles);
        const std::vector<PixelRect> rects = damage.changed(Frame(quads, w, h).data, width, height, first_generation);
        EXPECT_LE(rects.size(), FrameDamage::most_rectangles);
        long long drawn = 0;
        for (std::size_t a = 0; a < rects.size(); ++a) {
            drawn += static_cast<long long>(rects[a].x1 - rects[a].x0) * (rects[a].y1 - rects[a].y0);
            for (std::size_t b = a + 1; b < rects.size(); ++b) {
                const bool overlap = rects[a].x0 < rects[b].x1 && rects[b].x0 < rects[a].x1 &&
                                     rects[a].y0 < rects[b].y1 && rects[b].y0 < rects[a].y1;
                EXPECT_FALSE(overlap) << a << " and " << b;
            }
        }
        for (const PixelRect& tile : changed_tiles) {
            const bool covered = std::any_of(rects.begin(), rects.end(), [&](const PixelRect& r) {
                return r.x0 <= tile.x0 && r.y0 <= tile.y0 && tile.x1 <= r.x1 && tile.y1 <= r.y1;
            });
            EXPECT_TRUE(covered) << tile.x0 << "," << tile.y0;
        }
        EXPECT_LT(drawn, static_cast<long long>(width) * height) << "not one box around everything";
    }
}

}  // namespace
}  // namespace tarvel::window
