#pragma once
// The two procedural textures of the studio look: knob-cap materials (136 × 136, one per kind) and
// the tileable grain laid over panel faces. Both are print images made once per context and kept in
// its memory.

#include <cstdint>
#include <memory>
#include <string_view>

#include "olvan-kit/primitives/print.hpp"
#include "ui-toolkit/context.hpp"
#include "ui-toolkit/painter.hpp"

namespace tarvel::olvan {

// A knob-cap material, 0 to 15.
using RackMaterial = std::uint8_t;
inline constexpr int rack_material_count = 16;
// A panel grain, 0 to 6.
using PanelSurface = std::uint8_t;
inline constexpr int panel_surface_count = 7;

inline constexpr int rack_material_size = 136;
// The width of a grain's tile in pixels (points at level 0); its height is always 96.
int panel_surface_width(PanelSurface kind);
inline constexpr int panel_surface_height = 96;

ui::Image render_rack_material(RackMaterial kind);
ui::Image render_panel_surface(PanelSurface kind);

// The shared image of a material ("cap" for knob caps), made on first use.
std::shared_ptr<PrintImage> rack_material(ui::Context& context, std::string_view tag, std::uint8_t kind);
// The grain tiled over a rectangle from its top-left corner; partial tiles are cropped.
void surface_material_texture(ui::Context& context, PanelSurface kind, ui::Painter& painter, ui::Rect rect);

// The tiles `surface_material_texture` lays: each rectangle with its texture coordinates.
struct SurfaceTile {
    ui::Rect rect;
    ui::Rect uv;
};
std::vector<SurfaceTile> surface_tiles(PanelSurface kind, ui::Rect rect);

}  // namespace tarvel::olvan
