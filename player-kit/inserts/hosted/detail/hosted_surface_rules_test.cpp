/*
 * Checks the surface rules with plain values and no ui context: sizing, key lookup, frame checks,
 * pixel conversion, and the wheel, cursor and text tables. Most tests run a table of cases through
 * one function and attach the case to the failure message. The pixel conversion is also compared
 * with a simple division for every pair of channel value and alpha, since its packed arithmetic
 * could go wrong at a few values only.
 */
#include "player-kit/inserts/hosted/hosted_surface_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace tarvel::player_kit {
namespace {

TEST(SurfaceSizing, ScaleAndSizeFromContentViewAndPixels) {
    struct Case {
        const char* name;
        ui::Vec2 content, view;
        float ppp;
        float scale;
        std::uint32_t width, height;
        float scale_x, scale_y;
    };
    // The first case has ratio 980 / 490 = 2 on both axes, so the scale is 1 / 2. In the last the
    // width alone sets the ratio, 4000 / 400 = 10; the height follows as 300 × 10 = 3000, and the
    // scale of 0.1 is lifted to 0.5.
    const Case cases[] = {
        {"980×620 content in a 490×310 view at 1 px/pt", {980, 620}, {490, 310}, 1.0f, 0.5f, 980, 620, 2, 2},
        {"unknown size at 1.5 px/pt", {0, 0}, {400, 300}, 1.5f, 1.5f, 400, 300, 1, 1},
        {"unknown size at 3 px/pt", {0, 0}, {400, 300}, 3.0f, 2.0f, 400, 300, 1, 1},
        {"unknown size at 0.75 px/pt", {0, 0}, {400, 300}, 0.75f, 1.0f, 400, 300, 1, 1},
        {"content smaller than the view keeps the view", {320, 220}, {640, 440}, 2.0f, 2.0f, 640, 440, 1, 1},
        {"only a width known", {1200, 0}, {600, 400}, 1.0f, 0.5f, 1200, 800, 2, 2},
        {"a far larger content keeps the scale at 0.5", {4000, 100}, {400, 300}, 1.0f, 0.5f, 4000, 3000, 10, 10},
    };
    for (const Case& c : cases) {
        const SurfaceSizing s = surface_sizing(c.content, c.view, c.ppp);
        EXPECT_FLOAT_EQ(s.scale, c.scale) << c.name;
        EXPECT_EQ(s.width, c.width) << c.name;
        EXPECT_EQ(s.height, c.height) << c.name;
        EXPECT_FLOAT_EQ(s.scale_x, c.scale_x) << c.name;
        EXPECT_FLOAT_EQ(s.scale_y, c.scale_y) << c.name;
    }
}

TEST(SurfaceKeys, TheTableAndNothingElse) {
    using vst3::SurfaceKey;
    struct Case {
        ui::Key key;
        std::optional<SurfaceKey> surface;
    };
    // Plus and equals must both give Equals. An empty expected value means the key is not passed
    // to the surface, as for b, which is not among the six letters of the table.
    const Case cases[] = {
        {ui::Key::arrow_down, SurfaceKey::DownArrow},
        {ui::Key::page_down, SurfaceKey::PageDown},
        {ui::Key::enter, SurfaceKey::Enter},
        {ui::Key::minus, SurfaceKey::Minus},
        {ui::Key::plus, SurfaceKey::Equals},
        {ui::Key::equals, SurfaceKey::Equals},
        {ui::Key::period, SurfaceKey::Period},
        {ui::Key::comma, SurfaceKey::Comma},
        {ui::Key::num0, SurfaceKey::Digit0},
        {ui::Key::num9, SurfaceKey::Digit9},
        {ui::Key::a, SurfaceKey::A},
        {ui::Key::z, SurfaceKey::Z},
        {ui::Key::b, {}},
        {ui::Key::f1, {}},
        {ui::Key::f12, {}},
        {ui::Key::other, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(surface_key(c.key), c.surface) << ui::key_name(c.key);
    // Pins one code as a number, so that an entry added or removed ahead of Digit0 in the
    // surface's key order shows up here.
    EXPECT_EQ(vst3::surface_key_code(*surface_key(ui::Key::num0)), 20u) << "wire codes are the index plus 1";
}

TEST(SurfaceFrames, SidesAndBufferLengthDecideWhetherAFrameIsShown) {
    struct Case {
        const char* name;
        std::uint32_t w, h;
        std::size_t bytes;
        bool drawable;
    };
    // The limits are tried on both sides: 15 bytes is one short of 2 × 2 × 4 = 16, and a side of
    // 8192 passes where 8193 does not.
    const Case cases[] = {
        {"a whole frame", 2, 2, 16, true},
        {"a longer buffer uses its start", 2, 2, 40, true},
        {"0 × 0", 0, 0, 16, false},
        {"a short buffer", 2, 2, 15, false},
        {"largest side", 8192, 1, 8192 * 4, true},
        {"a side above 8192", 8193, 1, 8193 * 4, false},
        // 65536 × 65536 × 4 wraps to 0 in 32 bits: a check done there would pass an empty buffer.
        {"a product that wraps in 32 bits", 65536, 65536, 0, false},
    };
    for (const Case& c : cases) EXPECT_EQ(frame_is_drawable(c.w, c.h, c.bytes), c.drawable) << c.name;
}

TEST(SurfaceFrames, StraightAlphaBecomesPremultipliedOnce) {
    // Four pixels go in but only three are asked for, so the row of nines must not appear. In the
    // second, 200 · 128 / 255 = 100.4 becomes 100, and 100 and 50 become 50 and 25. The third has
    // alpha 0, which clears its colour.
    const std::vector<std::uint8_t> pixels{255, 0, 0, 255, 200, 100, 50, 128, 10, 20, 30, 0, 9, 9, 9, 9};
    ui::Image image;
    premultiply_straight_rgba(pixels, 3, 1, image);
    ASSERT_EQ(image.pixels.size(), 3u) << "only w·h pixels are read";
    EXPECT_EQ(image.pixels[0], (ui::Color32{255, 0, 0, 255}));
    EXPECT_EQ(image.pixels[1], (ui::Color32{100, 50, 25, 128}));
    EXPECT_EQ(image.pixels[2], (ui::Color32{0, 0, 0, 0}));
    // Every channel value at every alpha against the plain rounded division, in all three channels.
    std::vector<std::uint8_t> all;
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned c = 0; c < 256; ++c) {
            // Green and blue are one-to-one mixes of c, so each channel still runs through all 256
            // values while neighbouring channels mostly differ. A carry or a swap between channels
            // would then show.
            all.insert(all.end(), {std::uint8_t(c), std::uint8_t(255 - c), std::uint8_t(c ^ 0x5A), std::uint8_t(a)});
        }
    }
    ui::Image every{5, 5, std::vector<ui::Color32>(25, ui::rgb(0xFFFFFF))};  // a spare of another size
    premultiply_straight_rgba(all, 256, 256, every);
    ASSERT_EQ(every.width, 256);
    for (unsigned a = 0; a < 256; ++a) {
        for (unsigned c = 0; c < 256; ++c) {
            // Alpha was the outer loop when the pixels were built, so it selects the row of 256
            // and c the column.
            const ui::Color32 p = every.pixels[a * 256 + c];
            // Adding 127 before the integer division rounds to the nearest value, and no tie can
            // occur because 255 is odd. For 200 at alpha 128 this is 25727 / 255 = 100.
            ASSERT_EQ(p.r, (c * a + 127) / 255) << c << " at alpha " << a;
            ASSERT_EQ(p.g, ((255 - c) * a + 127) / 255) << c << " at alpha " << a;
            ASSERT_EQ(p.b, ((c ^ 0x5A) * a + 127) / 255) << c << " at alpha " << a;
            ASSERT_EQ(p.a, a);
        }
    }
}

TEST(SurfaceRules, WheelUnitsCursorsAndConnectionTexts) {
    EXPECT_EQ(wheel_unit_points(ui::WheelUnit::point), 1.0f);
    EXPECT_EQ(wheel_unit_points(ui::WheelUnit::line), 48.0f);
    EXPECT_EQ(wheel_unit_points(ui::WheelUnit::page), 240.0f);
    const ui::CursorIcon cursors[] = {ui::CursorIcon::normal,
                                      ui::CursorIcon::pointing_hand,
                                      ui::CursorIcon::text,
                                      ui::CursorIcon::resize_vertical,
                                      ui::CursorIcon::resize_horizontal,
                                      ui::CursorIcon::grab,
                                      ui::CursorIcon::grabbing,
                                      ui::CursorIcon::normal};
    // The position in the array is the code. Both ends, 0 and 7, expect the normal cursor.
    for (std::uint32_t code = 0; code < 8; ++code) {
        EXPECT_EQ(cursor_icon(vst3::surface_cursor_from_code(code)), cursors[code]) << code;
    }
    const char* texts[] = {"Connecting module…", "正在连接模块…",         "正在連線模組…",        "モジュールに接続中…",
                           "모듈 연결 중…",      "Modul wird verbunden…", "Connexion du module…", "Conectando módulo…",
                           "Conectando módulo…", "Подключение модуля…"};
    // The loop is bounded by the language count, so a new language needs an entry in this list as
    // well, or the index runs past its end. The texts are repeated here rather than shared, which
    // catches a changed order in the table.
    for (int i = 0; i < olvan::language_count; ++i) {
        EXPECT_EQ(connection_text(static_cast<olvan::Language>(i)), texts[i]) << i;
    }
    // The unset language has no text of its own and must give the first entry.
    EXPECT_EQ(connection_text(olvan::Language::unset), texts[0]);
}

}  // namespace
}  // namespace tarvel::player_kit
