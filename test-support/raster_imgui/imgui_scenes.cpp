/*
 * Submits the ImGui windows that the renderer tests draw, and scripts the pointer for one of them.
 * The script's coordinates are tied to the mixer's starting position and to the order of its
 * widgets, so a change to either can make the pointer miss. Some widget values live in the
 * caller's `MixerState`, while window positions and open sections live in the ImGui context, so a
 * sequence needs the same two objects throughout.
 */
#include "test-support/raster_imgui/imgui_scenes.hpp"

#include <imgui.h>

namespace tarvel::test_support {

void draw_mixer(MixerState& state, bool sections_open) {
    // Applies only while the window has no position yet; setting it every frame would undo the
    // scripted move.
    ImGui::SetNextWindowPos(ImVec2(40, 30), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(360, 300), ImGuiCond_FirstUseEver);
    ImGui::Begin("Mixer");
    ImGui::Text("Drums %d", state.pattern);
    ImGui::SliderFloat("Level", &state.level, 0.0f, 1.0f);
    ImGui::Checkbox("Mute", &state.muted);
    if (ImGui::Button("Next pattern")) ++state.pattern;
    // Forced on every frame, so the step's flag decides whether the section is open and no click
    // is needed.
    ImGui::SetNextItemOpen(sections_open, ImGuiCond_Always);
    if (ImGui::CollapsingHeader("Sections")) {
        ImGui::BulletText("Intro");
        ImGui::BulletText("Verse");
        ImGui::ProgressBar(state.level);
        ImGui::ColorButton("Accent", ImVec4(1.0f, 0.47f, 0.4f, 0.8f));
    }
    ImGui::End();
}

void draw_busy_demo() {
    // The demo's sections are tree nodes of its window; opening them in the window's storage first
    // shows them as a user who had clicked them open.
    ImGui::SetNextWindowPos(ImVec2(20, 10), ImGuiCond_FirstUseEver);
    ImGui::SetNextWindowSize(ImVec2(620, 670), ImGuiCond_FirstUseEver);
    // The title has to match the demo's own window, because ImGui finds a window by its name and
    // keeps the open flags in that window's storage.
    ImGui::Begin("Dear ImGui Demo");
    for (const char* section : {"Widgets", "Basic", "Text", "Plotting", "Tables & Columns"}) {
        ImGui::GetStateStorage()->SetInt(ImGui::GetID(section), 1);
    }
    ImGui::End();
    ImGui::ShowDemoWindow();
}

ImDrawData* settled_draw_data(HeadlessImGui& imgui, void (*draw)()) {
    ImDrawData* data = nullptr;
    // Each render replaces the draw data of the one before, so only the last pointer is returned.
    for (int frame = 0; frame < 3; ++frame) {
        imgui.new_frame();
        draw();
        data = imgui.render();
    }
    return data;
}

std::vector<SceneStep> animated_mixer_steps() {
    const auto pointer = [](float x, float y, bool down) { return SceneStep{x, y, down, std::nullopt, false}; };
    // The point 500, 500 lies outside the mixer even after its move, so nothing is hovered while
    // the sections change.
    const auto sections = [](bool open) { return SceneStep{500, 500, false, std::nullopt, open}; };
    std::vector<SceneStep> steps;
    steps.push_back(pointer(0, 0, false));
    steps.push_back(pointer(0, 0, false));                                                // unchanged
    steps.push_back(pointer(100, 83, false));                                             // hover over the slider
    steps.push_back(pointer(100, 83, true));                                              // press on it
    // Moves through x = 130, 160, 190 and 220 with the button held; the next step releases it at
    // 220.
    for (int k = 1; k <= 4; ++k) steps.push_back(pointer(100.0f + 30.0f * k, 83, true));  // drag
    steps.push_back(pointer(220, 83, false));
    steps.push_back(pointer(90, 40, false));  // over the title bar
    steps.push_back(pointer(90, 40, true));
    // Goes through (115, 49), (140, 58) and (165, 67), so the window ends 75 right and 27 down
    // from where it began.
    for (int k = 1; k <= 3; ++k) steps.push_back(pointer(90.0f + 25.0f * k, 40.0f + 9.0f * k, true));  // move
    steps.push_back(pointer(165, 67, false));
    steps.push_back(sections(true));
    steps.push_back(sections(true));
    SceneStep resize = sections(true);
    // Only this step carries a size; the step after it has none and so keeps 900 × 600.
    resize.display_size = std::pair{900.0f, 600.0f};
    steps.push_back(resize);
    steps.push_back(sections(false));
    return steps;
}

}  // namespace tarvel::test_support
