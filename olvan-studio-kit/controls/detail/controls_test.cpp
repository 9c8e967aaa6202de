/*
 * Checks the controls, indicators and fitted labels at three levels: plain geometry functions
 * against worked numbers, painters through a log of the shapes they emit, and keyboard and text
 * code inside real toolkit frames. Each log or keyboard case gets its own objects, so counts and
 * key states do not mix. The last test has no expectations of its own and passes when every
 * painter returns.
 */
#include "olvan-studio-kit/controls/controls.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "olvan-studio-kit/indicators/indicators.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::olvan {
namespace {

using ui::InputEvent;
using ui::Key;
constexpr float pi = std::numbers::pi_v<float>;

TEST(Dial, TickCountsAndPointerAngles) {
    struct Case {
        RackMaterial kind;
        float diameter;
        int ticks;
    };
    // 33.9 and 34.0 stand on either side of the step from 9 to 11 ticks. Kinds 3 and 6 keep 21 at
    // a very small and a fairly large diameter, which shows that size does not matter to them.
    for (const Case& c : {Case{0, 33.9f, 9}, {0, 34.0f, 11}, {3, 10.0f, 21}, {6, 80.0f, 21}, {9, 50.0f, 11}}) {
        EXPECT_EQ(dial_tick_count(c.kind, c.diameter), c.ticks) << int(c.kind) << " " << c.diameter;
    }
    EXPECT_NEAR(dial_angle(0.0f), 0.75f * pi, 1e-6f) << "down-left";
    // fmod brings the angle into one turn: a value of 1 gives 2.25 pi, which is the same direction
    // as 0.25 pi. The y axis points down, so 1.5 pi is up.
    EXPECT_NEAR(std::fmod(dial_angle(0.5f), 2 * pi), 1.5f * pi, 1e-5f) << "straight up";
    EXPECT_NEAR(std::fmod(dial_angle(1.0f), 2 * pi), 0.25f * pi, 1e-5f) << "down-right";
}

TEST(Fader, EndsOfTheTravel) {
    ui::Rect rect{{0, 100}, {40, 300}};
    // The centre is at 200 and half the travel is 80, so the ends are 280 and 120; the rectangle's
    // own height of 200 does not stretch the travel.
    EXPECT_FLOAT_EQ(fader_cap_y(rect, 160, 0.0f), 280.0f);
    EXPECT_FLOAT_EQ(fader_cap_y(rect, 160, 1.0f), 120.0f);
}

TEST(SevenSegment, BitsForPlusToNineAndNothingForOtherCodes) {
    struct Case {
        char code;
        std::uint8_t bits;
    };
    // Bits 0 to 6 stand for the seven segments. '8' sets them all, and plus and minus both light
    // just bit 6. Codes between and around the supported ones are listed to show that they give no
    // segments.
    const Case cases[] = {{'+', 0x40}, {',', 0},    {'-', 0x40}, {'.', 0},    {'/', 0},    {'0', 0x3F},
                          {'1', 0x06}, {'2', 0x5B}, {'3', 0x4F}, {'4', 0x66}, {'5', 0x6D}, {'6', 0x7D},
                          {'7', 0x07}, {'8', 0x7F}, {'9', 0x6F}, {'*', 0},    {':', 0},    {'A', 0}};
    // The cast keeps a char from turning into a negative number before it widens to a code point.
    for (const Case& c : cases) EXPECT_EQ(seven_segment_bits(static_cast<unsigned char>(c.code)), c.bits) << c.code;
    EXPECT_EQ(seven_segment_bits(0x1F600), 0);
    ui::ShapeLog log;
    // The log receives the shapes, so this painter works without a context or fonts.
    ui::Painter painter(nullptr, {{0, 0}, {100, 100}}, 1.0f, nullptr, &log);
    paint_seven_segment(painter, {50, 50}, 10, '.', ui::rgb(0xFF3300));
    ASSERT_EQ(log.size(), 7u) << "seven faint segments and no glow";
    // The colour is multiplied down along with its alpha: a factor of about 0.09 takes 255 to 23
    // and 51 to 5.
    for (const ui::Shape& s : log) EXPECT_EQ(s.fill, (Color32{23, 5, 0, 23}));
}

TEST(VuMeter, NeedleScaleAndLabels) {
    struct Case {
        float level;
        bool lit;
        float position;
    };
    // The levels are amplitudes, so the powers of ten turn decibels into them: -24 dB lands on
    // 0.25, -12 dB on 0.5 and 0 dB on 1. An unlit meter and a NaN level both rest at 0.
    for (const Case& c : {Case{0.0f, true, 0.0f},
                          {1.0f, false, 0.0f},
                          {1.0f, true, 1.0f},
                          {NAN, true, 0.0f},
                          {std::pow(10.0f, -24.0f / 20.0f), true, 0.25f},
                          {std::pow(10.0f, -12.0f / 20.0f), true, 0.5f}}) {
        EXPECT_NEAR(vu_needle_position(c.level, c.lit), c.position, 1e-5f) << c.level;
    }
    // An amplitude of 0.5 is -6.02 dB, slightly below -6, hence the narrow window just under 0.75.
    float half = vu_needle_position(0.5f, true);
    EXPECT_LT(half, 0.75f) << "0.5 falls just left of the -6 mark";
    EXPECT_GT(half, 0.74f);
    struct Size {
        float w, h, chord;
        int labels;
    };
    // The chord is 0.79 of the width in all three sizes, while the labels thin out from five to
    // three to none.
    for (const Size& s : {Size{120, 80, 94.8f, 5}, {80, 60, 63.2f, 3}, {60, 60, 47.4f, 0}}) {
        VuGeometry g = vu_geometry({{0, 0}, {s.w, s.h}});
        EXPECT_NEAR(g.chord, s.chord, 1e-3f);
        EXPECT_EQ(g.labels, s.labels);
    }
}

TEST(Led, UnlitKeepsOnlyRimBezelBodyAndSpecularDot) {
    ui::ShapeLog lit_log, unlit_log;
    ui::Painter lit(nullptr, {{0, 0}, {100, 100}}, 1.0f, nullptr, &lit_log);
    ui::Painter unlit(nullptr, {{0, 0}, {100, 100}}, 1.0f, nullptr, &unlit_log);
    paint_led(lit, {50, 50}, 4, ui::rgb(0x33FF66), true);
    paint_led(unlit, {50, 50}, 4, ui::rgb(0x33FF66), false);
    EXPECT_EQ(lit_log.size(), 9u);
    // The five shapes missing here belong to the light. The last one left is the specular dot,
    // white at an alpha of 0x96.
    ASSERT_EQ(unlit_log.size(), 4u);
    EXPECT_EQ(unlit_log.back().fill, (Color32{0x96, 0x96, 0x96, 0x96}));
}

// The driver refers to the context, so the context has to be declared first and is destroyed last.
struct Keys {
    ui::Context context;
    ui::FrameDriver driver{context};
    float delta = 0;
    bool page_up_left = false;
    void frame(std::vector<InputEvent> events) {
        driver.run({.events = std::move(events)}, [&](ui::Region& root) {
            delta = keyboard_value_delta(root, ui::widget_id("knob"));
            // Read after the delta and within the same frame, to see whether the call left Page Up
            // in the input.
            page_up_left = context.interaction().key_pressed(Key::page_up);
        });
    }
};

TEST(KeyboardValueDelta, StepsModifiersAndOrder) {
    struct Case {
        const char* name;
        std::vector<InputEvent> events;
        float delta;
    };
    const Case cases[] = {
        {"shift left", {InputEvent::key_event(Key::arrow_left, true, {.shift = true})}, -0.002f},
        {"ctrl left", {InputEvent::key_event(Key::arrow_left, true, {.ctrl = true})}, 0.0f},
        {"up", {InputEvent::key_event(Key::arrow_up, true)}, 0.01f},
        {"page down", {InputEvent::key_event(Key::page_down, true)}, -0.05f},
        {"home", {InputEvent::key_event(Key::home, true)}, -1.0f},
        {"end", {InputEvent::key_event(Key::end, true)}, 1.0f},
        {"none", {}, 0.0f},
    };
    for (const Case& c : cases) {
        // A new context per case, because the events hold presses without releases and a key would
        // otherwise still be down in the next case.
        Keys k;
        k.frame(c.events);
        EXPECT_FLOAT_EQ(k.delta, c.delta) << c.name;
    }
    Keys ctrl;
    ctrl.frame({InputEvent::key_event(Key::arrow_left, true, {.ctrl = true})});
    EXPECT_TRUE(ctrl.context.interaction().key_pressed(Key::arrow_left, {.ctrl = true})) << "left in the input";
    Keys both;
    both.frame({InputEvent::key_event(Key::arrow_up, true), InputEvent::key_event(Key::page_up, true)});
    // Arrow Up stands before Page Up in the step table, so it supplies the 0.01 and Page Up is
    // left for someone else.
    EXPECT_FLOAT_EQ(both.delta, 0.01f);
    EXPECT_TRUE(both.page_up_left);
}

TEST(FittedLabel, ShrinksInHalfPointsAndTriesTwoLines) {
    ui::Context context;
    ui::FrameDriver driver(context);
    driver.run({}, [](ui::Region&) {});
    driver.run({}, [&](ui::Region& root) {
        ui::Painter p = root.painter();
        ui::FontChoice font{13, ui::FontFamily::proportional()};
        FittedLabel fits = fit_label(p, {{0, 0}, {300, 30}}, "Kick", font);
        EXPECT_FLOAT_EQ(fits.size, 13.0f);
        FittedLabel two = fit_label(p, {{0, 0}, {60, 24}}, "Twenty characters ok", font);
        // A height of 24 gives 9.92, between the limits of the two-line size, so it comes through
        // unclamped.
        EXPECT_NEAR(two.size, 24.0f / 2.42f, 1e-4f);
        EXPECT_EQ(two.lines.size(), 2u);
        // A height of 12 is below the 21 that two lines require, so this label can only shrink,
        // down to 6 at the least.
        FittedLabel small = fit_label(p, {{0, 0}, {30, 12}}, "Snare drum", font);
        EXPECT_EQ(small.lines.size(), 1u);
        EXPECT_GE(small.size, 6.0f);
        EXPECT_EQ(std::fmod(small.size * 2.0f, 1.0f), 0.0f) << "half-point steps";
    });
}

TEST(StudioPainters, NonFiniteValuesAndSizesNeverFault) {
    ui::Context context;
    ui::FrameDriver driver(context);
    const float nan = NAN, inf = INFINITY;
    driver.run({}, [&](ui::Region& root) {
        ui::Painter p = root.painter();
        // Zero and a negative number join the non-finite values because radii and diameters must
        // also be positive.
        for (float bad : {nan, inf, -inf, 0.0f, -5.0f}) {
            paint_knob_cap(context, p, {bad, 10}, bad, 3, {bad, 1}, {});
            // Good geometry with a bad direction gets past the first guard and runs the cap
            // drawing, unlike the call above it. The dial and fader pairs below are split the same
            // way.
            paint_knob_cap(context, p, {10, 10}, 10, 9, {bad, bad}, {});
            paint_knob(context, p, {10, 10}, bad, true, 7);
            paint_dial(context, p, {{0, 0}, {bad, 40}}, bad, bad, 6, {}, {}, true);
            paint_dial(context, p, {{0, 0}, {40, 40}}, 30, bad, 6, {}, {}, true);
            paint_fader(p, {{0, 0}, {40, bad}}, bad, bad, true, {}, {}, {});
            paint_fader(p, {{0, 0}, {40, 200}}, 150, bad, false, {}, {}, {});
            paint_toggle_lever(p, {bad, 0}, true, false);
            paint_focus_marker(p, {{bad, 0}, {1, 1}}, {.has_focus = true}, {});
            paint_fitted_label(p, {{0, 0}, {bad, 20}}, "Label", {13, ui::FontFamily::proportional()}, {});
            paint_led(p, {10, 10}, bad, {}, true);
            paint_lamp_bar(p, {{0, 0}, {bad, 4}}, {}, true);
            paint_vu_meter(p, {{0, 0}, {bad, 80}}, bad, true);
            paint_vu_meter(p, {{0, 0}, {120, 80}}, bad, true);
            paint_vu_meter(p, {{0, 0}, {0, 0}}, 1.0f, true);
            paint_seven_segment(p, {10, 10}, bad, '8', {});
        }
    });
}

}  // namespace
}  // namespace tarvel::olvan
