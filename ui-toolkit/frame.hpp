#pragma once
// The frame driver: runs one whole ImGui frame of a context without any window or GPU. The shell's
// window loop and the plug-in's software renderer call it too; they only add input and draw the
// returned draw data. Fonts are (re)baked between frames when they changed or a glyph was missing.

#include <functional>
#include <vector>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/input.hpp"
#include "ui-toolkit/region.hpp"

struct ImDrawData;

namespace tarvel::ui {

// What a frame is run with: the display size in points, pixels per point, the input clock and the
// pointer.
struct FrameInput {
    Vec2 display_size{1080.0f, 694.0f};
    float pixels_per_point = 1.0f;
    double time = 0.0;
    Vec2 pointer{-1.0f, -1.0f};
    bool primary_down = false;
    // The frame's events in the order they came. Without any, a change of `pointer` or `primary_down`
    // since the last frame is turned into the events it stands for.
    std::vector<InputEvent> events{};
    WindowState window{};
};

class FrameDriver {
public:
    explicit FrameDriver(Context& context) : context_(&context) {}

    // Runs one frame: the body draws into the root region covering the display. Returns the draw data,
    // owned by the context and valid until its next frame.
    ImDrawData* run(const FrameInput& input, const std::function<void(Region&)>& body);

private:
    Context* context_;
    double last_time_ = -1.0;
    bool last_primary_down_ = false;
    Vec2 last_pointer_{-1.0f, -1.0f};
    float baked_ppp_ = 0.0f;
};

// Counts of what a frame produced: draw lists, commands, vertices and indices.
struct DrawStatistics {
    int lists = 0;
    int commands = 0;
    int vertices = 0;
    int indices = 0;
};
DrawStatistics draw_statistics(const ImDrawData* data);

}  // namespace tarvel::ui
