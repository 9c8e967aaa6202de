#include "test-support/imgui/headless_imgui.hpp"

#include <imgui.h>

namespace tarvel::test_support {

HeadlessImGui::HeadlessImGui(HeadlessImGuiOptions options) {
    context_ = ImGui::CreateContext();
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    // No ini file: tests must not read or leave window memory behind.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    io.DisplaySize = ImVec2(options.display_width, options.display_height);
    io.DisplayFramebufferScale = ImVec2(options.framebuffer_scale, options.framebuffer_scale);
    io.DeltaTime = options.delta_time;
    // Large meshes are split by vertex offset rather than 16-bit index wrap, as a real back end allows.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.Fonts->AddFontDefault();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // Any non-null id: the atlas is identified by this value in every draw command that samples it.
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<std::intptr_t>(1)));
}

HeadlessImGui::~HeadlessImGui() {
    if (ImGui::GetCurrentContext() == context_) ImGui::SetCurrentContext(nullptr);
    ImGui::DestroyContext(context_);
}

void HeadlessImGui::new_frame() {
    ImGui::SetCurrentContext(context_);
    ImGui::NewFrame();
}

ImDrawData* HeadlessImGui::render() {
    ImGui::SetCurrentContext(context_);
    ImGui::Render();
    return ImGui::GetDrawData();
}

void HeadlessImGui::set_mouse(float x, float y, bool primary_down) {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    io.MousePos = ImVec2(x, y);
    io.MouseDown[ImGuiMouseButton_Left] = primary_down;
}

void HeadlessImGui::set_display_size(float width, float height) {
    ImGui::SetCurrentContext(context_);
    ImGui::GetIO().DisplaySize = ImVec2(width, height);
}

FontAtlasPixels HeadlessImGui::font_atlas() const {
    ImGui::SetCurrentContext(context_);
    ImGuiIO& io = ImGui::GetIO();
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    const auto size = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
    return {std::span<const std::uint8_t>(pixels, size), width, height};
}

}  // namespace tarvel::test_support
