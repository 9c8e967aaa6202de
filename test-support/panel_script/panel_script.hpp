#pragma once
// Drives a panel through real toolkit frames as a user would: pointer moves, presses, clicks,
// double clicks, drags, key presses and Tab, each frame 1/60 s after the last. Linked only by tests.

#include <functional>
#include <vector>

#include "ui-toolkit/frame.hpp"

namespace tarvel::player_kit::testing {

class PanelScript {
public:
    // `body` draws the panel into the frame's root region every frame.
    explicit PanelScript(std::function<void(ui::Region&)> body, ui::Vec2 display = {1080.0f, 694.0f});

    ui::Context& context() { return context_; }
    // One frame with these events (pointer state carried over).
    void frame(std::vector<ui::InputEvent> events = {});
    void move(ui::Vec2 point);
    void press(ui::Vec2 point);
    void release();
    void click(ui::Vec2 point);
    void double_click(ui::Vec2 point);
    void secondary_click(ui::Vec2 point);
    // Press at `from`, move in `steps` frames to `to`, release there.
    void drag(ui::Vec2 from, ui::Vec2 to, int steps = 4);
    void key(ui::Key key, ui::Modifiers modifiers = {});
    // Presses Tab until `id` holds the keyboard focus; false when it never does.
    bool tab_to(ui::WidgetId id, int limit = 64);
    // Lets time pass without input (hover tooltips, animations).
    void wait(double seconds);

private:
    std::function<void(ui::Region&)> body_;
    ui::Context context_;
    ui::FrameDriver driver_{context_};
    ui::Vec2 display_;
    ui::Vec2 pointer_{-1.0f, -1.0f};
    double time_ = 10.0;
};

}  // namespace tarvel::player_kit::testing
