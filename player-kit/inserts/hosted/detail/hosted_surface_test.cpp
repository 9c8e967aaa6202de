/*
 * Runs the hosted editor view through real toolkit passes and checks what reaches a fake editor
 * surface. Scripted pointer, key and plain frames lead the view to call the surface, and the fake
 * stores those calls in order for a test to count. Frames travel the other way: a test queues
 * them, a later pass takes them, and the view's texture shows whether they were accepted. In the
 * shared harness a 980 × 620 editor fills 490 × 310 points, so pointer offsets from (100, 100)
 * double.
 */
#include "player-kit/inserts/hosted/hosted_surface.hpp"

#include <gtest/gtest.h>

#include <deque>

#include "olvan-kit/theme/theme.hpp"
#include "test-support/panel_script/panel_script.hpp"

namespace tarvel::player_kit {
namespace {

using vst3host::EmbeddedInputEvent;

// A surface that records every call and hands out the frames a test queues.
struct FakeSurface final : vst3host::FrameSurface {
    struct Size {
        std::uint32_t width, height;
        float scale;
    };
    std::vector<Size> sizes;
    std::vector<bool> focus;
    std::vector<EmbeddedInputEvent> inputs;
    std::deque<vst3host::EmbeddedFrame> frames;
    std::uint64_t presented = 0;
    vst3::SurfaceCursor wanted = vst3::SurfaceCursor::Arrow;

    void set_view_size(std::uint32_t w, std::uint32_t h, float scale) override { sizes.push_back({w, h, scale}); }
    void set_view_focus(bool focused) override { focus.push_back(focused); }
    void push_input(const EmbeddedInputEvent& event) override { inputs.push_back(event); }
    // Moves the oldest queued frame out, so each one is delivered once. The caller's counter is
    // overwritten, not compared: the first frame gets 1, the second 2. With nothing queued, `last`
    // and `into` stay untouched.
    bool take_frame(std::uint64_t& last, vst3host::EmbeddedFrame& into) override {
        if (frames.empty()) return false;
        into = std::move(frames.front());
        frames.pop_front();
        last = ++presented;
        return true;
    }
    vst3::SurfaceCursor cursor() const override { return wanted; }
    vst3host::ViewSize requested_view_size() const override { return {980, 620}; }

    template <class T>
    std::vector<T> all() const {
        std::vector<T> out;
        for (const auto& e : inputs) {
            if (const T* t = std::get_if<T>(&e)) out.push_back(*t);
        }
        return out;
    }
};

constexpr ui::Rect area{{100, 100}, {590, 410}};  // 490 × 310
const ui::WidgetId other_id = ui::widget_id("other-control");
constexpr ui::Rect other{{700, 100}, {800, 150}};

// The view in `area` beside one other focusable control, driven through real toolkit frames.
struct Harness {
    FakeSurface surface;
    HostedSurfaceView view;
    HostedSurfaceParams params{.name = "player-companion", .content_size = {980, 620}, .language = 10};
    // The body captures `this` and reads the members again in each pass, so a test can change
    // `params` between frames. A copied or moved harness would leave the body pointing at the old
    // one.
    testing::PanelScript script{[this](ui::Region& root) {
        if (root.interact(other, other_id, ui::Sense::clicks_and_focus()).clicked) {
            root.context().interaction().request_focus(other_id);
        }
        ui::Region region = root.child(area, "companion");
        show_hosted_surface(view, region, surface, params, false);
    }};
    Harness() { olvan::install_theme(olvan::dark_theme_tokens(), script.context(), true); }
};

// The byte count is independent of the sides, so a test can build a frame too short for its size.
// Alpha gets the same value as the colours.
vst3host::EmbeddedFrame frame_of(std::uint32_t w, std::uint32_t h, std::size_t bytes, std::uint8_t value) {
    return {w, h, std::vector<std::uint8_t>(bytes, value)};
}

TEST(HostedSurface, SizeAndScaleAreSentOnceAndPointerCoordinatesScaled) {
    Harness h;
    h.script.move({150, 130});
    // (160, 140) lies 60 and 40 points into the view; at 980 / 490 = 2 pixels per point that is
    // (120, 80).
    h.script.move({160, 140});
    ASSERT_EQ(h.surface.sizes.size(), 1u) << "a steady layout costs no further size call";
    EXPECT_EQ(h.surface.sizes[0].width, 980u);
    EXPECT_EQ(h.surface.sizes[0].height, 620u);
    EXPECT_FLOAT_EQ(h.surface.sizes[0].scale, 0.5f);
    const auto moves = h.surface.all<vst3host::PointerMovedInput>();
    ASSERT_FALSE(moves.empty());
    EXPECT_FLOAT_EQ(moves.back().x, 120.0f);
    EXPECT_FLOAT_EQ(moves.back().y, 80.0f);
    // 490 / 1960 and 310 / 1240 are both 0.25, below the smallest scale the view sends. The scale
    // stays 0.5 and only the size differs, which is enough for a second call.
    h.params.content_size = {1960, 1240};
    h.script.frame();
    ASSERT_EQ(h.surface.sizes.size(), 2u) << "a new content size is sent";
    EXPECT_FLOAT_EQ(h.surface.sizes[1].scale, 0.5f) << "0.25 is held at the lower bound";
}

TEST(HostedSurface, UnknownContentSizeFollowsThePixelDensity) {
    // Without a content size the pixel density becomes the scale, up to 2: 1.5 passes through and
    // 3.0 is capped. The width stays at the view's 490 points in both cases.
    for (auto [ppp, scale] : {std::pair{1.5f, 1.5f}, std::pair{3.0f, 2.0f}}) {
        FakeSurface surface;
        HostedSurfaceView view;
        ui::Context context;
        ui::FrameDriver driver(context);
        driver.run({.pixels_per_point = ppp}, [&](ui::Region& root) {
            ui::Region region = root.child(area, "companion");
            show_hosted_surface(view, region, surface, {.name = "x"}, false);
        });
        ASSERT_EQ(surface.sizes.size(), 1u);
        EXPECT_FLOAT_EQ(surface.sizes[0].scale, scale) << ppp;
        EXPECT_EQ(surface.sizes[0].width, 490u) << ppp;
    }
}

TEST(HostedSurface, OnlyWholeFramesReplaceTheTexture) {
    Harness h;
    // Four pixels of four bytes, all 200: a straight 200 at alpha 200 becomes 200 · 200 / 255 ≈
    // 157, while alpha stays 200.
    h.surface.frames.push_back(frame_of(2, 2, 16, 200));
    h.script.frame();
    ASSERT_TRUE(h.view.texture);
    // This handle shares the view's texture, so checks through it see updates made in place and
    // would miss a replacement.
    const ui::TextureHandle texture = *h.view.texture;
    EXPECT_EQ(texture->name, "olvan-hosted-player-companion");
    EXPECT_EQ(texture->image.pixels[0], (ui::Color32{157, 157, 157, 200})) << "premultiplied once";
    // Each of these breaks one rule: zero sides with bytes to spare, 15 bytes where 2 · 2 · 4 = 16
    // are needed, and a side of 8193 with a matching byte count.
    h.surface.frames.push_back(frame_of(0, 0, 16, 10));
    h.surface.frames.push_back(frame_of(2, 2, 15, 10));
    h.surface.frames.push_back(frame_of(8193, 1, 8193 * 4, 10));
    for (int i = 0; i < 3; ++i) h.script.frame();
    EXPECT_EQ(texture->generation, 0u) << "0 × 0, short and oversized frames leave it";
    EXPECT_EQ(texture->image.pixels[0].a, 200);
    h.surface.frames.push_back(frame_of(3, 1, 12, 255));
    h.script.frame();
    EXPECT_EQ(*h.view.texture, texture) << "updated in place";
    EXPECT_EQ(texture->image.width, 3);
}

TEST(HostedSurface, APressInsideIsReleasedWhereverThePointerEnds) {
    Harness h;
    h.script.press({150, 150});
    h.script.move({400, 300});
    // Outside the view and below the other control. Offsets of 600 and 400 points double to (1200,
    // 800), so captured coordinates must not be clamped to the view.
    h.script.move({700, 500});
    h.script.release();
    const auto buttons = h.surface.all<vst3host::ButtonInput>();
    ASSERT_EQ(buttons.size(), 2u);
    EXPECT_TRUE(buttons[0].pressed);
    EXPECT_FLOAT_EQ(buttons[0].x, 100.0f);
    EXPECT_FALSE(buttons[1].pressed);
    EXPECT_FLOAT_EQ(buttons[1].x, 1200.0f) << "delivered outside the view";
    EXPECT_FLOAT_EQ(buttons[1].y, 800.0f);
    const auto moves = h.surface.all<vst3host::PointerMovedInput>();
    ASSERT_FALSE(moves.empty());
    EXPECT_FLOAT_EQ(moves.back().x, 1200.0f) << "moves follow the capture outside";
    h.script.move({800, 600});
    EXPECT_EQ(h.surface.all<vst3host::PointerLeftInput>().size(), 1u) << "left once the capture ended";
}

TEST(HostedSurface, AReleaseWithoutAPressInsideIsSentOnlyOverTheView) {
    Harness h;
    h.script.press(other.center());
    h.script.move({200, 200});
    h.script.release();
    const auto buttons = h.surface.all<vst3host::ButtonInput>();
    EXPECT_TRUE(buttons.empty()) << "the press on another control holds the pointer; the view is not hovered";
    h.script.press({900, 600});
    h.script.release();
    EXPECT_TRUE(h.surface.all<vst3host::ButtonInput>().empty()) << "outside the view nothing is sent";
}

TEST(HostedSurface, KeysAndTextGoOnlyWhereTheFocusIs) {
    Harness h;
    h.script.click(other.center());
    // Drops what the set-up produced, so the empty checks cover only input sent while the other
    // control has the focus.
    h.surface.inputs.clear();
    h.script.key(ui::Key::a);
    h.script.frame({ui::InputEvent::typed("x")});
    h.script.move({200, 200});
    h.script.key(ui::Key::a);
    EXPECT_TRUE(h.surface.all<vst3host::KeyInput>().empty()) << "another widget holds the focus";
    EXPECT_TRUE(h.surface.all<vst3host::TextInput>().empty());

    h.script.click({200, 200});
    ASSERT_FALSE(h.surface.focus.empty());
    EXPECT_TRUE(h.surface.focus.back());
    // One `key` call yields a press and a release, so two calls leave two events once F5 is
    // dropped.
    h.script.key(ui::Key::f5);
    h.script.key(ui::Key::period);
    h.script.frame({ui::InputEvent::typed("é")});
    const auto keys = h.surface.all<vst3host::KeyInput>();
    ASSERT_EQ(keys.size(), 2u) << "F-keys are never sent";
    EXPECT_EQ(keys[0].key, vst3::SurfaceKey::Period);
    EXPECT_TRUE(keys[0].pressed);
    EXPECT_FALSE(keys[1].pressed);
    const auto text = h.surface.all<vst3host::TextInput>();
    ASSERT_EQ(text.size(), 1u);
    EXPECT_EQ(text[0].character, U'é');
}

TEST(HostedSurface, WheelStepsScaleToSurfacePixels) {
    Harness h;
    h.script.move({200, 200});
    for (ui::WheelUnit unit : {ui::WheelUnit::point, ui::WheelUnit::line, ui::WheelUnit::page}) {
        ui::InputEvent wheel{ui::InputEvent::Kind::wheel, {200, 200}};
        // One step in each unit passes two factors, the unit's points and the 2 pixels per point:
        // 1 · 2 = 2, 48 · 2 = 96 and 240 · 2 = 480, with the sign kept.
        wheel.wheel = {0, -1};
        wheel.wheel_unit = unit;
        h.script.frame({wheel});
    }
    const auto wheels = h.surface.all<vst3host::WheelInput>();
    ASSERT_EQ(wheels.size(), 3u);
    EXPECT_FLOAT_EQ(wheels[0].y, -2.0f);
    EXPECT_FLOAT_EQ(wheels[1].y, -96.0f);
    EXPECT_FLOAT_EQ(wheels[2].y, -480.0f);
}

TEST(HostedSurface, AppearanceAndLanguageArePushedOnChangeOnly) {
    Harness h;
    h.script.frame();
    EXPECT_EQ(h.surface.all<vst3host::HostFinishInput>().size(), 1u) << "the first frame says dark";
    olvan::install_theme(olvan::light_theme_tokens(), h.script.context(), true);
    h.script.frame();
    // Nothing changed since the pass before; a view that sent its appearance every frame would add
    // a third event here.
    h.script.frame();
    auto finish = h.surface.all<vst3host::HostFinishInput>();
    ASSERT_EQ(finish.size(), 2u) << "one event for the switch";
    EXPECT_FALSE(finish[1].dark);

    olvan::set_language(h.script.context(), olvan::Language::de);
    h.script.frame();
    auto languages = h.surface.all<vst3host::HostLanguageInput>();
    ASSERT_EQ(languages.size(), 2u) << "English first, then the application's German";
    EXPECT_EQ(languages[0].language, 0);
    EXPECT_EQ(languages[1].language, 5);
    // A fixed 3 replaces the followed language and is sent once; the later switch to French then
    // adds nothing.
    h.params.language = 3;
    h.script.frame();
    olvan::set_language(h.script.context(), olvan::Language::fr);
    h.script.frame();
    languages = h.surface.all<vst3host::HostLanguageInput>();
    ASSERT_EQ(languages.size(), 3u) << "a fixed language ignores the application";
    EXPECT_EQ(languages[2].language, 3);
}

TEST(HostedSurface, TheCursorFollowsTheEditorWhileThePointerIsOver) {
    Harness h;
    h.surface.wanted = vst3::SurfaceCursor::TextBeam;
    h.script.move({200, 200});
    EXPECT_EQ(h.script.context().interaction().cursor(), ui::CursorIcon::text);
    // The surface still asks for the text beam, so the normal cursor shows that its wish counts
    // only under the pointer.
    h.script.move({900, 600});
    EXPECT_EQ(h.script.context().interaction().cursor(), ui::CursorIcon::normal);
}

}  // namespace
}  // namespace tarvel::player_kit
