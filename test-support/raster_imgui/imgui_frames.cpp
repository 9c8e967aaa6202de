#include "test-support/raster_imgui/imgui_frames.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace tarvel::test_support {

using raster::ClippedPrimitive;
using raster::Mesh;
using raster::Pixel;

namespace {

std::uint64_t texture_value(ImTextureID id) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id)); }

// The command's triangles with their indices rebased onto the vertex range they use.
Mesh command_mesh(const ImDrawList& list, const ImDrawCmd& command, ImVec2 origin, ImTextureID atlas) {
    Mesh mesh;
    mesh.texture = {static_cast<std::uint8_t>(command.TextureId == atlas ? 0 : 1), texture_value(command.TextureId)};
    if (command.ElemCount == 0) return mesh;
    std::uint32_t first = UINT32_MAX;
    std::uint32_t last = 0;
    mesh.indices.reserve(command.ElemCount);
    for (unsigned k = 0; k < command.ElemCount; ++k) {
        const std::uint32_t index = std::uint32_t{list.IdxBuffer[static_cast<int>(command.IdxOffset + k)]} + command.VtxOffset;
        mesh.indices.push_back(index);
        first = std::min(first, index);
        last = std::max(last, index);
    }
    for (std::uint32_t& index : mesh.indices) index -= first;
    mesh.vertices.reserve(last - first + 1);
    for (std::uint32_t i = first; i <= last; ++i) {
        const ImDrawVert& v = list.VtxBuffer[static_cast<int>(i)];
        mesh.vertices.push_back({v.pos.x - origin.x, v.pos.y - origin.y, v.uv.x, v.uv.y, premultiplied(v.col)});
    }
    return mesh;
}

}  // namespace

Pixel premultiplied(std::uint32_t straight) {
    const std::uint32_t a = straight >> 24;
    return raster::pack_pixel(raster::div255((straight & 0xFF) * a), raster::div255(((straight >> 8) & 0xFF) * a),
                              raster::div255(((straight >> 16) & 0xFF) * a), a);
}

RasterFrame frame_from_draw_data(const ImDrawData& data, const HeadlessImGui& imgui) {
    ImGui::SetCurrentContext(imgui.context());
    const ImTextureID atlas = ImGui::GetIO().Fonts->TexID;
    RasterFrame frame;
    frame.pixels_per_point = data.FramebufferScale.x;
    frame.width = static_cast<std::uint32_t>(std::lround(data.DisplaySize.x * data.FramebufferScale.x));
    frame.height = static_cast<std::uint32_t>(std::lround(data.DisplaySize.y * data.FramebufferScale.y));
    const ImVec2 origin = data.DisplayPos;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        for (const ImDrawCmd& command : list.CmdBuffer) {
            const raster::ClipRect clip{command.ClipRect.x - origin.x, command.ClipRect.y - origin.y,
                                        command.ClipRect.z - origin.x, command.ClipRect.w - origin.y};
            if (command.UserCallback != nullptr) {
                frame.primitives.push_back({clip, raster::PaintCallback{reinterpret_cast<std::uintptr_t>(command.UserCallbackData)}});
                continue;
            }
            frame.primitives.push_back({clip, command_mesh(list, command, origin, atlas)});
        }
    }
    return frame;
}

raster::TextureSet font_atlas_set(const HeadlessImGui& imgui) {
    const FontAtlasPixels atlas = imgui.font_atlas();
    ImGui::SetCurrentContext(imgui.context());
    raster::TextureSet set;
    set.key = {0, texture_value(ImGui::GetIO().Fonts->TexID)};
    set.image.width = static_cast<std::size_t>(atlas.width);
    set.image.height = static_cast<std::size_t>(atlas.height);
    set.image.pixels.reserve(set.image.width * set.image.height);
    for (std::size_t i = 0; i + 3 < atlas.rgba.size(); i += 4) {
        const std::uint32_t straight = atlas.rgba[i] | (std::uint32_t{atlas.rgba[i + 1]} << 8) |
                                       (std::uint32_t{atlas.rgba[i + 2]} << 16) | (std::uint32_t{atlas.rgba[i + 3]} << 24);
        set.image.pixels.push_back(premultiplied(straight));
    }
    set.options = {raster::filter_linear, raster::filter_linear, raster::wrap_clamp, 0};
    return set;
}

}  // namespace tarvel::test_support
