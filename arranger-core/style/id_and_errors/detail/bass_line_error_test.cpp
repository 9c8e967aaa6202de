/*
 * Checks the bass-line error texts and the conversion from harmony errors, each with a table of
 * literal inputs and results. The conversion table holds the four kinds that keep their text, and
 * a separate block after it takes a kind that falls to the default branch.
 */
#include "arranger-core/style/id_and_errors/bass_line_error.hpp"

#include <gtest/gtest.h>

namespace tarvel::arranger {
namespace {

// The rows follow the enum's declaration order. The three kinds without chord text have fixed
// sentences, so their text stays empty here.
TEST(BassLineError, DisplaysInVariantOrder) {
    using K = BassLineError::Kind;
    struct Case {
        BassLineError error;
        std::string_view display;
    };
    const Case cases[] = {
        {{K::InvalidTiming, ""}, "invalid bass timing"},
        {{K::InvalidRoot, "H"}, "invalid root: H"},
        {{K::InvalidChordName, "C#x"}, "invalid chord name: C#x"},
        {{K::UnsupportedQuality, "xyz"}, "unsupported chord quality: xyz"},
        {{K::InvalidDegree, "13"}, "invalid degree: 13"},
        {{K::NoPosition, ""}, "no bass position found"},
        {{K::NoEvents, ""}, "no bass line events generated"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_string(c.error), c.display);
}

// Compares whole BassLineError values, so a row fails on a wrong kind as well as on changed text.
TEST(BassLineError, ConvertsHarmonyErrors) {
    using H = harmony::HarmonyError;
    using K = BassLineError::Kind;
    struct Case {
        H error;
        BassLineError expected;
    };
    const Case cases[] = {
        {{H::Kind::InvalidRoot, "H7"}, {K::InvalidRoot, "H7"}},
        {{H::Kind::InvalidChordName, "C/"}, {K::InvalidChordName, "C/"}},
        {{H::Kind::UnsupportedChordQuality, "xyz"}, {K::UnsupportedQuality, "xyz"}},
        {{H::Kind::InvalidDegree, "9"}, {K::InvalidDegree, "9"}},
    };
    for (const Case& c : cases) EXPECT_EQ(bass_error_from_harmony_error(c.error), c.expected);

    // InvalidPitch has no bass counterpart. The expected text is built from harmony::to_string, so
    // the test stays right if the harmony wording changes.
    const H other{H::Kind::InvalidPitch, "200"};
    const BassLineError converted = bass_error_from_harmony_error(other);
    EXPECT_EQ(converted.kind, K::InvalidDegree);
    EXPECT_EQ(converted.text, harmony::to_string(other));
    EXPECT_EQ(to_string(converted), "invalid degree: " + harmony::to_string(other));
}

}  // namespace
}  // namespace tarvel::arranger
