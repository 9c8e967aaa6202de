/*
 * Turns user gestures into input events and runs each batch as one frame through the driver.
 * Gestures reach the toolkit through frame(), which advances the clock and sends the stored
 * pointer position, so each gesture starts from where the last one left the pointer.
 */
#include "test-support/panel_script/panel_script.hpp"

namespace tarvel::player_kit::testing {

using ui::InputEvent;
using ui::PointerButton;

PanelScript::PanelScript(std::function<void(ui::Region&)> body, ui::Vec2 display)
    : body_(std::move(body)), display_(display) {
    frame();  // fonts are baked on the first frame
}

void PanelScript::frame(std::vector<InputEvent> events) {
    time_ += 1.0 / 60.0;
    ui::FrameInput input{.display_size = display_, .time = time_, .pointer = pointer_, .events = std::move(events)};
    // An eventless frame still carries a pointer move, at (-1, -1) until the pointer has been
    // placed.
    if (input.events.empty()) input.events.push_back(InputEvent::moved(pointer_.x >= 0 ? pointer_ : ui::Vec2{-1, -1}));
    driver_.run(input, body_);
}

void PanelScript::move(ui::Vec2 point) {
    pointer_ = point;
    frame({InputEvent::moved(point)});
}

void PanelScript::press(ui::Vec2 point) {
    pointer_ = point;
    frame({InputEvent::moved(point), InputEvent::pointer(PointerButton::primary, true, point)});
}

void PanelScript::release() { frame({InputEvent::pointer(PointerButton::primary, false, pointer_)}); }

void PanelScript::click(ui::Vec2 point) {
    press(point);
    release();
}

void PanelScript::double_click(ui::Vec2 point) {
    click(point);
    click(point);
}

void PanelScript::secondary_click(ui::Vec2 point) {
    pointer_ = point;
    frame({InputEvent::moved(point), InputEvent::pointer(PointerButton::secondary, true, point)});
    frame({InputEvent::pointer(PointerButton::secondary, false, point)});
}

// With 4 steps, t runs 0.25, 0.5, 0.75, 1, so the last move lands on `to` and the release happens
// there.
void PanelScript::drag(ui::Vec2 from, ui::Vec2 to, int steps) {
    press(from);
    for (int i = 1; i <= steps; ++i) {
        float t = static_cast<float>(i) / static_cast<float>(steps);
        move({from.x + (to.x - from.x) * t, from.y + (to.y - from.y) * t});
    }
    release();
}

void PanelScript::key(ui::Key key, ui::Modifiers modifiers) {
    // ImGui's own widgets read key states, so the key stays down for one whole frame.
    frame({InputEvent::key_event(key, true, modifiers)});
    frame({InputEvent::key_event(key, false, modifiers)});
}

// Focus is checked before each Tab, so a widget already focused costs no key press; the check
// after the loop covers the last Tab.
bool PanelScript::tab_to(ui::WidgetId id, int limit) {
    for (int i = 0; i < limit; ++i) {
        if (context_.interaction().focused() == id) return true;
        key(ui::Key::tab);
    }
    return context_.interaction().focused() == id;
}

void PanelScript::wait(double seconds) {
    // Time passes in whole frames, so the wait may overshoot by up to one.
    double until = time_ + seconds;
    while (time_ < until) frame();
}

}  // namespace tarvel::player_kit::testing
