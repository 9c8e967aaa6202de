/*
 * Runs the text field through whole frames: made-up pointer, key and text events go in through the
 * frame driver, and the tests look at the string and the last response. Field keeps context, text
 * and clock from one frame to the next, so order matters: the click has to start editing before
 * typed text can arrive.
 */
#include "ui-toolkit/text_field.hpp"

#include <gtest/gtest.h>

#include "ui-toolkit/frame.hpp"

namespace tarvel::ui {
namespace {

struct Field {
    Context context;
    // Built from context, which therefore has to be declared first.
    FrameDriver driver{context};
    std::string text;
    TextFieldResponse response;
    double time = 1.0;
    void frame(std::vector<InputEvent> events) {
        time += 1.0 / 60;
        driver.run({.time = time, .events = std::move(events)}, [&](Region& root) {
            TextFieldLook look;
            look.font = {16, FontFamily::monospace()};
            look.text = rgb(0x7CF4BE);
            look.hint = "Enter chords";
            look.max_characters = 8;
            response = show_text_field(root, {{10, 10}, {400, 36}}, widget_id("field"), text, look);
        });
    }
    void click() {
        frame({InputEvent::moved({50, 20}), InputEvent::pointer(PointerButton::primary, true, {50, 20})});
        frame({InputEvent::pointer(PointerButton::primary, false, {50, 20})});
    }
};

TEST(TextField, TypesUpToTheLimitAndReportsEnter) {
    Field f;
    f.frame({});
    f.click();
    EXPECT_TRUE(f.response.editing);
    EXPECT_TRUE(f.context.interaction().focused().has_value()) << "a field being edited holds the keyboard";
    f.frame({InputEvent::typed("G | D/F#")});
    EXPECT_EQ(f.text, "G | D/F#");
    f.frame({InputEvent::typed("x\u266F")});
    EXPECT_EQ(f.text, "G | D/F#") << "eight characters is the limit";
    f.frame({InputEvent::key_event(Key::backspace, true)});  // ImGui reads key states: down one frame, up the next
    f.frame({InputEvent::key_event(Key::backspace, false)});
    // Seven characters are left, so the three-byte sign fits as the eighth, although the text is
    // then ten bytes long.
    f.frame({InputEvent::typed("\u266F")});
    EXPECT_EQ(f.text, "G | D/F\u266F") << "the limit counts characters, not bytes";
    f.frame({InputEvent::key_event(Key::enter, true)});
    EXPECT_TRUE(f.response.lost_focus);
    EXPECT_TRUE(f.response.enter_pressed);
    f.frame({InputEvent::key_event(Key::enter, false)});
    EXPECT_FALSE(f.response.editing);
}

TEST(TextField, CountsCharacters) {
    // E, the flat sign, 4, a space and the arrow: five characters in nine bytes.
    EXPECT_EQ(count_characters("E\u266D4 \u2194"), 5u);
    EXPECT_EQ(count_characters(""), 0u);
}

}  // namespace
}  // namespace tarvel::ui
