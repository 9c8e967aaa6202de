/*
 * Keeps one GL texture for each texture in the context's live list and draws ImGui's command lists
 * with them. A call to render first brings uploaded_ up to date, then puts GL names in place of
 * the toolkit's ids in the draw commands, draws, and puts the ids back. The map uploaded_, keyed
 * by toolkit id, is the state these steps share, and the destructor frees the names left in it.
 * The pixels read_back returns are those render left in the framebuffer, so it is called after
 * render and before a swap, which leaves the back buffer undefined.
 */
#include "tarvel/window/native/gl_renderer.hpp"

#include <GL/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <vector>

namespace tarvel::window {
namespace {

constexpr GLint clamp_to_edge = 0x812F;  // GL 1.2, not in the 1.1 header

GLint gl_filter(ui::TextureFilter filter) { return filter == ui::TextureFilter::linear ? GL_LINEAR : GL_NEAREST; }

}  // namespace

GlRenderer::GlRenderer() {
    ImGui_ImplOpenGL3_Init("#version 330");
    ImGui_ImplOpenGL3_CreateDeviceObjects();
    // The kit bakes and uploads its own font atlas; the renderer's copy would only waste memory.
    ImTextureID ours = ImGui::GetIO().Fonts->TexID;
    ImGui_ImplOpenGL3_DestroyFontsTexture();
    ImGui::GetIO().Fonts->SetTexID(ours);
}

GlRenderer::~GlRenderer() {
    // Deleting names and shutting down the back end are both GL work, so the context must still be
    // current here.
    for (auto& [id, texture] : uploaded_) glDeleteTextures(1, &texture.name);
    ImGui_ImplOpenGL3_Shutdown();
}

// Works as mark and sweep: each slot is unmarked, the live textures mark theirs, and slots still
// unmarked at the end are deleted.
void GlRenderer::upload_live_textures(ui::Context& context) {
    for (auto& [id, texture] : uploaded_) texture.seen = false;
    for (const ui::TextureHandle& texture : context.textures().live()) {
        Uploaded& slot = uploaded_[texture->id];
        slot.seen = true;
        // A slot just made by the map has name 0, so it is uploaded even if its generation happens
        // to equal the texture's.
        if (slot.name != 0 && slot.generation == texture->generation) continue;
        if (slot.name == 0) glGenTextures(1, &slot.name);
        slot.generation = texture->generation;
        // The store keeps premultiplied colours; ImGui's shader blends straight alpha.
        std::vector<std::uint32_t> words(texture->image.pixels.size());
        for (std::size_t i = 0; i < words.size(); ++i) words[i] = ui::straight_alpha_word(texture->image.pixels[i]);
        glBindTexture(GL_TEXTURE_2D, slot.name);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, gl_filter(texture->options.magnification));
        // Only level 0 is uploaded. GL's default minification filter expects mipmaps and would
        // leave the texture incomplete, so this must be set.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, gl_filter(texture->options.minification));
        // With GL's default repeat, linear filtering at an edge would mix in texels from the
        // opposite edge.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, clamp_to_edge);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, clamp_to_edge);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture->image.width, texture->image.height, 0, GL_RGBA,
                     GL_UNSIGNED_BYTE, words.data());
    }
    // Textures nobody holds any more leave the GPU too.
    for (auto it = uploaded_.begin(); it != uploaded_.end();) {
        if (it->second.seen) {
            ++it;
            continue;
        }
        glDeleteTextures(1, &it->second.name);
        it = uploaded_.erase(it);
    }
}

void GlRenderer::render(ui::Context& context, ImDrawData* data, int drawable_width, int drawable_height,
                        const float clear[4]) {
    upload_live_textures(context);
    if (data != nullptr) {
        for (int i = 0; i < data->CmdListsCount; ++i) {
            for (ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) {
                // With toolkit id 7 uploaded as GL name 3, a command goes from 7 to 3 here and
                // back to 7 after the draw.
                auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
                auto it = uploaded_.find(id);
                const GLuint name = it == uploaded_.end() ? 0 : it->second.name;
                cmd.TextureId = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(name));
            }
        }
    }
    glViewport(0, 0, drawable_width, drawable_height);
    glClearColor(clear[0], clear[1], clear[2], clear[3]);
    glClear(GL_COLOR_BUFFER_BIT);
    if (data != nullptr) ImGui_ImplOpenGL3_RenderDrawData(data);
    // The ids are ours again, so the same draw data can be drawn a second time (a read-back).
    if (data != nullptr) {
        std::map<GLuint, std::uint64_t> ours;
        // Each slot has its own GL name, so the map can be inverted without two ids colliding.
        for (const auto& [id, texture] : uploaded_) ours[texture.name] = id;
        for (int i = 0; i < data->CmdListsCount; ++i) {
            for (ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) {
                auto name = static_cast<GLuint>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
                auto it = ours.find(name);
                cmd.TextureId = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(it == ours.end() ? 0 : it->second));
            }
        }
    }
}

ui::Image GlRenderer::read_back(int drawable_width, int drawable_height) const {
    glFinish();
    ui::Image image{drawable_width, drawable_height,
                    std::vector<ui::Color32>(static_cast<std::size_t>(drawable_width) * drawable_height)};
    std::vector<std::uint8_t> rows(image.pixels.size() * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, drawable_width, drawable_height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < drawable_height; ++y) {
        // GL's first row is the bottom one, so rows are taken in reverse: at 10 by 4 pixels, y = 0
        // starts at byte 3 * 10 * 4 = 120.
        const std::uint8_t* src = rows.data() + static_cast<std::size_t>(drawable_height - 1 - y) * drawable_width * 4;
        for (int x = 0; x < drawable_width; ++x) {
            // The framebuffer's alpha is dropped for 255, and the colours are copied as they are,
            // with no division by alpha.
            image.pixels[static_cast<std::size_t>(y) * drawable_width + x] = {src[x * 4], src[x * 4 + 1], src[x * 4 + 2], 255};
        }
    }
    return image;
}

}  // namespace tarvel::window
