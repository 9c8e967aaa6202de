/*
 * Pins down the generated pictures by their sizes, repeatability and a few telling pixels, then
 * the tile geometry, the cache and the guards of the hardware painters. The pictures are tested by
 * calling the renderers directly, without a context; the painters draw into a shape log, whose
 * length shows whether anything was drawn.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "olvan-studio-kit/surfaces/materials.hpp"

namespace tarvel::olvan {
namespace {

Color32 at(const ui::Image& image, int x, int y) { return image.pixels[static_cast<std::size_t>(y) * image.width + x]; }

TEST(RackMaterials, EveryKindIsDeterministicRoundAndOpaqueInside) {
    for (int kind = 0; kind < rack_material_count; ++kind) {
        ui::Image a = render_rack_material(static_cast<RackMaterial>(kind));
        ASSERT_EQ(a.width, 136);
        ASSERT_EQ(a.height, 136);
        EXPECT_EQ(a, render_rack_material(static_cast<RackMaterial>(kind)))
            << "kind " << kind << " is the same bit for bit";
        // A corner pixel lies about 1.40 from the centre, well beyond the widest outline of 0.998.
        for (auto [x, y] : {std::pair{0, 0}, {135, 0}, {0, 135}, {135, 135}}) EXPECT_EQ(at(a, x, y).a, 0) << kind;
        EXPECT_EQ(at(a, 68, 68).a, 255) << kind;
    }
    // The bevel is lit from the upper left: its upper-left side is brighter than its lower-right.
    ui::Image cap = render_rack_material(4);
    // Both pixels lie 0.946 from the centre, where the outline is at 0.973, so they fall in the
    // outer rim band. The light term is 0.88 on one side and -0.88 on the other, giving shades of
    // about 0.22 towards white and 0.62 towards black.
    EXPECT_GT(at(cap, 22, 22).g, at(cap, 113, 113).g);
}

TEST(PanelSurfaces, SizesDeterminismAndThePerforatedGrille) {
    for (int kind = 0; kind < panel_surface_count; ++kind) {
        ui::Image s = render_panel_surface(static_cast<PanelSurface>(kind));
        EXPECT_EQ(s.width, kind == 2 || kind == 3 || kind == 5 ? 96 : 256);
        EXPECT_EQ(s.height, 96);
        EXPECT_EQ(s, render_panel_surface(static_cast<PanelSurface>(kind))) << kind;
    }
    ui::Image grille = render_panel_surface(5);
    const Color32 hole = ui::rgb(0x08090A), rim{0x18, 0x18, 0x18, 0x18}, shadow{0, 0, 0, 0x2D};
    struct Probe {
        int x, y;
        Color32 color;
    };
    // Offsets are taken from the cell's centre at 2.5. (2, 4) also meets the rim's condition, but
    // its squared distance of 2.5 is under 4 and the hole is tested first; (1, 4) has 4.5 and
    // becomes rim.
    for (const Probe& p : {Probe{2, 2, hole}, {3, 3, hole}, {2, 4, hole}, {2, 5, rim}, {1, 4, rim}, {0, 0, shadow}}) {
        EXPECT_EQ(at(grille, p.x, p.y), p.color) << p.x << "," << p.y;
    }
    // Grain 6 is clamped to -32..21: no pixel is brighter than white at 21 or darker than black at 32.
    for (Color32 c : render_panel_surface(6).pixels) EXPECT_LE(c.a, 32);
}

TEST(SurfaceTiles, PartialTilesAreCroppedNotStretched) {
    // 300 by 100 points over 256 by 96 tiles make two columns and two rows, listed row by row:
    // tile 1 is the 44-point remainder on the right, tile 2 the 4-point one below.
    std::vector<SurfaceTile> tiles = surface_tiles(0, {{10, 20}, {310, 120}});
    ASSERT_EQ(tiles.size(), 4u);
    EXPECT_EQ(tiles[1].rect, (ui::Rect{{266, 20}, {310, 116}}));
    EXPECT_FLOAT_EQ(tiles[1].uv.max.x, 0.171875f);
    EXPECT_FLOAT_EQ(tiles[2].rect.height(), 4.0f);
    EXPECT_FLOAT_EQ(tiles[2].uv.max.y, 4.0f / 96.0f);
    EXPECT_TRUE(surface_tiles(0, {{0, 0}, {NAN, 10}}).empty());
    EXPECT_TRUE(surface_tiles(0, {{0, 0}, {0, 10}}).empty());
}

TEST(RackMaterialCache, MadeOncePerKindAndContext) {
    ui::Context context;
    auto a = rack_material(context, "cap", 3);
    // Shared pointers compare by address, so equality means the picture was reused, not merely
    // drawn alike.
    EXPECT_EQ(a, rack_material(context, "cap", 3));
    EXPECT_NE(a, rack_material(context, "cap", 4));
    EXPECT_EQ(a->image->width, 136);
    EXPECT_EQ(rack_material(context, "surface", 1)->image->width, 256);
}

TEST(HardwarePainters, SmallOrNonFiniteRectanglesAndSingleStops) {
    ui::ShapeLog log;
    ui::Painter painter(nullptr, {{0, 0}, {500, 500}}, 1.0f, nullptr, &log);
    paint_display_screen(painter, {{0, 0}, {40, 5}}, ui::rgb(0x33FF66));
    EXPECT_TRUE(log.empty()) << "a screen under 6 points draws nothing";
    const StripStop one[] = {{0.5f, ui::rgb(0xFF0000)}};
    EXPECT_EQ(paint_gradient_strip(painter, {{0, 0}, {10, 10}}, true, one), 0u);
    const StripStop three[] = {{0, {}}, {0.5f, {}}, {1, {}}};
    // Each gap between neighbouring stops takes two triangles, so three stops give four and a
    // single stop gives none.
    EXPECT_EQ(paint_gradient_strip(painter, {{0, 0}, {10, 10}}, true, three), 4u);
    ui::Context context;
    const float nan = NAN, inf = INFINITY;
    // Drops what the strips drew, so that the emptiness check below speaks only for the non-finite
    // calls.
    log.clear();
    paint_hardware_panel(context, painter, {{nan, 0}, {10, 10}}, ui::rgb(0x333333), 1);
    paint_display_screen(painter, {{0, 0}, {inf, 50}}, ui::rgb(0x33FF66));
    paint_screen_backing(painter, {{0, nan}, {10, 10}});
    paint_recessed_well(painter, {{0, 0}, {inf, inf}}, ui::rgb(0x111111));
    paint_screw(painter, {nan, 4}, 0.3f);
    EXPECT_TRUE(log.empty());
    // A non-finite angle, unlike a non-finite centre, does not stop the screw from being drawn.
    paint_screw(painter, {4, 4}, nan);
    EXPECT_EQ(log.size(), 6u) << "four discs and the two slot lines";
}

}  // namespace
}  // namespace tarvel::olvan
