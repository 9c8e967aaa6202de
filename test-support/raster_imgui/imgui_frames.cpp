/*
 * Turns the state of a headless ImGui into the software renderer's input: draw data into a frame,
 * and the font atlas into a texture set. Both functions read the atlas's texture id from the
 * current context's IO, so each first makes the given context current and leaves it so.
 */
#include "test-support/raster_imgui/imgui_frames.hpp"

#include <imgui.h>

namespace tarvel::test_support {
namespace {

std::uint64_t texture_value(ImTextureID id) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id)); }

}  // namespace

RasterFrame frame_from_draw_data(const ImDrawData& data, const HeadlessImGui& imgui) {
    ImGui::SetCurrentContext(imgui.context());
    const raster::DrawDataSize size = raster::draw_data_size(data);
    RasterFrame frame;
    frame.width = size.width;
    frame.height = size.height;
    frame.pixels_per_point = size.pixels_per_point;
    frame.primitives = raster::primitives_from_draw_data(data, texture_value(ImGui::GetIO().Fonts->TexID));
    return frame;
}

raster::TextureSet font_atlas_set(const HeadlessImGui& imgui) {
    const FontAtlasPixels atlas = imgui.font_atlas();
    ImGui::SetCurrentContext(imgui.context());
    raster::TextureSet set;
    // The id has to be the one `frame_from_draw_data` used, or the frame's atlas commands would
    // not refer to this set; take both after any back end has set it.
    set.key = {0, texture_value(ImGui::GetIO().Fonts->TexID)};
    set.image.width = static_cast<std::size_t>(atlas.width);
    set.image.height = static_cast<std::size_t>(atlas.height);
    set.image.pixels.reserve(set.image.width * set.image.height);
    for (std::size_t i = 0; i + 3 < atlas.rgba.size(); i += 4) {
        // Packs red lowest: bytes 10, 20, 30, 40 in hexadecimal become 0x40302010.
        const std::uint32_t straight = atlas.rgba[i] | (std::uint32_t{atlas.rgba[i + 1]} << 8) |
                                       (std::uint32_t{atlas.rgba[i + 2]} << 16) |
                                       (std::uint32_t{atlas.rgba[i + 3]} << 24);
        set.image.pixels.push_back(premultiplied(straight));
    }
    set.options = {raster::filter_linear, raster::filter_linear, raster::wrap_clamp, 0};
    return set;
}

}  // namespace tarvel::test_support
