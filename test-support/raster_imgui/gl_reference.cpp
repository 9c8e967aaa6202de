/*
 * Creates an off-screen OpenGL context through EGL, draws ImGui draw data in it with ImGui's
 * OpenGL 3 back end and copies the result back as RGBA rows. `open` makes the context current
 * before it constructs the object, because the constructor's GL calls act on the current context.
 * A caller then calls `draw` and, after it, `read_pixels`. The `HeadlessImGui` is held by
 * reference and used again in the destructor, so it must outlive this object.
 */
#include "test-support/raster_imgui/gl_reference.hpp"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GL/gl.h>
#include <backends/imgui_impl_opengl3.h>
#include <imgui.h>

#include <cstdlib>
#include <cstring>

#include "test-support/imgui/headless_imgui.hpp"

namespace tarvel::test_support {

// The members start at EGL's "none" values so that the destructor can release a partly built set:
// `make_context` fills them one by one and returns early on failure.
struct GlReference::Egl {
    EGLDisplay display = EGL_NO_DISPLAY;
    EGLSurface surface = EGL_NO_SURFACE;
    EGLContext context = EGL_NO_CONTEXT;
    ~Egl() {
        if (display == EGL_NO_DISPLAY) return;
        // Unbinds first, since EGL defers the destruction of a context or surface that is still
        // current.
        eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (context != EGL_NO_CONTEXT) eglDestroyContext(display, context);
        if (surface != EGL_NO_SURFACE) eglDestroySurface(display, surface);
        // The display stays initialised: Mesa unloads its driver on termination and would leave its
        // allocations unreachable behind; eglGetPlatformDisplay hands the same display back next time.
        eglReleaseThread();
    }
};

namespace {

std::unique_ptr<GlReference::Egl> make_context(int width, int height) {
    auto egl = std::make_unique<GlReference::Egl>();
    // An extension entry point has to be looked up at run time, and the lookup may give null.
    const auto get_display =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (get_display == nullptr) return nullptr;
    egl->display = get_display(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    if (egl->display == EGL_NO_DISPLAY || !eglInitialize(egl->display, nullptr, nullptr)) {
        // Resetting the handle makes the destructor return at once, so it makes no calls on a
        // display that never initialised.
        egl->display = EGL_NO_DISPLAY;
        return nullptr;
    }
    // The bound API is per-thread state that starts as OpenGL ES, and `eglCreateContext` follows
    // it, so this has to come before the context is created.
    if (!eglBindAPI(EGL_OPENGL_API)) return nullptr;
    const EGLint config_attributes[] = {
        EGL_SURFACE_TYPE,    EGL_PBUFFER_BIT, EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
        EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,  EGL_NONE};
    EGLConfig config = nullptr;
    EGLint count = 0;
    // The call can succeed with no matching configuration, so the count is tested too.
    if (!eglChooseConfig(egl->display, config_attributes, &config, 1, &count) || count < 1) return nullptr;
    const EGLint surface_attributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
    egl->surface = eglCreatePbufferSurface(egl->display, config, surface_attributes);
    if (egl->surface == EGL_NO_SURFACE) return nullptr;
    const EGLint context_attributes[] = {
        EGL_CONTEXT_MAJOR_VERSION,           3,       EGL_CONTEXT_MINOR_VERSION, 3, EGL_CONTEXT_OPENGL_PROFILE_MASK,
        EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT, EGL_NONE};
    egl->context = eglCreateContext(egl->display, config, EGL_NO_CONTEXT, context_attributes);
    if (egl->context == EGL_NO_CONTEXT) return nullptr;
    if (!eglMakeCurrent(egl->display, egl->surface, egl->surface, egl->context)) return nullptr;
    return egl;
}

}  // namespace

std::unique_ptr<GlReference> GlReference::open(HeadlessImGui& imgui, int width, int height) {
    // Set before EGL starts, because Mesa reads it while choosing its driver. The last argument
    // replaces an existing value, and the setting stays for the rest of the process.
    setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
    auto egl = make_context(width, height);
    if (!egl) return nullptr;
    const auto* name = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    // Tested before construction, so a refused renderer leaves the ImGui context without a back
    // end; `egl` releases the context on return.
    if (name == nullptr || std::strstr(name, "llvmpipe") == nullptr) return nullptr;
    return std::unique_ptr<GlReference>(new GlReference(imgui, width, height, std::move(egl)));
}

GlReference::GlReference(HeadlessImGui& imgui, int width, int height, std::unique_ptr<Egl> egl)
    : imgui_(imgui), width_(width), height_(height), egl_(std::move(egl)) {
    renderer_name_ = reinterpret_cast<const char*>(glGetString(GL_RENDERER));
    ImGui::SetCurrentContext(imgui_.context());
    ImGui_ImplOpenGL3_Init("#version 330 core");
    ImGui_ImplOpenGL3_NewFrame();  // creates the shaders and the font texture
}

// The body runs before the members are destroyed, so the GL context still exists while the back
// end deletes its objects. Both contexts are made current again because another instance may have
// replaced them.
GlReference::~GlReference() {
    ImGui::SetCurrentContext(imgui_.context());
    eglMakeCurrent(egl_->display, egl_->surface, egl_->surface, egl_->context);
    ImGui_ImplOpenGL3_Shutdown();
}

void GlReference::draw(ImDrawData* draw_data, std::uint32_t backdrop_rgb) {
    ImGui::SetCurrentContext(imgui_.context());
    eglMakeCurrent(egl_->display, egl_->surface, egl_->surface, egl_->context);
    glViewport(0, 0, width_, height_);
    // Red is the lowest byte: 0x332211 clears to red 0x11, green 0x22 and blue 0x33. Bits above
    // the low 24 are ignored.
    glClearColor(static_cast<float>(backdrop_rgb & 0xFF) / 255.0f,
                 static_cast<float>((backdrop_rgb >> 8) & 0xFF) / 255.0f,
                 static_cast<float>((backdrop_rgb >> 16) & 0xFF) / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    ImGui_ImplOpenGL3_RenderDrawData(draw_data);
    glFinish();
}

// Reads from the context that is current, which `draw` sets, so call it after `draw` on the same
// object and thread.
std::vector<std::uint8_t> GlReference::read_pixels() const {
    const auto row_bytes = static_cast<std::size_t>(width_) * 4;
    std::vector<std::uint8_t> bottom_up(row_bytes * static_cast<std::size_t>(height_));
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width_, height_, GL_RGBA, GL_UNSIGNED_BYTE, bottom_up.data());
    std::vector<std::uint8_t> top_down(bottom_up.size());
    // GL's first row is the bottom one, so the rows are reversed: at height 694, output row 0
    // comes from row 693.
    for (int y = 0; y < height_; ++y) {
        std::memcpy(top_down.data() + static_cast<std::size_t>(y) * row_bytes,
                    bottom_up.data() + static_cast<std::size_t>(height_ - 1 - y) * row_bytes, row_bytes);
    }
    return top_down;
}

}  // namespace tarvel::test_support
