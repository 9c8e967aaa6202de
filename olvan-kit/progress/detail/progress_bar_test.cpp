/*
 * Checks the progress bar from its arithmetic up to whole frames: percentages, the gradient mesh,
 * the stops of a fill, and then the painted bar over time. The pure functions are called directly,
 * while the frame tests go through one struct that holds a toolkit context, a frame driver and a
 * clock set by hand. Context and driver live as long as the test, so what a frame shows depends on
 * the frames before it. The painter returns the stops it drew, which lets the tests check
 * positions without a window or pixels.
 */
#include "olvan-kit/progress/progress_bar.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "olvan-kit/i18n/language.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "ui-toolkit/frame.hpp"

namespace tarvel::olvan {
namespace {

// The cases pin rounding to the nearest whole number with a cap below the end: 0.005 gives 1 and
// 0.004 gives 0, but 0.996 stays at 99 instead of rounding up to 100. Values outside 0..1 are
// clamped and NaN counts as 0.
TEST(ProgressPercent, NeverReads100BeforeTheEndAndFollowsTheLanguage) {
    struct Case {
        float fraction;
        Language language;
        const char* text;
    };
    const Case cases[] = {
        {0.996f, Language::en, "99%"},      {0.996f, Language::fr, "99\u00A0%"}, {1.0f, Language::en, "100%"},
        {1.5f, Language::de, "100\u00A0%"}, {0.0f, Language::ja, "0%"},          {-0.2f, Language::en, "0%"},
        {NAN, Language::en, "0%"},          {0.004f, Language::en, "0%"},        {0.005f, Language::en, "1%"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(format_percent(c.language, progress_percent(c.fraction)), c.text) << c.fraction;
}

TEST(GradientBand, StopsBecomeVertexPairsJoinedByTwoTriangles) {
    GradientMesh mesh;
    const Color32 a{10, 0, 0, 255}, b{0, 10, 0, 255}, c{0, 0, 10, 255};
    const GradientStop stops[] = {{-0.5f, a}, {0.5f, b}, {2.0f, c}};
    add_gradient_band(mesh, {{100, 10}, {200, 14}}, stops);
    ASSERT_EQ(mesh.vertices.size(), 6u);
    EXPECT_EQ(mesh.vertices[0].pos, (ui::Vec2{100, 10})) << "a stop before the start collapses onto the edge";
    // Each stop adds a top and a bottom vertex, so vertex 3 is the bottom of the second stop: 100
    // + 0.5 * 100 = 150.
    EXPECT_EQ(mesh.vertices[3].pos, (ui::Vec2{150, 14}));
    EXPECT_EQ(mesh.vertices[5].pos, (ui::Vec2{200, 14})) << "one past the end too";
    EXPECT_EQ(mesh.vertices[5].color, c);
    EXPECT_EQ(mesh.indices, (std::vector<std::uint32_t>{0, 1, 2, 2, 1, 3, 2, 3, 4, 4, 3, 5}));
}

TEST(FillStops, PlainColourTenPointsBeforeTheTipOrAtTwoThirdsOnShortRuns) {
    Color32 s{1, 0, 0, 255}, e{2, 0, 0, 255}, h{3, 0, 0, 255};
    EXPECT_FLOAT_EQ(fill_stops(0.5f, 100.0f, s, e, h)[1].position, 0.4f);
    // The run is only 0.05 * 100 = 5 points long, shorter than the 10-point tip, so the plain
    // colour ends at 0.65 of the run: 0.05 * 0.65 = 0.0325.
    EXPECT_FLOAT_EQ(fill_stops(0.05f, 100.0f, s, e, h)[1].position, 0.0325f);
}

// One progress bar 200 points wide, run frame by frame on a scripted clock.
struct Bar {
    ui::Context context;
    ui::FrameDriver driver{context};
    double time = 0.0;
    std::vector<GradientStop> stops;
    std::optional<std::string> access_value;

    void frame(const ProgressOptions& o) {
        driver.run({.time = time}, [&](ui::Region& root) {
            ui::Region r = root.child({{0, 0}, {200, 40}}, "bar");
            ThemeTokens t = resolve_ui_theme(r);
            stops = paint_progress_bar(o, r, {{0, 0}, {200, 6}}, ui::widget_id("p"), t, t.accent);
            progress_bar(o, r);
            for (const ui::AccessNode& n : context.interaction().access_tree()) {
                // A frame without a progress node leaves the value of an earlier frame in place.
                if (n.role == ui::AccessRole::progress_indicator) access_value = n.value;
            }
        });
    }
    float shown() const { return stops.empty() ? 0.0f : stops.back().position; }
};

TEST(ProgressBar, RiseAnimatesFallAndCompletionJump) {
    Bar b;
    b.frame({.fraction = 0.2f});
    EXPECT_FLOAT_EQ(b.shown(), 0.2f) << "the first value shows at once";
    b.time = 1.0;
    b.frame({.fraction = 0.6f});
    // The new target starts the animation in this frame, so no time has passed yet and the old
    // value still shows.
    EXPECT_FLOAT_EQ(b.shown(), 0.2f);
    b.time = 1.1;
    b.frame({.fraction = 0.6f});
    // The rise takes 0.2 s, so 0.1 s after its start half is 1 - 0.125 = 0.875 and the bar shows
    // 0.2 + 0.4 * 0.875 = 0.55.
    float half = 1.0f - std::pow(0.5f, 3.0f);  // cubic ease-out at t = 0.5
    EXPECT_NEAR(b.shown(), 0.2f + 0.4f * half, 1e-4f);
    b.time = 1.3;
    b.frame({.fraction = 0.6f});
    EXPECT_FLOAT_EQ(b.shown(), 0.6f);
    b.time = 1.4;
    b.frame({.fraction = 0.2f});
    EXPECT_FLOAT_EQ(b.shown(), 0.2f) << "a fall shows at once";
    b.time = 1.5;
    b.frame({.fraction = 1.0f});
    EXPECT_FLOAT_EQ(b.shown(), 1.0f) << "completion jumps";
    EXPECT_EQ(b.access_value, "100");
}

TEST(ProgressBar, BusyBandRestsInTheMiddleWithReducedMotion) {
    Bar b;
    ThemeTokens calm = dark_theme_tokens();
    calm.reduce_motion = true;
    install_theme(calm, b.context, true);
    // Busy wins over both the fraction and the percentage asked for here.
    b.frame({.fraction = 0.7f, .busy = true, .show_percentage = true});
    ASSERT_EQ(b.stops.size(), 5u);
    EXPECT_FLOAT_EQ(b.stops[2].position, 0.5f);
    // Stop 2 is the band's centre and stop 4 its right end, at 0.5 + 0.19 = 0.69.
    EXPECT_NEAR(b.stops[4].position - b.stops[2].position, 0.19f, 1e-6f);
    EXPECT_FALSE(b.access_value.has_value()) << "busy mode has no value";
    EXPECT_FALSE(b.context.repaint_delay().has_value()) << "a resting band asks for no frames";
}

TEST(ProgressBar, BusyBandGlidesAndAsksForFrames) {
    Bar b;
    b.frame({.busy = true});
    EXPECT_NEAR(b.stops[2].position, 0.10f, 1e-6f) << "phase 0 puts the band at the start";
    EXPECT_EQ(b.context.repaint_delay(), 0.016);
    b.time = 0.95;  // half the 1.9 s period: the far end
    b.frame({.busy = true});
    EXPECT_NEAR(b.stops[2].position, 0.90f, 1e-5f);
}

TEST(ProgressBar, NonFiniteInputsAndEmptyRectsDrawNothingAndNeverFault) {
    Bar b;
    for (float f : {NAN, INFINITY, -INFINITY, -1.0f}) {
        b.frame({.fraction = f, .bar_height = NAN});
        b.frame({.fraction = f, .bar_height = INFINITY, .busy = true});
    }
    b.driver.run({}, [&](ui::Region& root) {
        ui::Region r = root.child({{0, 0}, {200, 40}}, "bar");
        // The first rectangle has no width and the second has its right edge left of its left
        // edge.
        EXPECT_TRUE(
            paint_progress_bar({}, r, {{10, 10}, {10, 20}}, ui::widget_id("x"), dark_theme_tokens(), {}).empty());
        EXPECT_TRUE(
            paint_progress_bar({}, r, {{10, 10}, {5, 20}}, ui::widget_id("x"), dark_theme_tokens(), {}).empty());
    });
}

}  // namespace
}  // namespace tarvel::olvan
