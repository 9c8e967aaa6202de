/*
 * Tests the colour arithmetic, the conversion between theme tokens and toolkit styles, theme
 * installation and lookup, and the kit's per-context memory. Expected colours are mostly literals,
 * so a change in rounding shows up as well as a change in a token. The program replaces operator
 * new with a counting one, and two tests compare the count before and after a call. Tests that
 * need a context build their own, so they share nothing but that counter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include <cmath>
#include "olvan-kit/memory/kit_memory.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "ui-toolkit/frame.hpp"

namespace {
// Runs on for the whole program and is not reset; a test takes the difference of two readings.
std::atomic<long> allocations{0};
}  // namespace

// Counts every allocation of the test program, so a test can prove a call allocated nothing.
// (The replaced pair is malloc and free on both sides; GCC cannot see that they match.)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Relaxed order is enough because the count guards no other data.
    allocations.fetch_add(1, std::memory_order_relaxed);
    // malloc may return null for size 0, while operator new must return a valid pointer, hence at
    // least one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
// The sized form has to be replaced as well, so that each delete ends in the free that matches
// malloc.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace tarvel::olvan {
namespace {

using ui::rgb;

// Each row reaches one rule of the arithmetic. Re-premultiplying, for example, turns 200 at alpha
// 128 into 200 · 128 / 255 = 100.4, stored as 100, and the half lerp from 0 to 255 gives 127.5 +
// 0.5 = 128.
TEST(ColorMixing, ExactValues) {
    struct Case {
        const char* name;
        Color32 got;
        Color32 want;
    };
    const Case cases[] = {
        {"dark accent tint", mix_color_opaque(rgb(0x15171E), rgb(0x4F5DF0), 0.14f), rgb(0x1D213B)},
        {"light accent tint", mix_color_opaque(rgb(0xF0F2F7), rgb(0x4353FF), 0.08f), rgb(0xE2E5F8)},
        {"mix clamps t above 1", mix_color(rgb(0x000000), rgb(0x804020), 1.5f), rgb(0x804020)},
        {"mix with alpha 0 is transparent", mix_color({10, 20, 30, 0}, {50, 60, 70, 0}, 0.5f), Color32{0, 0, 0, 0}},
        {"mix re-premultiplies", mix_color({200, 100, 0, 128}, {200, 100, 0, 128}, 0.5f), Color32{100, 50, 0, 128}},
        {"lerp keeps alpha channel", lerp_color32({0, 0, 0, 0}, {255, 255, 255, 255}, 0.5f),
         Color32{128, 128, 128, 128}},
        {"shade toward black", shade_toward_contrast(rgb(0xC8C8C8), true, 0.5f), rgb(0x646464)},
        {"shade toward white keeps alpha", shade_toward_contrast({0, 0, 0, 128}, false, 1.0f),
         Color32{128, 128, 128, 128}},
        {"over a translucent top", lay_over({5, 5, 5, 0}, rgb(0x101010)), rgb(0x151515)},
        {"over saturates", lay_over({200, 200, 200, 100}, rgb(0xFFFFFF)), Color32{255, 255, 255, 255}},
        {"half the light is brighter than half the code", scale_color_linear(rgb(0xFFFFFF), 0.5f),
         Color32{188, 188, 188, 128}},
        {"linear scaling keeps black and full strength", scale_color_linear(rgb(0x00FF80), 1.0f), rgb(0x00FF80)},
    };
    // The row's name is added to the message, since the failing line is the same for all rows.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.name;
}

// The accent_tint row checks a computed token: its literals come from mixing surface and accent at
// 0.14 for dark and 0.08 for light.
TEST(ThemeTokens, BuiltInVariants) {
    struct Row {
        // A pointer to member lets one row check the same token in both variants.
        Color32 ThemeTokens::*field;
        std::uint32_t dark, light;
    };
    const Row rows[] = {
        {&ThemeTokens::canvas, 0x0E0F14, 0xF8F9FC},    {&ThemeTokens::surface, 0x15171E, 0xF0F2F7},
        {&ThemeTokens::raised, 0x1D202A, 0xFFFFFF},    {&ThemeTokens::text, 0xF4F5FA, 0x17191F},
        {&ThemeTokens::text_weak, 0x9CA2B2, 0x5C616E}, {&ThemeTokens::border, 0x2D313F, 0xDFE3EC},
        {&ThemeTokens::accent, 0x4F5DF0, 0x4353FF},    {&ThemeTokens::accent_strong, 0x94A3FF, 0x3442D4},
        {&ThemeTokens::on_accent, 0xFFFFFF, 0xFFFFFF}, {&ThemeTokens::accent_tint, 0x1D213B, 0xE2E5F8},
        {&ThemeTokens::control, 0x262A36, 0xE8EBF3},   {&ThemeTokens::danger, 0xFA786C, 0xB91C1C},
        {&ThemeTokens::success, 0x34D399, 0x0A7248},   {&ThemeTokens::warning, 0xFBBF24, 0xA44800},
    };
    ThemeTokens dark = dark_theme_tokens(), light = light_theme_tokens();
    for (const auto& r : rows) {
        EXPECT_EQ(dark.*r.field, rgb(r.dark));
        EXPECT_EQ(light.*r.field, rgb(r.light));
    }
    EXPECT_TRUE(dark.dark);
    EXPECT_FALSE(light.dark);
    EXPECT_FALSE(dark.reduce_motion || light.reduce_motion);
    EXPECT_TRUE(dark.comfortable && light.comfortable);
}

// No style field feeds success, so it must keep the built-in dark value while the others follow
// the style.
TEST(ThemeTokens, DerivedFromTheDefaultDarkStyle) {
    ui::KitStyle style = ui::default_dark_style();
    ThemeTokens t = theme_tokens_from_style(style);
    EXPECT_TRUE(t.dark);
    EXPECT_EQ(t.text, style.visuals.widgets.noninteractive.fg_stroke.color);
    EXPECT_EQ(t.success, rgb(0x34D399));
    EXPECT_EQ(t.canvas, style.visuals.panel_fill);
}

TEST(ThemeTokens, SquareCornersZeroEveryRadius) {
    ui::KitStyle style = ui::default_dark_style();
    apply_theme_tokens(dark_theme_tokens(), style, true);
    const auto& w = style.visuals.widgets;
    for (const auto* state : {&w.noninteractive, &w.inactive, &w.hovered, &w.active, &w.open})
        EXPECT_TRUE(state->corner_radius.is_zero());
    EXPECT_TRUE(style.visuals.window_corner_radius.is_zero());
    EXPECT_TRUE(style.visuals.menu_corner_radius.is_zero());
    // Corner choice is not part of the tokens: this call reads it from the style, where the window
    // radius is already zero, so the corners stay square while the colours turn light.
    apply_theme_tokens_keep_corners(light_theme_tokens(), style);
    EXPECT_TRUE(style.visuals.window_corner_radius.is_zero());
    EXPECT_FALSE(style.visuals.dark_mode);
}

TEST(ThemeTokens, ReducedMotionJumpsAndScrollsInstantly) {
    ui::KitStyle style = ui::default_dark_style();
    ThemeTokens tokens = dark_theme_tokens();
    tokens.reduce_motion = true;
    apply_theme_tokens(tokens, style, false);
    EXPECT_EQ(style.animation_time, 0.0f);
    EXPECT_TRUE(std::isinf(style.scroll_animation.points_per_second));
    EXPECT_EQ(style.scroll_animation.max_duration, 0.0f);
    // The round trip works because an animation time of 0 is read back as reduced motion.
    EXPECT_TRUE(theme_tokens_from_style(style).reduce_motion);
}

// Compares against the style the tokens were applied to, and expects a token to move when its own
// source differs.
TEST(ThemeTokens, RefreshRetakesOnlyChangedSources) {
    ui::KitStyle old_style = ui::default_dark_style();
    ThemeTokens tokens = dark_theme_tokens();
    apply_theme_tokens(tokens, old_style, true);
    ui::KitStyle changed = old_style;
    // Applying the tokens stored the opaque surface colour as faint background. A new panel colour
    // cannot shine through it, so surface and the accent tint stay as they were.
    changed.visuals.panel_fill = rgb(0x202020);  // the faint background is opaque here
    ThemeTokens refreshed = refresh_theme_tokens(tokens, old_style, changed);
    EXPECT_EQ(refreshed.canvas, rgb(0x202020));
    EXPECT_EQ(refreshed.surface, tokens.surface);
    EXPECT_EQ(refreshed.accent, tokens.accent);
    EXPECT_EQ(refreshed.accent_tint, tokens.accent_tint);

    // The tint is derived from the accent, so both must change together, mixed over the unchanged
    // surface.
    changed.visuals.selection_bg_fill = rgb(0xFF0000);
    refreshed = refresh_theme_tokens(tokens, old_style, changed);
    EXPECT_EQ(refreshed.accent, rgb(0xFF0000));
    EXPECT_EQ(refreshed.accent_tint, mix_color_opaque(tokens.surface, rgb(0xFF0000), 0.14f));

    // A change between dark and light drops the old tokens and derives a full new set.
    ui::KitStyle light = ui::default_light_style();
    EXPECT_EQ(refresh_theme_tokens(tokens, old_style, light), theme_tokens_from_style(light));
}

TEST(ThemeTokens, PopupStyleOfTheEditorViewport) {
    for (const ThemeTokens& tokens : {dark_theme_tokens(), light_theme_tokens()}) {
        // Starts from the dark style for both variants, so the light pass also shows that the
        // visuals are replaced.
        ui::KitStyle style = ui::default_dark_style();
        apply_theme_tokens_keep_corners(tokens, style);
        // Has to follow the token step, which would overwrite the popup's strokes, fills and
        // radii.
        apply_theme_popup_style(style, tokens);
        const auto& w = style.visuals.widgets;
        for (const auto* state : {&w.inactive, &w.hovered, &w.active, &w.open})
            EXPECT_EQ(state->bg_stroke, ui::Stroke{});
        EXPECT_EQ(w.inactive.weak_bg_fill, Color32{});
        EXPECT_EQ(w.hovered.weak_bg_fill, tokens.accent_tint);
        EXPECT_EQ(w.open.weak_bg_fill, tokens.accent_tint);
        EXPECT_EQ(w.hovered.corner_radius, ui::CornerRadius::same(3));
        EXPECT_EQ(style.spacing.interact_min_height, 28);
        EXPECT_EQ(style.spacing.button_padding, (ui::Vec2{8, 4}));
        EXPECT_EQ(style.spacing.item_spacing.y, 2);
        EXPECT_EQ(style.spacing.menu_margin, ui::Margin::same(6));
        EXPECT_EQ(style.spacing.menu_width, 232);
        EXPECT_EQ(style.visuals.menu_corner_radius, ui::CornerRadius::same(6));
        EXPECT_EQ(style.visuals.window_fill, tokens.raised);
        EXPECT_EQ(style.visuals.window_stroke, (ui::Stroke{1, tokens.border}));
        // Popups get a shadow of their own, different from the one the token step sets.
        ui::Shadow want =
            tokens.dark ? ui::Shadow{{0, 18}, 44, 0, {0, 0, 0, 168}} : ui::Shadow{{0, 14}, 36, 0, {0, 0, 0, 36}};
        EXPECT_EQ(style.visuals.popup_shadow, want);
    }
}

// Applies compact dark tokens to a light style, so a light value left behind would show.
TEST(ThemeTokens, WidgetStatesAndSpacingByDensity) {
    ThemeTokens t = dark_theme_tokens();
    t.comfortable = false;
    ui::KitStyle style = ui::default_light_style();
    apply_theme_tokens(t, style, false);
    const auto& w = style.visuals.widgets;
    EXPECT_TRUE(style.visuals.dark_mode);
    // The token step sets no fill for noninteractive widgets; this grey comes from the toolkit's
    // default dark visuals.
    EXPECT_EQ(w.noninteractive.bg_fill, ui::rgb(0x1B1B1B));
    EXPECT_EQ(w.inactive.weak_bg_fill, mix_color_opaque(t.surface, t.control, 0.35f));
    EXPECT_EQ(w.hovered.bg_fill, mix_color_opaque(t.surface, t.accent, 0.14f));
    EXPECT_EQ(w.hovered.bg_stroke, (ui::Stroke{1, mix_color_opaque(t.border, t.accent, 0.55f)}));
    EXPECT_EQ(w.active.fg_stroke, (ui::Stroke{1.5f, t.accent_strong}));
    EXPECT_EQ(w.inactive.corner_radius, ui::CornerRadius::same(6));
    EXPECT_EQ(style.spacing.item_spacing, (ui::Vec2{6, 4}));
    EXPECT_EQ(style.spacing.interact_min_height, 24);
    // Density survives the round trip through the row height: 24 is below the limit of 28, so it
    // reads as not comfortable.
    EXPECT_FALSE(theme_tokens_from_style(style).comfortable);
    EXPECT_EQ(style.visuals.window_shadow, (ui::Shadow{{0, 10}, 36, 0, {0, 0, 0, 0x96}}));
    EXPECT_EQ(style.animation_time, 0.14f);
}

TEST(InstallTheme, SecondInstallKeepsTheStyleAndAllocatesNothing) {
    ui::Context context;
    install_theme(dark_theme_tokens(), context, true);
    const ui::KitStyle* first = context.style().get();
    // Built before the first reading, so that the difference covers the install call alone.
    ThemeTokens tokens = dark_theme_tokens();
    long before = allocations.load();
    install_theme(tokens, context, true);
    // Read before the expectations, so nothing they allocate is counted.
    long after = allocations.load();
    EXPECT_EQ(after, before);
    // The same pointer means the early return was taken and no new style was made.
    EXPECT_EQ(context.style().get(), first);
    EXPECT_EQ(resolve_ctx_theme(context), tokens);

    // Other tokens must pass the early return and switch the context's theme as well.
    install_theme(light_theme_tokens(), context, true);
    EXPECT_EQ(context.theme(), ui::Theme::light);
    EXPECT_EQ(resolve_ctx_theme(context), light_theme_tokens());
}

TEST(ResolveUiTheme, ScopedThemeAppliesToNestedRegionsOnly) {
    ui::Context context;
    install_theme(dark_theme_tokens(), context, true);
    ui::Region root(context, {{0, 0}, {400, 300}}, nullptr);
    {
        ui::Region popup = root.child({{10, 10}, {200, 200}});
        // The tokens are light although the style is dark. That is fine here: the snapshot is the
        // style the region uses, so the refresh sees no difference and returns the tokens
        // untouched.
        set_scoped_theme(popup, KitTheme{context.style(), light_theme_tokens()});
        ui::Region row = popup.child({{10, 10}, {200, 40}});
        // Two levels below the tagged region, so the lookup has to climb through row to popup.
        ui::Region label = row.child({{10, 10}, {100, 40}});
        long before = allocations.load();
        ThemeTokens inside = resolve_ui_theme(label);
        EXPECT_EQ(allocations.load(), before);
        EXPECT_EQ(inside, light_theme_tokens());
    }
    // A sibling of the popup has no tagged ancestor and gets the installed theme.
    EXPECT_EQ(resolve_ui_theme(root.child({{0, 0}, {5, 5}})), dark_theme_tokens());
}

TEST(ChromeState, ColorsAndReset) {
    ui::Context context;
    install_theme(dark_theme_tokens(), context, true);
    ChromeColors c = chrome_colors_from_style(context);
    ThemeTokens t = dark_theme_tokens();
    // Equality is exact because installing wrote text and weak text as explicit colours, so no
    // alpha scaling takes part.
    EXPECT_EQ(c, (ChromeColors{t.canvas, t.text, t.text_weak, t.accent, t.border}));
    EditorChromeState state;
    state.texture = context.textures().load("x", {1, 1, {rgb(0)}});
    state.state[3] = 9;
    state.flags = {1, 1, 1, 1};
    reset_editor_chrome_state(state);
    EXPECT_FALSE(state.texture.has_value());
    EXPECT_EQ(state.state[3], 0);
    // The flags return to their defaults, which are not all zero.
    EXPECT_EQ(state.flags, (std::array<std::uint8_t, 4>{0, 2, 3, 10}));
    // The state held the last handle to the texture, so resetting it must also release the
    // texture.
    EXPECT_TRUE(context.textures().live().empty());
}

// The rectangle can still be read after the pass that stored it, but not in the next pass, which
// has not stored one.
TEST(KitMemory, WindowControlsRectOfAnEarlierPassIsStale) {
    ui::Context context;
    ui::FrameDriver driver(context);
    driver.run({}, [&](ui::Region&) { store_window_controls_rect(context, {{900, 0}, {1080, 32}}); });
    EXPECT_TRUE(current_window_controls_rect(context).has_value());
    driver.run({.time = 0.1}, [&](ui::Region&) { EXPECT_FALSE(current_window_controls_rect(context).has_value()); });
    EXPECT_FALSE(control_style(context).has_value());
}

// The first call fixes the start at 5.0 and the pass at 6.0 still gets it. At 1.0 the clock lies
// before that start, so the cycle begins anew at 1.0.
TEST(KitMemory, CycleStartStaysUntilTheClockGoesBack) {
    ui::Context context;
    ui::FrameDriver driver(context);
    ui::WidgetId id = ui::widget_id("spinner");
    driver.run({.time = 5.0}, [&](ui::Region&) { EXPECT_EQ(cycle_start_time(context, id), 5.0); });
    driver.run({.time = 6.0}, [&](ui::Region&) { EXPECT_EQ(cycle_start_time(context, id), 5.0); });
    driver.run({.time = 1.0}, [&](ui::Region&) { EXPECT_EQ(cycle_start_time(context, id), 1.0); });
}

}  // namespace
}  // namespace tarvel::olvan
