/*
 * Draws one toolkit frame into a hidden OpenGL window and returns its pixels, with helpers to save
 * them as PNG. After open succeeds, each capture runs the frame, uploads new or changed textures,
 * replaces toolkit texture ids in the draw commands with GL names, renders, and reads the result
 * back. The GL context has to be current for all of this, and the destructor takes things down in
 * reverse order of creation.
 */
#include "test-support/ui_screenshot/screenshot_window.hpp"

#include <GL/gl.h>
#include <SDL.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>
#include <png.h>

#include <cstdlib>
#include <map>

#include "ui-toolkit/ui_lock.hpp"

namespace tarvel::ui {

struct ScreenshotWindow::Impl {
    SDL_Window* window = nullptr;
    SDL_GLContext gl = nullptr;
    int width = 0;
    int height = 0;
    Context* context = nullptr;
    bool renderer_ready = false;
    struct Uploaded {
        GLuint name = 0;
        std::uint64_t generation = 0;
    };
    // Keyed by the toolkit's texture id. Entries stay until the window is destroyed, so a texture
    // that is no longer live keeps its GL name until then.
    std::map<std::uint64_t, Uploaded> uploaded;

    void upload(const Texture& texture) {
        auto& slot = uploaded[texture.id];
        // The generation tells whether the pixels on the GPU are current. A changed texture keeps
        // its GL name and has its image specified again.
        if (slot.name != 0 && slot.generation == texture.generation) return;
        if (slot.name == 0) glGenTextures(1, &slot.name);
        slot.generation = texture.generation;
        // GL blends straight alpha here, so the premultiplied copy is converted back.
        std::vector<std::uint32_t> words;
        words.reserve(static_cast<std::size_t>(texture.image.width) * texture.image.height);
        texture.for_each_colour([&](const Color32 c) { words.push_back(straight_alpha_word(c)); });
        glBindTexture(GL_TEXTURE_2D, slot.name);
        GLint filter = texture.options.magnification == TextureFilter::linear ? GL_LINEAR : GL_NEAREST;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        // This has to be set even for plain filtering: GL's default minification filter expects
        // mipmaps, and with only level 0 uploaded the texture would be incomplete.
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                        texture.options.minification == TextureFilter::linear ? GL_LINEAR : GL_NEAREST);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, 0x812F);  // GL_CLAMP_TO_EDGE
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, 0x812F);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, texture.image.width, texture.image.height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     words.data());
    }
};

std::expected<std::unique_ptr<ScreenshotWindow>, std::string> ScreenshotWindow::open(Context& context, int width,
                                                                                     int height) {
    // Checked before SDL is touched, so this return has nothing to undo.
    if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) return std::unexpected("no display");
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return std::unexpected(std::string(SDL_GetError()));
    // SDL applies these attributes when the window and context are created, so they must be set
    // before both.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    // From here on self owns the cleanup: an early return below runs the destructor, which frees
    // whatever exists and balances the SDL_InitSubSystem above.
    std::unique_ptr<ScreenshotWindow> self(new ScreenshotWindow());
    self->impl_ = std::make_unique<Impl>();
    Impl& impl = *self->impl_;
    impl.width = width;
    impl.height = height;
    impl.context = &context;
    impl.window = SDL_CreateWindow("tarvel screenshot", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                   SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
    if (!impl.window) return std::unexpected(std::string(SDL_GetError()));
    impl.gl = SDL_GL_CreateContext(impl.window);
    if (!impl.gl) return std::unexpected(std::string(SDL_GetError()));
    SDL_GL_MakeCurrent(impl.window, impl.gl);
    return self;
}

ScreenshotWindow::~ScreenshotWindow() {
    if (!impl_) return;
    // The renderer is set up by the first capture, so a window that never captured has nothing to
    // shut down here.
    if (impl_->renderer_ready) {
        UiPass pass(*impl_->context);
        ImGui_ImplOpenGL3_Shutdown();
    }
    // GL names belong to the context, so they are deleted before it is.
    for (auto& [id, t] : impl_->uploaded) glDeleteTextures(1, &t.name);
    if (impl_->gl) SDL_GL_DeleteContext(impl_->gl);
    if (impl_->window) SDL_DestroyWindow(impl_->window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

Image ScreenshotWindow::capture(FrameDriver& driver, const FrameInput& input,
                                const std::function<void(Region&)>& body) {
    Impl& impl = *impl_;
    Context& context = *impl.context;
    SDL_GL_MakeCurrent(impl.window, impl.gl);
    // The draw data belongs to ImGui and lasts only until its next frame, so it is rendered within
    // this call.
    ImDrawData* data = driver.run(input, body);
    UiPass pass(context);
    if (!impl.renderer_ready) {
        ImGui_ImplOpenGL3_Init("#version 330");
        ImGui_ImplOpenGL3_CreateDeviceObjects();
        // Textures come from our store; the renderer's own font texture is not used.
        ImTextureID ours = ImGui::GetIO().Fonts->TexID;
        ImGui_ImplOpenGL3_DestroyFontsTexture();
        ImGui::GetIO().Fonts->SetTexID(ours);
        impl.renderer_ready = true;
    }
    // Uploading comes before the id swap below, which can only find textures that already have a
    // GL name.
    for (const auto& texture : context.textures().live()) impl.upload(*texture);
    for (int i = 0; i < data->CmdListsCount; ++i) {
        for (ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer) {
            // A command holding toolkit id 7, uploaded as GL name 3, is rewritten to 3; an unknown
            // id becomes 0, meaning no texture. The draw data is changed in place, so this loop
            // must run just once per frame: a second run would look up GL names as toolkit ids.
            auto id = static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(cmd.TextureId));
            auto it = impl.uploaded.find(id);
            cmd.TextureId = reinterpret_cast<ImTextureID>(
                static_cast<std::uintptr_t>(it == impl.uploaded.end() ? 0 : it->second.name));
        }
    }
    glViewport(0, 0, impl.width, impl.height);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(data);
    glFinish();
    Image image{impl.width, impl.height, std::vector<Color32>(static_cast<std::size_t>(impl.width) * impl.height)};
    std::vector<std::uint8_t> rows(image.pixels.size() * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // The buffers are never swapped, so this reads the back buffer that was just drawn.
    glReadPixels(0, 0, impl.width, impl.height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    for (int y = 0; y < impl.height; ++y) {
        // GL returns the bottom row first, while Image starts at the top. With a height of 300,
        // row 0 is taken from GL row 299.
        const std::uint8_t* src = rows.data() + static_cast<std::size_t>(impl.height - 1 - y) * impl.width * 4;
        for (int x = 0; x < impl.width; ++x) {
            // Alpha is forced to opaque, because what blending leaves in the framebuffer's alpha
            // is not part of the picture.
            image.pixels[static_cast<std::size_t>(y) * impl.width + x] = {src[x * 4], src[x * 4 + 1], src[x * 4 + 2],
                                                                          255};
        }
    }
    return image;
}

// The image must hold exactly width * height pixels, since libpng reads that many from the buffer.
// Returns false when the file cannot be written.
bool write_png(const std::filesystem::path& path, const Image& image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> bytes(image.pixels.size() * 4);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        const Color32& c = image.pixels[i];
        bytes[i * 4] = c.r;
        bytes[i * 4 + 1] = c.g;
        bytes[i * 4 + 2] = c.b;
        bytes[i * 4 + 3] = c.a;
    }
    // A row stride of 0 lets libpng work it out from the width and format, which fits the tightly
    // packed bytes.
    return png_image_write_to_file(&png, path.c_str(), 0, bytes.data(), 0, nullptr) != 0;
}

std::filesystem::path test_output_folder() {
    const char* env = std::getenv("TARVEL_TEST_OUTPUT");
    // An empty variable counts as unset.
    std::filesystem::path folder = env && *env ? std::filesystem::path(env) : std::filesystem::path("test-output");
    std::error_code ec;
    // The error_code overload does not throw, so the path is returned even if the folder could not
    // be created.
    std::filesystem::create_directories(folder, ec);
    return folder;
}

}  // namespace tarvel::ui
