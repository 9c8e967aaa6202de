/*
 * Checks the easing curves alone, then whole transitions against a scripted clock, then degenerate
 * input. The scripts drive animate_transition through real toolkit frames, so the state stored in
 * one frame is what the next one reads.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "olvan-kit/animation/transition.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::olvan {
namespace {

TEST(Ease, Curves) {
    struct Case {
        Easing easing;
        float t, want;
    };
    // Worked values: ease-out at 0.5 is 1 - 0.5³ = 0.875, and smoothstep at 0.25 is 0.0625 × 2.5 =
    // 0.15625. The value 7 names no enumerator and takes the smoothstep branch; t outside 0..1 is
    // clamped first.
    const Case cases[] = {
        {Easing::linear, 0.25f, 0.25f},
        {Easing::ease_out_cubic, 0.5f, 0.875f},
        {Easing::smoothstep, 0.5f, 0.5f},
        {Easing::smoothstep, 0.25f, 0.15625f},
        {static_cast<Easing>(7), 0.25f, 0.15625f},
        {Easing::linear, 1.5f, 1.0f},
        {Easing::linear, -1.0f, 0.0f},
        {Easing::ease_out_cubic, NAN, 0.0f},
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(ease(c.easing, c.t), c.want);
}

// A scripted clock: each step runs one frame at `time` and animates the same item.
TEST(AnimateTransition, ScriptedClock) {
    struct Step {
        double time;
        float target;
        bool scale;
        bool reduce;
        TransitionValue want;
    };
    struct Script {
        const char* name;
        std::vector<Step> steps;
    };
    // All steps use a duration of 0.1 s and the ease-out curve, so halfway through a leg 0.875 of
    // the distance is covered. The frame that changes the target already reports moving but still
    // shows the old value, because the new leg starts at that moment. In the reversal, the leg
    // from 0.875 to 0 starts at 1.05 and at 1.1 has 0.125 of its distance left, about 0.109.
    const Script scripts[] = {
        {"first call is at its target", {{0.0, 1.0f, false, false, {false, 1.0f}}}},
        {"ease out over 0.1 s",
         {{0.0, 0.0f, false, false, {false, 0.0f}},
          {1.0, 1.0f, false, false, {true, 0.0f}},
          {1.05, 1.0f, false, false, {true, 0.875f}},
          {1.1, 1.0f, false, false, {false, 1.0f}}}},
        {"half distance takes half the time",
         {{0.0, 0.5f, true, false, {false, 0.5f}},
          {1.0, 1.0f, true, false, {true, 0.5f}},
          {1.025, 1.0f, true, false, {true, 0.5f + 0.5f * 0.875f}},
          {1.05, 1.0f, true, false, {false, 1.0f}}}},
        {"reversal starts from the current value",
         {{0.0, 0.0f, false, false, {false, 0.0f}},
          {1.0, 1.0f, false, false, {true, 0.0f}},
          {1.05, 0.0f, false, false, {true, 0.875f}},
          {1.1, 0.0f, false, false, {true, 0.875f * (1.0f - 0.875f)}}}},
        {"reduced motion jumps", {{0.0, 0.0f, false, false, {false, 0.0f}}, {1.0, 1.0f, false, true, {false, 1.0f}}}},
        {"clock going back jumps",
         {{5.0, 0.0f, false, false, {false, 0.0f}},
          {5.01, 1.0f, false, false, {true, 0.0f}},
          {4.0, 0.5f, false, false, {false, 0.5f}}}},
    };
    for (const auto& script : scripts) {
        // A fresh context for each script leaves no stored leg, so its first step lands on the
        // target.
        ui::Context context;
        ui::FrameDriver driver(context);
        ui::WidgetId item = ui::widget_id("row");
        for (const Step& step : script.steps) {
            TransitionValue got;
            driver.run({.time = step.time}, [&](ui::Region&) {
                got = animate_transition(context, item, step.target, 0.1f, Easing::ease_out_cubic, step.reduce,
                                         step.scale);
            });
            EXPECT_EQ(got.moving, step.want.moving) << script.name << " at " << step.time;
            EXPECT_NEAR(got.value, step.want.value, 1e-5) << script.name << " at " << step.time;
            // A repaint must be requested exactly while the value moves: without one the animation
            // could stall, and a request at rest would keep frames running.
            EXPECT_EQ(context.repaint_delay().has_value(), got.moving) << script.name << " at " << step.time;
        }
    }
}

TEST(EvaluateTransition, ZeroDurationAndNonFiniteInputs) {
    // A zero duration must give the target at once, with no division by it.
    EXPECT_EQ(evaluate_transition({0.0, 0.0f, 1.0f, 0.0f, Easing::linear, false}, 0.0), (TransitionValue{false, 1.0f}));
    ui::Context context;
    ui::FrameDriver driver(context);
    driver.run({.time = 1.0}, [&](ui::Region&) {
        // The infinite target becomes 0 and the NaN duration becomes 0, which makes this a jump.
        EXPECT_EQ(animate_transition(context, ui::widget_id("a"), INFINITY, NAN, Easing::linear, false, false),
                  (TransitionValue{false, 0.0f}));
    });
}

}  // namespace
}  // namespace tarvel::olvan
