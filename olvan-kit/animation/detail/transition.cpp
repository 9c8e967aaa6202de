/*
 * Keeps one leg (start time, from, to, duration, curve) per item in the toolkit memory and
 * computes the current value from it each frame. animate_transition chooses between keeping the
 * stored leg, starting a new one and jumping, stores the choice, and lets evaluate_transition,
 * which changes no state, produce the value.
 */
#include "olvan-kit/animation/transition.hpp"

#include <algorithm>
#include <cmath>

#include "olvan-kit/memory/kit_memory.hpp"

namespace tarvel::olvan {

float ease(Easing easing, float t) {
    t = std::isfinite(t) ? std::clamp(t, 0.0f, 1.0f) : 0.0f;
    switch (easing) {
        case Easing::linear:
            return t;
        case Easing::ease_out_cubic:
            return 1.0f - (1.0f - t) * (1.0f - t) * (1.0f - t);
        default:
            return t * t * (3.0f - 2.0f * t);
    }
}

TransitionValue evaluate_transition(const TransitionState& state, double now) {
    float d = state.duration;
    // Distances of 1 or more keep the full duration; 0.5 halves it.
    if (state.scale_by_distance) d *= std::min(std::abs(state.to - state.from), 1.0f);
    if (state.from == state.to || d == 0.0f) return {false, state.to};
    double t = std::clamp((now - state.start) / static_cast<double>(d), 0.0, 1.0);
    // The float duration 0.1f is slightly above 0.1, so a frame 0.1 s after the start gives t of
    // about 0.999999985. The tolerance ends the leg there, exactly on the target.
    if (t >= 0.9999999701976776) return {false, state.to};
    float e = ease(state.easing, static_cast<float>(t));
    return {true, state.from * (1.0f - e) + state.to * e};
}

TransitionValue animate_transition(ui::Context& context, ui::WidgetId item, float target, float duration, Easing easing,
                                   bool reduce_motion, bool scale_by_distance) {
    if (!std::isfinite(target)) target = 0.0f;
    double now = context.input_time();
    if (!std::isfinite(now)) now = 0.0;
    if (!std::isfinite(duration) || duration < 0.0f) duration = 0.0f;
    ui::WidgetId key = item.with(memory_key::transition);
    std::optional<TransitionState> stored = context.memory().get_temp<TransitionState>(key);
    TransitionState jump{now, target, target, duration, easing, scale_by_distance};
    TransitionState next;
    // A stored start later than now means the clock went back.
    if (!stored || duration == 0.0f || reduce_motion || stored->start > now) {
        next = jump;
    } else if (stored->to == target && stored->duration == duration && stored->easing == easing &&
               stored->scale_by_distance == scale_by_distance) {
        // Keeping the old start is what lets time advance along the leg.
        next = *stored;
    } else {
        // Starts at the value shown now, so a change midway causes no visible jump.
        next = {now, evaluate_transition(*stored, now).value, target, duration, easing, scale_by_distance};
    }
    context.memory().insert_temp(key, next);
    TransitionValue value = evaluate_transition(next, now);
    if (value.moving) context.request_repaint();
    return value;
}

}  // namespace tarvel::olvan
