#pragma once
// Reproducible ImGui scenes for the renderer's tests and benchmarks: a small mixer window whose
// widgets a scripted pointer hovers, drags and opens, and ImGui's demo window with its busy sections.

#include <optional>
#include <vector>

#include "test-support/imgui/headless_imgui.hpp"

struct ImDrawData;

namespace tarvel::test_support {

// One frame of a scripted sequence: the pointer, an optional display resize, the sections' state.
struct SceneStep {
    float mouse_x = 0.0f;
    float mouse_y = 0.0f;
    bool mouse_down = false;
    std::optional<std::pair<float, float>> display_size;
    bool sections_open = false;
};

// Widget state that persists across the frames of a sequence.
struct MixerState {
    float level = 0.3f;
    bool muted = false;
    int pattern = 1;
};

// Submits the mixer window (between new_frame and render).
void draw_mixer(MixerState& state, bool sections_open);

// Submits the demo window with Widgets (Basic, Text, Plotting) and Tables & Columns open.
void draw_busy_demo();

// Renders `draw` for a few frames, so that ImGui has settled its layout, and returns the last frame's
// draw data (owned by the context, valid until its next frame).
ImDrawData* settled_draw_data(HeadlessImGui& imgui, void (*draw)());

// Hover, a slider drag, a window move by its title bar, sections opening and a resize.
[[nodiscard]] std::vector<SceneStep> animated_mixer_steps();

}  // namespace tarvel::test_support
