/*
 * Checks the saved-state text format in both directions, then the exact message for each kind of
 * refused text. Expected texts are spelled out, so a changed encoding fails even if it still
 * round-trips.
 */
#include "vst3-host-core/runtime/saved_state.hpp"

#include <gtest/gtest.h>

namespace tarvel::vst3host {
namespace {

TEST(SavedState, EncodesBothSidesAndReadsThemBack) {
    const std::vector<std::uint8_t> component{0, 1, 2, 250};
    const std::vector<std::uint8_t> controller{7};
    const SavedInstanceState both = encode_instance_state("uid", component, controller);
    // Bytes 0, 1, 2 fill one group, AAEC; the leftover 250 (binary 11111010) splits into 62 and
    // 32, giving + and g, then two padding signs.
    EXPECT_EQ(both, (SavedInstanceState{"uid", "AAEC+g==", "Bw=="}));
    EXPECT_EQ(decode_instance_state(both).value(), (InstanceStateBytes{component, controller}));

    // No controller state is an empty text, and an empty text is no controller state; an empty
    // component text is empty bytes, which are still restored.
    const SavedInstanceState bare = encode_instance_state("uid", {}, std::nullopt);
    EXPECT_EQ(bare, (SavedInstanceState{"uid", "", ""}));
    EXPECT_EQ(decode_instance_state(bare).value(), (InstanceStateBytes{std::vector<std::uint8_t>{}, std::nullopt}));
}

TEST(SavedState, BadTextsAreRefusedWithTheirReason) {
    struct Case {
        std::string component;
        std::string controller;
        std::string error;
    };
    // Three characters are no whole group of four. The second case has an empty component, so its
    // error comes from the controller side.
    const Case cases[] = {
        {"AAE", "", "state encoding error: Invalid Base64 length"},
        {"", "B*==", "state encoding error: Invalid Base64 character at 1"},
        {std::string(max_state_text_chars + 4, 'A'), "", "VST3 state exceeds the state stream capacity"},
        {"", std::string(max_state_text_chars + 4, 'A'), "VST3 state exceeds the state stream capacity"},
    };
    for (const Case& c : cases) {
        auto decoded = decode_instance_state({"uid", c.component, c.controller});
        // Stops here on success, because error() may not be called on a result that holds a value.
        ASSERT_FALSE(decoded) << c.error;
        EXPECT_EQ(decoded.error().display(), c.error);
    }
}

}  // namespace
}  // namespace tarvel::vst3host
