#pragma once
// One number animated toward a target with an easing curve, its state kept in the toolkit memory,
// so hover and focus effects fade instead of jumping, and jump when the theme asks for reduced motion.

#include <cstdint>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/widget_id.hpp"

namespace tarvel::olvan {

// 0 linear, 1 ease-out cubic, 2 (and any other value) smoothstep.
enum class Easing : std::uint8_t { linear = 0, ease_out_cubic = 1, smoothstep = 2 };

// One leg of a transition, under the animated item's id + "olvan-transition".
struct TransitionState {
    double start = 0.0;
    float from = 0.0f;
    float to = 0.0f;
    float duration = 0.0f;
    Easing easing = Easing::linear;
    bool scale_by_distance = false;  // shorten the leg when the distance is below 1
    friend bool operator==(const TransitionState&, const TransitionState&) = default;
};

struct TransitionValue {
    bool moving = false;
    float value = 0.0f;
    friend bool operator==(const TransitionValue&, const TransitionValue&) = default;
};

// Eased t, t clamped to 0..1 (not a finite number counts as 0).
float ease(Easing easing, float t);
TransitionValue evaluate_transition(const TransitionState& state, double now);
// This frame's value of an item moving toward `target`; asks for another frame while it moves.
TransitionValue animate_transition(ui::Context& context, ui::WidgetId item, float target, float duration, Easing easing,
                                   bool reduce_motion, bool scale_by_distance);

}  // namespace tarvel::olvan
