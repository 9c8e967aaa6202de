/*
 * Checks the conversion of host input into surface records with a table that pairs each event with
 * the full record expected for it. The records are spelled out as plain numbers, so a changed
 * constant or a swapped slot shows up as a mismatch.
 */
#include "vst3-host-core/editor/frame_surface.hpp"

#include <gtest/gtest.h>

namespace tarvel::vst3host {
namespace {

// Compares the six fields one by one; x and y can be compared exactly because the conversion
// copies them without arithmetic.
bool same_record(const vst3::SurfaceInputEvent& a, const vst3::SurfaceInputEvent& b) {
    return a.kind == b.kind && a.a == b.a && a.modifiers == b.modifiers && a.code == b.code && a.x == b.x && a.y == b.y;
}

// The plug-in reads these records field by field: a field in the wrong slot is a wrong click or key.
TEST(SurfaceInputConversion, EachTagBecomesItsRecord) {
    // Shift, Ctrl, Alt and Command are the bits 1, 2, 4 and 8, so all four give 15 and Ctrl with
    // Alt gives 6.
    const EmbeddedModifiers all{true, true, true, true};
    const EmbeddedModifiers ctrl_alt{false, true, true, false};
    struct Case {
        const char* name;
        EmbeddedInputEvent event;
        vst3::SurfaceInputEvent record;
    };
    const Case cases[] = {
        {"pointer moved", PointerMovedInput{3.5f, 4.0f, all}, {1, 0, 15, 0, 3.5f, 4.0f}},
        {"secondary pressed", ButtonInput{1, true, 7, 8, ctrl_alt}, {2, 1, 6, 0, 7, 8}},
        {"middle released", ButtonInput{2, false, 1, 2, {}}, {3, 2, 0, 0, 1, 2}},
        {"pointer left", PointerLeftInput{}, {4, 0, 0, 0, 0, 0}},
        {"wheel", WheelInput{-48, 96, {true, false, false, false}}, {5, 0, 1, 0, -48, 96}},
        {"first key pressed", KeyInput{vst3::SurfaceKey::DownArrow, true, {}}, {6, 0, 0, 1, 0, 0}},
        {"last key released", KeyInput{vst3::SurfaceKey::Z, false, {false, false, false, true}}, {7, 0, 8, 35, 0, 0}},
        {"text", TextInput{U'\u00E9', {true, false, false, false}}, {8, 0, 1, 0xE9, 0, 0}},
        {"dark finish", HostFinishInput{true}, {10, 1, 0, 0, 1.0f, 0}},
        {"light finish", HostFinishInput{false}, {10, 0, 0, 0, 0.0f, 0}},
        {"language 9", HostLanguageInput{9}, {12, 9, 0, 9, 0, 0}},
        {"no language set is English", HostLanguageInput{10}, {12, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row's name from the trace tells which event failed, as this comparison yields just
        // true or false.
        EXPECT_TRUE(same_record(to_surface_input_event(c.event), c.record));
    }
}

}  // namespace
}  // namespace tarvel::vst3host
