/*
 * Pins down admit_chart_meter and the error texts with tables of cases. Accepted meters are
 * compared as whole admissions, so a change in any field shows up; refusals are compared by their
 * rendered text, which checks the error kind and its wording together. The error kinds that
 * admission does not return are built by hand and only rendered.
 */
#include "sequencer-core/timing/chart_meter.hpp"

#include <gtest/gtest.h>

namespace tarvel::sequencer {
namespace {

using Groups = std::vector<std::uint8_t>;
using Units = std::vector<CompositionUnit>;

constexpr auto even = SwingFeel::EvenEighths;
constexpr auto triplet = SwingFeel::Triplet;

// Reaches all sixteen rows of the measure table at 960 ticks per quarter. Rows that serve both
// pulses are mostly tried with one of them; 4/4, 5/4 and 7/4 are tried with both.
TEST(AdmitChartMeter, LaysOutTheMeasuresOfEveryPolicyMeter) {
    struct Case {
        TimeSignature meter;
        SwingFeel pulse;
        // The input grouping, where empty means none authored; the next field is what the
        // admission must record. For 5/4 an empty input expects 3+2, while an authored 2+3 is kept
        // as written.
        Groups authored;
        Groups grouping;
        std::uint64_t written_bar_ticks;
        Units units;
    };
    // A whole note is 3840 ticks here, so an eighth is 480 and a 9/8 bar 9 * 480 = 4320. Each unit
    // lists start, end, nominal bar length, numerator and denominator; end minus start exceeds the
    // nominal length only in the triplet rows of 6/8, 9/8 and 12/8.
    const Case cases[] = {
        {{2, 2}, even, {}, {}, 3840, {{0, 3840, 3840, 4, 4}}},
        {{2, 4}, triplet, {}, {}, 1920, {{0, 1920, 1920, 2, 4}}},
        {{3, 2}, even, {}, {}, 5760, {{0, 2880, 2880, 3, 4}, {2880, 5760, 2880, 3, 4}}},
        {{3, 4}, even, {}, {}, 2880, {{0, 2880, 2880, 3, 4}}},
        {{3, 8}, even, {}, {}, 1440, {{0, 1440, 1440, 3, 8}}},
        {{4, 4}, even, {}, {}, 3840, {{0, 3840, 3840, 4, 4}}},
        {{4, 4}, triplet, {}, {}, 3840, {{0, 3840, 3840, 4, 4}}},
        {{5, 4}, even, {}, {3, 2}, 4800, {{0, 2880, 2880, 3, 4}, {2880, 4800, 1920, 2, 4}}},
        {{5, 4}, triplet, {2, 3}, {2, 3}, 4800, {{0, 1920, 1920, 2, 4}, {1920, 4800, 2880, 3, 4}}},
        {{6, 4}, even, {}, {}, 5760, {{0, 2880, 2880, 3, 4}, {2880, 5760, 2880, 3, 4}}},
        {{7, 4}, even, {}, {4, 3}, 6720, {{0, 3840, 3840, 4, 4}, {3840, 6720, 2880, 3, 4}}},
        {{7, 4}, triplet, {3, 4}, {3, 4}, 6720, {{0, 2880, 2880, 3, 4}, {2880, 6720, 3840, 4, 4}}},
        {{5, 8}, even, {}, {3, 2}, 2400, {{0, 2400, 2400, 5, 8}}},
        {{5, 8}, even, {2, 3}, {2, 3}, 2400, {{0, 2400, 2400, 5, 8}}},
        {{6, 8}, even, {}, {}, 2880, {{0, 2880, 2880, 3, 4}}},
        {{6, 8}, triplet, {}, {}, 2880, {{0, 2880, 1920, 2, 4}}},
        {{7, 8}, even, {}, {4, 3}, 3360, {{0, 1920, 1920, 2, 4}, {1920, 3360, 1440, 3, 8}}},
        {{7, 8}, even, {3, 4}, {3, 4}, 3360, {{0, 1440, 1440, 3, 8}, {1440, 3360, 1920, 2, 4}}},
        {{9, 8}, triplet, {}, {}, 4320, {{0, 4320, 2880, 3, 4}}},
        {{12, 8}, even, {}, {}, 5760, {{0, 2880, 2880, 3, 4}, {2880, 5760, 2880, 3, 4}}},
        {{12, 8}, triplet, {}, {}, 5760, {{0, 5760, 3840, 4, 4}}},
    };
    for (const Case& c : cases) {
        const std::string name = debug_text(c.meter) + " " + std::string(to_string(c.pulse));
        const auto admission = admit_chart_meter(c.meter.numerator, c.meter.denominator, 960, c.authored, 1, c.pulse);
        // Has to stop the test on failure, because the next line dereferences the result. The
        // streamed message is evaluated only when the assertion fails, so error() is not called on
        // an admission that holds a value.
        ASSERT_TRUE(admission) << name << ": " << to_string(admission.error());
        // The extra parentheses keep the commas of the braced value from being read as macro
        // argument separators.
        EXPECT_EQ(*admission, (ChartMeterAdmission{c.grouping, c.units, 1, c.pulse, c.written_bar_ticks, c.meter}))
            << name;
    }
}

// A whole note of 120 ticks gives 15 per eighth, so three eighths make 45. A resolution this
// coarse is accepted because the division leaves no remainder.
TEST(AdmitChartMeter, FollowsCoarseResolutionsExactly) {
    const auto admission = admit_chart_meter(3, 8, 30, {}, 1, even);
    ASSERT_TRUE(admission);
    EXPECT_EQ(admission->written_bar_ticks, 45u);
    EXPECT_EQ(admission->units, (Units{{0, 45, 45, 3, 8}}));
}

// Some cases break two rules at once to fix which one is reported: 7/8 at 25 ticks with the
// triplet pulse fails on both resolution and pulse, and the resolution text is expected.
// Reordering the checks in admit_chart_meter therefore breaks this test even if every check stays
// in place.
TEST(AdmitChartMeter, RefusesWithTheFirstFailingCheck) {
    struct Case {
        const char* name;
        TimeSignature meter;
        std::uint16_t ticks_per_quarter;
        Groups authored;
        std::uint32_t revision;
        SwingFeel pulse;
        // The complete message, including the meter as debug_text prints it, so a change to that
        // format fails here too.
        const char* expected;
    };
    // clang-format off
    const Case cases[] = {
        {"revision before the meter", {8, 8}, 960, {}, 2, even,
         "unsupported published chart-meter revision 2"},
        {"revision 0", {4, 4}, 960, {}, 0, even, "unsupported published chart-meter revision 0"},
        {"8/8", {8, 8}, 960, {}, 1, even,
         "this written meter is outside the published fourteen-meter policy: "
         "TimeSignature { numerator: 8, denominator: 8 }"},
        {"4/2", {4, 2}, 960, {}, 1, even,
         "this written meter is outside the published fourteen-meter policy: "
         "TimeSignature { numerator: 4, denominator: 2 }"},
        {"6/2 before the resolution", {6, 2}, 25, {}, 1, even,
         "this written meter is outside the published fourteen-meter policy: "
         "TimeSignature { numerator: 6, denominator: 2 }"},
        {"7/8 at 25", {7, 8}, 25, {}, 1, even,
         "tick resolution cannot represent this written meter exactly"},
        {"resolution before the pulse", {7, 8}, 25, {}, 1, triplet,
         "tick resolution cannot represent this written meter exactly"},
        {"zero resolution", {4, 4}, 0, {}, 1, even,
         "tick resolution cannot represent this written meter exactly"},
        {"9/8 even", {9, 8}, 960, {}, 1, even,
         "the declared style pulse EvenEighths cannot play written meter "
         "TimeSignature { numerator: 9, denominator: 8 }"},
        {"3/8 triplet", {3, 8}, 960, {}, 1, triplet,
         "the declared style pulse Triplet cannot play written meter "
         "TimeSignature { numerator: 3, denominator: 8 }"},
        {"5/8 triplet", {5, 8}, 960, {}, 1, triplet,
         "the declared style pulse Triplet cannot play written meter "
         "TimeSignature { numerator: 5, denominator: 8 }"},
        {"pulse before the grouping", {7, 8}, 960, {7}, 1, triplet,
         "the declared style pulse Triplet cannot play written meter "
         "TimeSignature { numerator: 7, denominator: 8 }"},
        {"4/4 grouped", {4, 4}, 960, {2, 2}, 1, even,
         "authored grouping is not an allowed division of this written meter"},
        {"5/4 as 1+4", {5, 4}, 960, {1, 4}, 1, even,
         "authored grouping is not an allowed division of this written meter"},
        {"5/4 in three groups", {5, 4}, 960, {2, 2, 1}, 1, even,
         "authored grouping is not an allowed division of this written meter"},
        {"7/8 as one group", {7, 8}, 960, {7}, 1, even,
         "authored grouping is not an allowed division of this written meter"},
        {"7/4 with the grouping of 5", {7, 4}, 960, {3, 2}, 1, even,
         "authored grouping is not an allowed division of this written meter"},
    };
    // clang-format on
    for (const Case& c : cases) {
        const auto admission = admit_chart_meter(c.meter.numerator, c.meter.denominator, c.ticks_per_quarter,
                                                 c.authored, c.revision, c.pulse);
        // Reading error() below requires a refusal. An unexpected admission ends the whole test,
        // so the cases after it are not run.
        ASSERT_FALSE(admission) << c.name;
        EXPECT_EQ(to_string(admission.error()), c.expected) << c.name;
    }
}

// Covers the four kinds that concern ticks and spans rather than the meter itself. Fields left out
// of an initializer keep their defaults, and the text for each kind uses only the fields set here.
TEST(ChartMeterError, RendersTheMappingTexts) {
    using Kind = ChartMeterError::Kind;
    struct Case {
        ChartMeterError error;
        const char* expected;
    };
    const Case cases[] = {
        {{.kind = Kind::TickOutsideMeasure, .tick = 4000, .measure_ticks = 3840},
         "tick 4000 is outside the prepared composition measure of 3840 ticks"},
        {{.kind = Kind::InexactCompositionTick, .tick = 7}, "composition tick 7 is not exact on the written tick grid"},
        {{.kind = Kind::EmptySpan}, "composition span is empty or reversed"},
        {{.kind = Kind::CollapsedSpan}, "composition span collapses on the chosen written tick grid"},
    };
    for (const Case& c : cases) EXPECT_EQ(to_string(c.error), c.expected);
}

// These names also appear inside the PulseCannotPlay message, so renaming one changes the refusal
// texts expected above.
TEST(SwingFeel, DisplaysItsVariantName) {
    EXPECT_EQ(to_string(SwingFeel::EvenEighths), "EvenEighths");
    EXPECT_EQ(to_string(SwingFeel::Triplet), "Triplet");
}

}  // namespace
}  // namespace tarvel::sequencer
