#include "plugin-kit/editor/window_input.hpp"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace tarvel::vst {
namespace {

using ui::InputEvent;
using Kinds = std::vector<InputEvent::Kind>;

Kinds kinds_of(const WindowInput& input) {
    Kinds kinds;
    for (const InputEvent& e : input.events) kinds.push_back(e.kind);
    return kinds;
}

TEST(WindowInput, KeysymsMapLikeTheVirtualKeyTable) {
    struct Case {
        std::uint32_t keysym;
        std::optional<ui::Key> key;
    };
    // clang-format off
    const Case cases[] = {
        {XK_BackSpace, ui::Key::backspace}, {XK_Tab, ui::Key::tab},        {XK_ISO_Left_Tab, ui::Key::tab},
        {XK_Return, ui::Key::enter},        {XK_KP_Enter, ui::Key::enter}, {XK_Escape, ui::Key::escape},
        {XK_space, ui::Key::space},         {XK_Prior, ui::Key::page_up},  {XK_Next, ui::Key::page_down},
        {XK_Home, ui::Key::home},           {XK_End, ui::Key::end},        {XK_Left, ui::Key::arrow_left},
        {XK_Down, ui::Key::arrow_down},     {XK_Delete, ui::Key::delete_key},
        {XK_0, ui::Key::num0},              {XK_9, ui::Key::num9},         {XK_KP_7, ui::Key::num7},
        {XK_a, ui::Key::a},                 {XK_z, ui::Key::z},            {XK_Q, ui::Key::q},
        {XK_F1, ui::Key::f1},               {XK_F12, ui::Key::f12},
        // No toolkit key: not queued.
        {XK_F13, std::nullopt},             {XK_minus, std::nullopt},      {XK_Shift_L, std::nullopt},
        {XK_KP_Subtract, std::nullopt},     {XK_bracketleft, std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(key_of_keysym(c.keysym), c.key) << std::hex << c.keysym;
}

TEST(WindowInput, TextKeepsPrintableCharactersAndReplacesInvalidOnes) {
    struct Case {
        char32_t code_point;
        const char* text;  // nullptr: nothing queued
    };
    const Case cases[] = {
        {U'a', "a"},        {U'é', "é"},          {U'€', "€"},     {0x1F941, "\xF0\x9F\xA5\x81"},
        {0xD800, "\uFFFD"}, {0x110000, "\uFFFD"}, {0x1F, nullptr}, {0x7F, nullptr},
        {0x9F, nullptr},    {0xA0, "\u00A0"},
    };
    for (const Case& c : cases) {
        WindowInput input;
        window_text(input, c.code_point);
        if (c.text == nullptr) {
            EXPECT_TRUE(input.events.empty()) << std::hex << static_cast<std::uint32_t>(c.code_point);
        } else {
            ASSERT_EQ(input.events.size(), 1u);
            EXPECT_EQ(input.events[0].text, c.text);
        }
    }
}

// Holding the left button and clicking the right one keeps the left held; losing focus releases
// what is held at the last position, then reports the pointer gone, and clears the modifiers.
TEST(WindowInput, FocusLossReleasesHeldButtons) {
    WindowInput input;
    input.focused = true;
    ui::Modifiers ctrl;
    ctrl.ctrl = true;
    window_button(input, WindowButton::primary, true, {10, 20}, ctrl);
    window_button(input, WindowButton::secondary, true, {11, 20}, ctrl);
    window_button(input, WindowButton::secondary, false, {12, 20}, ctrl);
    window_button(input, WindowButton::extra1, true, {12, 21}, ctrl);
    EXPECT_TRUE(input.pressed[0]);
    input.events.clear();
    window_focus(input, false);
    ASSERT_EQ(kinds_of(input), (Kinds{InputEvent::Kind::pointer_button, InputEvent::Kind::pointer_left}));
    EXPECT_FALSE(input.events[0].pressed);
    EXPECT_EQ(input.events[0].pos, (ui::Vec2{12, 21}));
    EXPECT_EQ(input.pressed, (std::array<bool, 5>{}));
    EXPECT_TRUE(input.modifiers.none());
    EXPECT_FALSE(input.focused);
    EXPECT_TRUE(input.focus_changed);
}

// A host that stops ticking the editor: at the 513th queued move the stale queue gives way to a
// clean start (pointer gone, the held button released), followed by that move and the later ones.
TEST(WindowInput, CapRestartsTheQueueWithReleases) {
    WindowInput input;
    window_button(input, WindowButton::primary, true, {1, 1}, {});
    input.events.clear();
    for (int i = 0; i < 600; ++i) window_pointer_moved(input, {static_cast<float>(i), 0}, {});
    // The press restarted once at 512 queued moves: release, gone, then moves 512..599.
    ASSERT_EQ(input.events.size(), 2u + 88u);
    EXPECT_EQ(input.events[0].kind, InputEvent::Kind::pointer_button);
    EXPECT_FALSE(input.events[0].pressed);
    EXPECT_EQ(input.events[1].kind, InputEvent::Kind::pointer_left);
    EXPECT_EQ(input.events[2].pos.x, 512.0f);
    EXPECT_EQ(input.events.back().pos.x, 599.0f);
    EXPECT_FALSE(input.pressed[0]);
    EXPECT_TRUE(input.focus_changed);
}

TEST(WindowInput, ExtraButtonsKeepStateWithoutToolkitEvents) {
    WindowInput input;
    window_button(input, WindowButton::extra2, true, {5, 6}, {});
    EXPECT_EQ(kinds_of(input), Kinds{InputEvent::Kind::pointer_moved});
    EXPECT_TRUE(input.pressed[4]);
}

}  // namespace
}  // namespace tarvel::vst
