// The window's renderer against ImGui's own OpenGL back end, which draws every command whole and in
// order: the renderer draws the changed rectangles one after the other, joins commands into fewer
// draws and lets the GL draw what it holds part-way through a frame, and none of that may change a
// pixel. Run under a virtual display (Mesa's software OpenGL).

#include <gtest/gtest.h>

#include <GL/gl.h>
#include <GL/glext.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "tarvel/window/native/detail/gl_renderer.hpp"
#include "ui-toolkit/context.hpp"
#include "ui-toolkit/ui_lock.hpp"

namespace tarvel::window {
namespace {

constexpr int width = 320, height = 240;
const float clear[4] = {0.1f, 0.2f, 0.3f, 1.0f};

// A GL 3.3 context on a window of its own, made as the native window makes its own.
class GlWindow {
public:
    GlWindow() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        window_ = SDL_CreateWindow("renderer", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_BORDERLESS);
        if (window_ != nullptr) gl_ = SDL_GL_CreateContext(window_);
        if (gl_ != nullptr) SDL_GL_MakeCurrent(window_, gl_);
    }
    ~GlWindow() {
        if (gl_ != nullptr) SDL_GL_DeleteContext(gl_);
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    GlWindow(const GlWindow&) = delete;
    GlWindow& operator=(const GlWindow&) = delete;
    bool ready() const { return gl_ != nullptr; }

private:
    SDL_Window* window_ = nullptr;
    SDL_GLContext gl_ = nullptr;
};

// A framebuffer drawing into a texture, of the kind the renderer keeps its frame in: a window's own
// pixel format may blend otherwise.
class Offscreen {
public:
    Offscreen() {
        bind_ = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(SDL_GL_GetProcAddress("glBindFramebuffer"));
        const auto gen = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glGenFramebuffers"));
        const auto attach =
            reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(SDL_GL_GetProcAddress("glFramebufferTexture2D"));
        remove_ = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(SDL_GL_GetProcAddress("glDeleteFramebuffers"));
        glGenTextures(1, &colour_);
        glBindTexture(GL_TEXTURE_2D, colour_);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
        gen(1, &framebuffer_);
        bind_(GL_FRAMEBUFFER, framebuffer_);
        attach(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, colour_, 0);
        bind_(GL_FRAMEBUFFER, 0);
    }
    ~Offscreen() {
        remove_(1, &framebuffer_);
        glDeleteTextures(1, &colour_);
    }
    Offscreen(const Offscreen&) = delete;
    Offscreen& operator=(const Offscreen&) = delete;
    void bind(bool on) const { bind_(GL_FRAMEBUFFER, on ? framebuffer_ : 0); }

private:
    PFNGLBINDFRAMEBUFFERPROC bind_ = nullptr;
    PFNGLDELETEFRAMEBUFFERSPROC remove_ = nullptr;
    unsigned framebuffer_ = 0, colour_ = 0;
};

// An opaque pattern: its straight and premultiplied colours are the same, so a texture uploaded
// as it is samples as the renderer's upload of the stored image does.
ui::Image pattern(std::uint8_t seed) {
    ui::Image image{8, 8, {}};
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            image.pixels.push_back({static_cast<std::uint8_t>(seed + x * 29), static_cast<std::uint8_t>(y * 31),
                                    static_cast<std::uint8_t>(seed * 3 + (x ^ y) * 17), 255});
        }
    }
    return image;
}

unsigned upload_as_is(const ui::Image& image) {
    unsigned name = 0;
    glGenTextures(1, &name);
    glBindTexture(GL_TEXTURE_2D, name);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, image.width, image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 image.pixels.data());
    return name;
}

ImTextureID as_id(std::uint64_t id) { return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(id)); }

// Translucent shapes of two textures that overlap one another, so that any change of order shows;
// shapes that cross their clip's edges inside the frame; and one stretch of tiny quads of more
// vertices than one 16-bit draw can index. `moved` shifts a few shapes, far apart.
void paint(ImDrawList& list, ImTextureID a, ImTextureID b, float moved) {
    list._ResetForNewFrame();
    list.Flags |= ImDrawListFlags_AllowVtxOffset;
    list.PushClipRect({0, 0}, {width, height});
    list.PushTextureID(a);
    list.AddImage(a, {0, 0}, {width, height}, {0, 0}, {1, 1}, IM_COL32(200, 180, 160, 128));
    for (int i = 0; i < 12; ++i) {
        const float x = 10.0f + 24.0f * static_cast<float>(i) + (i == 5 ? moved : 0.0f);
        list.AddImage(i % 2 == 0 ? a : b, {x, 20}, {x + 34, 54}, {0, 0}, {1, 1}, IM_COL32(255, 120 + i * 10, 90, 150));
    }
    list.PushClipRect({40, 70}, {200, 130});
    list.AddImageQuad(b, {30, 60}, {210 + moved, 80}, {190, 140}, {20, 125}, {0, 0}, {1, 0}, {1, 1}, {0, 1},
                      IM_COL32(90, 255, 140, 170));
    list.AddImage(a, {60, 80}, {120, 120}, {0, 0}, {1, 1}, IM_COL32(255, 255, 255, 140));
    list.AddImage(b, {170, 90}, {230, 110}, {0, 0}, {1, 1}, IM_COL32(120, 140, 255, 160));
    list.PopClipRect();
    // 17 000 one-pixel quads: 68 000 vertices of one texture under one clip.
    for (int i = 0; i < 17000; ++i) {
        const float x = static_cast<float>(i % 170), y = 140.0f + static_cast<float>(i / 170);
        list.AddImage(a, {x, y}, {x + 1, y + 1}, {0, 0}, {1, 1}, IM_COL32(i % 256, (i / 7) % 256, 200, 100 + i % 100));
    }
    list.AddImage(b, {150 + moved, 150}, {220 + moved, 200}, {0, 0}, {1, 1}, IM_COL32(255, 255, 255, 120));
    list.AddImage(a, {250, 200}, {300 + moved, 230}, {0, 0}, {1, 1}, IM_COL32(255, 200, 255, 190));
    list.PopClipRect();
}

ImDrawData frame_of(ImDrawList*& list) {
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = &list;
    data.CmdListsCount = 1;
    data.TotalVtxCount = list->VtxBuffer.Size;
    data.TotalIdxCount = list->IdxBuffer.Size;
    data.DisplayPos = {0, 0};
    data.DisplaySize = {width, height};
    data.FramebufferScale = {1, 1};
    return data;
}

int differing(const ui::Image& a, const ui::Image& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int count = 0;
    for (std::size_t i = 0; i < a.pixels.size(); ++i) count += a.pixels[i] == b.pixels[i] ? 0 : 1;
    return count;
}

TEST(GlRenderer, DrawsEveryPixelAsImGuisOwnBackEndDoes) {
    if (std::getenv("DISPLAY") == nullptr) GTEST_SKIP() << "no display";
    GlWindow window;
    ASSERT_TRUE(window.ready()) << SDL_GetError();
    ui::Context context;
    ui::UiPass pass(context);
    const ui::TextureOptions nearest{ui::TextureFilter::nearest, ui::TextureFilter::nearest};
    const ui::Image image_a = pattern(40), image_b = pattern(170);
    const ui::TextureHandle a = context.textures().load("a", image_a, nearest);
    const ui::TextureHandle b = context.textures().load("b", image_b, nearest);
    GlRenderer renderer;
    const unsigned gl_a = upload_as_is(image_a), gl_b = upload_as_is(image_b);
    const Offscreen offscreen;

    ImDrawList ours(ImGui::GetDrawListSharedData()), theirs(ImGui::GetDrawListSharedData());
    ImDrawList* ours_list = &ours;
    ImDrawList* theirs_list = &theirs;
    const auto reference = [&](float moved) {
        paint(theirs, as_id(gl_a), as_id(gl_b), moved);
        ImDrawData data = frame_of(theirs_list);
        offscreen.bind(true);
        glViewport(0, 0, width, height);
        glClearColor(clear[0], clear[1], clear[2], clear[3]);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(&data);
        ui::Image image = renderer.read_back(width, height);
        offscreen.bind(false);
        return image;
    };
    const auto render = [&](float moved) {
        paint(ours, as_id(a->id), as_id(b->id), moved);
        ImDrawData data = frame_of(ours_list);
        return renderer.render(context, &data, width, height, clear);
    };
    struct Case {
        std::string drawn;
        float moved;  // of the frame drawn
        std::function<ui::Image()> draw;
    };
    const Case cases[] = {
        {"whole", 0,
         [&] {
             paint(ours, as_id(a->id), as_id(b->id), 0);
             ImDrawData data = frame_of(ours_list);
             return renderer.render_whole(context, &data, width, height, clear);
         }},
        {"from what changed since the frame before", 6,
         [&] {
             (void)render(0);
             const std::vector<PixelRect> changed = render(6);
             EXPECT_GT(changed.size(), 1u) << "the changes should come as several rectangles";
             return renderer.read_back(width, height);
         }},
    };
    for (const Case& c : cases) {
        const ui::Image drawn = c.draw();
        EXPECT_EQ(differing(drawn, reference(c.moved)), 0)
            << "pixels that differ from the back end's, drawn " << c.drawn;
    }
    glDeleteTextures(1, &gl_a);
    glDeleteTextures(1, &gl_b);
}

}  // namespace
}  // namespace tarvel::window
