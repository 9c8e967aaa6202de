/*
 * Runs both comparisons through tables of named cases, each giving its inputs and the expected
 * verdict. The meter maps at the top are shared, and the structs under test only hold spans into
 * them and into the local vectors, so those vectors have to outlive the loops that read the
 * tables.
 */
#include "arranger-core/playability/entry/detail/captured_source_comparisons.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace tarvel::arranger {
namespace {

using sequencer::MeterPoint;
using sequencer::SwingFeel;
using sequencer::TimeSignature;

const std::vector<MeterPoint> one_point = {MeterPoint{{}, 0, 0, 3, 4}};
const std::vector<MeterPoint> two_points = {MeterPoint{{}, 0, 0, 3, 4}, MeterPoint{{}, 2880, 0, 4, 4}};
// Equal to one_point except for the last number, 8 instead of 4. The count is the same, so only
// the comparison of the points themselves can tell the two apart.
const std::vector<MeterPoint> shifted_point = {MeterPoint{{}, 0, 0, 3, 8}};

TEST(CapturedSourceComparisons, MeterMapDiffersOnlyAgainstACapture) {
    struct Case {
        const char* name;
        std::optional<ChartClockCaptureMeters> capture;
        std::span<const MeterPoint> guitar;
        bool differs;
    };
    const Case cases[] = {
        {"no capture, whatever the guitar holds", std::nullopt, two_points, false},
        {"two empty maps", ChartClockCaptureMeters{}, {}, false},
        {"one point against two", ChartClockCaptureMeters{one_point}, two_points, true},
        {"equal maps", ChartClockCaptureMeters{two_points}, two_points, false},
        {"same count, a field differs", ChartClockCaptureMeters{one_point}, shifted_point, true},
    };
    for (const Case& c : cases) {
        // The meter stays 3/4 and the record list empty in every case, because this comparison
        // reads nothing but the map.
        const GuitarPerformanceMeters guitar{{3, 4}, c.guitar, {}};
        EXPECT_EQ(meter_map_differs(c.capture, guitar), c.differs) << c.name;
    }
}

TEST(CapturedSourceComparisons, ChartSourceDiffersOnMeterMapOrPulsePolicy) {
    // The baseline for the table: the matching performance agrees with it in meter, map, pulse and
    // revision.
    const CapturedChartSourceMeters source{one_point, 1, SwingFeel::EvenEighths, {3, 4}};
    const std::vector<std::optional<ChartMeterInterpretation>> matching = {
        ChartMeterInterpretation{1, SwingFeel::EvenEighths}, ChartMeterInterpretation{1, SwingFeel::EvenEighths}};
    // The first record matches, so the difference is found only if the loop goes on to the second.
    const std::vector<std::optional<ChartMeterInterpretation>> one_missing = {
        ChartMeterInterpretation{1, SwingFeel::EvenEighths}, std::nullopt};
    const std::vector<std::optional<ChartMeterInterpretation>> triplet = {
        ChartMeterInterpretation{1, SwingFeel::Triplet}};
    // The pulse agrees with the source and only the revision, 2 against 1, is off.
    const std::vector<std::optional<ChartMeterInterpretation>> other_revision = {
        ChartMeterInterpretation{2, SwingFeel::EvenEighths}};

    struct Case {
        const char* name;
        std::optional<GuitarPerformanceMeters> performance;
        CapturedChartSourceMeters source;
        bool differs;
    };
    // Rows expecting true depart from the matching row in one respect, so each points at one
    // check. The 6/8 row already stops at the numerator, which is why 3/8 is there to reach the
    // denominator check. The revision is tried from both sides: once the source moves to 2 while
    // the records stay at 1, once the record moves instead.
    const Case cases[] = {
        {"no section performance", std::nullopt, source, false},
        {"matching performance", GuitarPerformanceMeters{{3, 4}, one_point, matching}, source, false},
        {"no source records pass", GuitarPerformanceMeters{{3, 4}, one_point, {}}, source, false},
        {"6/8 against 3/4", GuitarPerformanceMeters{{6, 8}, one_point, matching}, source, true},
        {"denominator alone", GuitarPerformanceMeters{{3, 8}, one_point, matching}, source, true},
        {"meter map count", GuitarPerformanceMeters{{3, 4}, two_points, matching}, source, true},
        {"meter map field", GuitarPerformanceMeters{{3, 4}, shifted_point, matching}, source, true},
        {"a record without interpretation", GuitarPerformanceMeters{{3, 4}, one_point, one_missing}, source, true},
        {"Triplet against EvenEighths", GuitarPerformanceMeters{{3, 4}, one_point, triplet}, source, true},
        {"revision 1 against another capture revision", GuitarPerformanceMeters{{3, 4}, one_point, matching},
         CapturedChartSourceMeters{one_point, 2, SwingFeel::EvenEighths, {3, 4}}, true},
        {"another revision in the record", GuitarPerformanceMeters{{3, 4}, one_point, other_revision}, source, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chart_source_differs(c.performance, c.source), c.differs) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::arranger
