/*
 * Pins the parts of the plug-in interface that the compiler cannot check between host and plug-in:
 * the byte order of interface ids, the rule for accepting a frame surface descriptor, and the
 * fallback for cursor codes. The first two tests walk a table and name the current row through a
 * trace, so a failure tells which row broke.
 */
#include "vst3-abi/editor.hpp"
#include "vst3-abi/processing.hpp"

#include <gtest/gtest.h>

namespace tarvel::vst3 {
namespace {

// Outside Windows the id bytes follow the registry text; a COM-ordered table would swap the first
// three groups and no real plug-in would answer our queries.
TEST(Vst3Abi, InterfaceIdsUseTheNonComByteOrder) {
    // Bytes 0 and 3 are the two ends of the first four-byte group and byte 4 opens the second, so
    // a COM swap would move them; byte 15 stays put in either order. ITimerHandler begins
    // 10BDD94F-4142 and must give 0x10, 0x4F, 0x41, where COM order would give 0x4F, 0x10, 0x42.
    struct Case {
        const char* name;
        Uid uid;
        std::uint8_t first;
        std::uint8_t fourth;
        std::uint8_t fifth;
        std::uint8_t last;
    };
    const Case cases[] = {
        {"FUnknown", FUnknown::iid, 0x00, 0x00, 0x00, 0x46},
        {"IComponent", IComponent::iid, 0xE8, 0x31, 0xF2, 0x02},
        {"IAudioProcessor", IAudioProcessor::iid, 0x42, 0x99, 0xB7, 0x3D},
        {"IMidiMapping2", IMidiMapping2::iid, 0x6D, 0x88, 0x03, 0x3E},
        {"IProcessContextRequirements", IProcessContextRequirements::iid, 0x2A, 0x03, 0xEF, 0xD0},
        {"IRunLoop", IRunLoop::iid, 0x18, 0x66, 0x97, 0x89},
        {"ITimerHandler", ITimerHandler::iid, 0x10, 0x4F, 0x41, 0xA9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.uid.bytes[0], c.first);
        EXPECT_EQ(c.uid.bytes[3], c.fourth);
        EXPECT_EQ(c.uid.bytes[4], c.fifth);
        EXPECT_EQ(c.uid.bytes[15], c.last);
    }
}

void present_nothing(void*, const std::uint8_t*, std::uint32_t, std::uint32_t) {}
std::uint32_t read_nothing(void*, SurfaceInputEvent*, std::uint32_t) { return 0; }
bool wait_nothing(void*, std::uint32_t) { return false; }
void cursor_nothing(void*, std::uint32_t) {}

// Both sides apply one acceptance rule; a descriptor that fails it must never be dereferenced further.
TEST(Vst3Abi, FrameSurfaceDescriptorAcceptance) {
    // The size is the literal 48 rather than a sizeof, so a changed layout shows up here. The null
    // context is deliberate input: acceptance does not look at it.
    const FrameSurfaceDescriptor good{kFrameSurfaceVersion, 48,           nullptr,       present_nothing,
                                      read_nothing,         wait_nothing, cursor_nothing};
    struct Case {
        const char* name;
        void (*change)(FrameSurfaceDescriptor&);
        bool usable;
    };
    const Case cases[] = {
        {"as built", [](FrameSurfaceDescriptor&) {}, true},
        {"a larger later layout", [](FrameSurfaceDescriptor& d) { d.size = 64; }, true},
        {"version 2", [](FrameSurfaceDescriptor& d) { d.version = 2; }, false},
        {"size 47", [](FrameSurfaceDescriptor& d) { d.size = 47; }, false},
        {"no present", [](FrameSurfaceDescriptor& d) { d.present = nullptr; }, false},
        {"no read_events", [](FrameSurfaceDescriptor& d) { d.read_events = nullptr; }, false},
        {"no wait", [](FrameSurfaceDescriptor& d) { d.wait = nullptr; }, false},
        {"no set_cursor", [](FrameSurfaceDescriptor& d) { d.set_cursor = nullptr; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row changes a fresh copy, so one broken field cannot hide the effect of the next.
        FrameSurfaceDescriptor descriptor = good;
        c.change(descriptor);
        EXPECT_EQ(frame_surface_descriptor_usable(&descriptor), c.usable);
    }
    EXPECT_FALSE(frame_surface_descriptor_usable(nullptr));
}

TEST(Vst3Abi, CursorCodesOutsideTheTableShowTheArrow) {
    // Code 6 is the last one in the table and 7 the first beyond it; the largest value would slip
    // through if the comparison were signed.
    EXPECT_EQ(surface_cursor_from_code(6), SurfaceCursor::ClosedHand);
    EXPECT_EQ(surface_cursor_from_code(7), SurfaceCursor::Arrow);
    EXPECT_EQ(surface_cursor_from_code(0xFFFFFFFFu), SurfaceCursor::Arrow);
}

}  // namespace
}  // namespace tarvel::vst3
