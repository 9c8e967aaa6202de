/*
 * Feeds hand-built SDL events to the translation and checks the records that come back, without
 * opening a window. Keys are compared by their protocol code, and the other records after
 * conversion to the protocol's event form, so the tests pin the numbers the plug-in receives as
 * well as the kind of record.
 */
#include "tarvel/inserts/companion_window/detail/surface_input.hpp"

#include <gtest/gtest.h>

#include <cstring>

namespace tarvel::shell {
namespace {

TEST(CompanionSurfaceInput, KeysOfTheProtocolAndNoOthers) {
    struct Case {
        SDL_Keycode sdl;
        // Empty means that the protocol has no such key and the lookup must find none.
        std::optional<std::uint32_t> code;
    };
    // clang-format off
    const Case cases[] = {
        {SDLK_DOWN, 1}, {SDLK_ESCAPE, 5}, {SDLK_RETURN, 8}, {SDLK_KP_ENTER, 8}, {SDLK_PAGEDOWN, 15},
        {SDLK_PLUS, 17}, {SDLK_EQUALS, 17}, {SDLK_0, 20}, {SDLK_9, 29}, {SDLK_a, 30}, {SDLK_z, 35},
        {SDLK_b, std::nullopt}, {SDLK_F1, std::nullopt},
    };
    // clang-format on
    for (const Case& c : cases) {
        const auto key = surface_key_for(c.sdl);
        // Has to stop the test on a mismatch: once both sides agree on having a value, c.code can
        // be dereferenced below.
        ASSERT_EQ(key.has_value(), c.code.has_value()) << c.sdl;
        if (key) {
            EXPECT_EQ(vst3::surface_key_code(*key), *c.code) << c.sdl;
        }
    }
}

TEST(CompanionSurfaceInput, PositionsAndWheelInFramePixels) {
    // Two frame pixels per point, so the motion to 10, 20 must come out as 20, 40.
    const FrameMapping mapping{2.0f};
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 10;
    motion.motion.y = 20;
    auto records = surface_input_for(motion, mapping);
    ASSERT_EQ(records.size(), 1u);
    const auto record = vst3host::to_surface_input_event(records[0]);
    EXPECT_EQ(record.kind, vst3::surface_event::kPointerMoved);
    EXPECT_EQ(record.x, 20.0f);
    EXPECT_EQ(record.y, 40.0f);

    // Zeroing the event also sets the wheel direction to normal, so the sign of y is kept.
    SDL_Event wheel{};
    wheel.type = SDL_MOUSEWHEEL;
    wheel.wheel.y = -1;
    records = surface_input_for(wheel, mapping);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(vst3host::to_surface_input_event(records[0]).y, -96.0f);

    SDL_Event button{};
    button.type = SDL_MOUSEBUTTONDOWN;
    button.button.button = SDL_BUTTON_RIGHT;
    // The field a carries the button number, 1 for right. Using at(0) makes an empty result throw
    // and fail the test instead of reading past the end.
    EXPECT_EQ(vst3host::to_surface_input_event(surface_input_for(button, mapping).at(0)).a, 1u);
    button.button.button = SDL_BUTTON_X1;
    EXPECT_TRUE(surface_input_for(button, mapping).empty());
}

TEST(CompanionSurfaceInput, TextBecomesOneRecordPerCharacter) {
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    // Six bytes of UTF-8 holding characters of one, two and three bytes: a, U+00E9 and U+20AC.
    // Three records therefore show that the text is split by character and not by byte.
    std::strcpy(text.text.text, "a\xC3\xA9\xE2\x82\xAC");
    const auto records = surface_input_for(text, {});
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(vst3host::to_surface_input_event(records[1]).code, 0xE9u);
    EXPECT_EQ(vst3host::to_surface_input_event(records[2]).code, 0x20ACu);
}

}  // namespace
}  // namespace tarvel::shell
