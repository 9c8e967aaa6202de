/*
 * Checks the meter view alone, then together with the chart source comparison that consumes it.
 */
#include "arranger-core/playability/entry/detail/guitar_performance_meters.hpp"

#include <gtest/gtest.h>

namespace tarvel::arranger {
namespace {

TEST(GuitarPerformanceMeters, MeterViewLendsTheMeterMapAndEachSourcesChartPulse) {
    GuitarPerformance p;
    p.numerator = 6;
    p.denominator = 8;
    p.meter_points.push_back({{}, 0, 0, 6, 8});
    p.sources.resize(2);
    // Only the second record gets a pulse; the first keeps its default, which must come out as no
    // interpretation.
    p.sources[1].chart_pulse = 1;
    p.sources[1].revision = 1;
    const GuitarPerformanceMeterView view(p);
    const GuitarPerformanceMeters meters = view.meters();
    EXPECT_EQ(meters.meter, (sequencer::TimeSignature{6, 8}));
    // Equal addresses show that the map is borrowed from the performance, not copied.
    EXPECT_EQ(meters.meter_map.data(), p.meter_points.data());
    ASSERT_EQ(meters.source_interpretations.size(), 2u);
    EXPECT_FALSE(meters.source_interpretations[0].has_value());
    EXPECT_EQ(meters.source_interpretations[1], (ChartMeterInterpretation{1, sequencer::SwingFeel::Triplet}));
}

// Sets neither meter nor revision, so the first expectation also relies on the defaults being 4/4
// and revision 1.
TEST(GuitarPerformanceMeters, MeterViewFeedsTheChartSourceComparison) {
    GuitarPerformance p;
    p.meter_points.push_back({{}, 0, 0, 4, 4});
    p.sources.resize(1);
    // Zero is a real pulse, EvenEighths, not the absence of one.
    p.sources[0].chart_pulse = 0;
    const GuitarPerformanceMeterView view(p);
    CapturedChartSourceMeters source{p.meter_points, 1, sequencer::SwingFeel::EvenEighths, {4, 4}};
    EXPECT_FALSE(chart_source_differs(view.meters(), source));
    source.pulse = sequencer::SwingFeel::Triplet;
    EXPECT_TRUE(chart_source_differs(view.meters(), source));
}

}  // namespace
}  // namespace tarvel::arranger
