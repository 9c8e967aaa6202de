#include "vst3-abi/processing.hpp"

#include <gtest/gtest.h>

namespace tarvel::vst3 {
namespace {

// Outside Windows the id bytes follow the registry text; a COM-ordered table would swap the first
// three groups and no real plug-in would answer our queries.
TEST(Vst3Abi, InterfaceIdsUseTheNonComByteOrder) {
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
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.uid.bytes[0], c.first);
        EXPECT_EQ(c.uid.bytes[3], c.fourth);
        EXPECT_EQ(c.uid.bytes[4], c.fifth);
        EXPECT_EQ(c.uid.bytes[15], c.last);
    }
}

}  // namespace
}  // namespace tarvel::vst3
