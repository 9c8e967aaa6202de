/*
 * Turns one ImGui render into the renderer's own primitives. Each draw command becomes a clipped
 * primitive that holds either a mesh or a paint callback, in the order ImGui issued them, so later
 * commands still land on top. A mesh gets its own copy of the vertices, moved to the display's
 * origin and with premultiplied colours, so the result does not point into ImGui's buffers.
 */
#include "raster-kit/imgui/draw_data.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace tarvel::raster {
namespace {

std::uint64_t texture_value(ImTextureID id) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(id)); }

// The command's triangles with their indices rebased onto the vertex range they use.
Mesh command_mesh(const ImDrawList& list, const ImDrawCmd& command, ImVec2 origin, std::uint64_t atlas) {
    Mesh mesh;
    const std::uint64_t texture = texture_value(command.TextureId);
    mesh.texture = {static_cast<std::uint8_t>(texture == atlas ? 0 : 1), texture};
    // Without indices, first and last would keep their starting values and describe no range.
    if (command.ElemCount == 0) return mesh;
    std::uint32_t first = UINT32_MAX;
    std::uint32_t last = 0;
    mesh.indices.reserve(command.ElemCount);
    for (unsigned k = 0; k < command.ElemCount; ++k) {
        // The index is widened to 32 bits before the offset is added, so the sum can pass 65535
        // even when ImGui's indices are 16 bits wide.
        const std::uint32_t index =
            std::uint32_t{list.IdxBuffer[static_cast<int>(command.IdxOffset + k)]} + command.VtxOffset;
        mesh.indices.push_back(index);
        first = std::min(first, index);
        last = std::max(last, index);
    }
    // Indices 1000, 1002, 1001 become 0, 2, 1, and vertices 1000 to 1002 are copied below. A
    // vertex inside the range is copied even if no index names it, which keeps the rebasing a
    // single subtraction.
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
    // Alpha sits in the top byte and red in the lowest. For 0x80FF4020 alpha is 128, so red 32
    // becomes 16, green 64 becomes 32 and blue 255 becomes 128.
    const std::uint32_t a = straight >> 24;
    return pack_pixel(div255((straight & 0xFF) * a), div255(((straight >> 8) & 0xFF) * a),
                      div255(((straight >> 16) & 0xFF) * a), a);
}

DrawDataSize draw_data_size(const ImDrawData& data) {
    return {static_cast<std::uint32_t>(std::lround(data.DisplaySize.x * data.FramebufferScale.x)),
            static_cast<std::uint32_t>(std::lround(data.DisplaySize.y * data.FramebufferScale.y)),
            data.FramebufferScale.x};
}

std::vector<ClippedPrimitive> primitives_from_draw_data(const ImDrawData& data, std::uint64_t atlas) {
    std::vector<ClippedPrimitive> primitives;
    const ImVec2 origin = data.DisplayPos;
    for (int n = 0; n < data.CmdListsCount; ++n) {
        const ImDrawList& list = *data.CmdLists[n];
        for (const ImDrawCmd& command : list.CmdBuffer) {
            // ImGui keeps the maximum corner in z and w, not a size, so the origin is subtracted
            // from both corners.
            const ClipRect clip{command.ClipRect.x - origin.x, command.ClipRect.y - origin.y,
                                command.ClipRect.z - origin.x, command.ClipRect.w - origin.y};
            // Built in place: a moved-in temporary of the variant draws g++ 12's maybe-uninitialized
            // report from the sanitizer builds.
            ClippedPrimitive& primitive = primitives.emplace_back();
            primitive.clip = clip;
            if (command.UserCallback != nullptr) {
                // The callback is not run here. Only its user data pointer is kept, as an integer,
                // and the command's geometry is not read.
                primitive.content.emplace<PaintCallback>(reinterpret_cast<std::uintptr_t>(command.UserCallbackData));
                continue;
            }
            primitive.content.emplace<Mesh>(command_mesh(list, command, origin, atlas));
        }
    }
    return primitives;
}

}  // namespace tarvel::raster
