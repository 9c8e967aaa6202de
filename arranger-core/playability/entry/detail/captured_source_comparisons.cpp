/*
 * Tells whether captured guitar material still agrees with the chart it was captured against. Both
 * comparisons treat an absent optional as no difference and share one helper for meter maps, so a
 * map counts as changed by the same rule in each. The chart source check goes on to the source
 * records only once the meter and map have matched.
 */
#include "arranger-core/playability/entry/detail/captured_source_comparisons.hpp"

#include "sequencer-core/model/clock.hpp"

namespace tarvel::arranger {

namespace {

bool meter_maps_differ(std::span<const sequencer::MeterPoint> a, std::span<const sequencer::MeterPoint> b) {
    return a.size() != b.size() || !sequencer::meter_points_equal(a, b);
}

}  // namespace

bool meter_map_differs(const std::optional<ChartClockCaptureMeters>& capture,
                       const GuitarPerformanceMeters& guitar_source) {
    if (!capture) return false;
    return meter_maps_differ(capture->meter_map, guitar_source.meter_map);
}

bool chart_source_differs(const std::optional<GuitarPerformanceMeters>& performance,
                          const CapturedChartSourceMeters& source) {
    if (!performance) return false;
    if (performance->meter.numerator != source.meter.numerator) return true;
    if (performance->meter.denominator != source.meter.denominator) return true;
    if (meter_maps_differ(performance->meter_map, source.meter_map)) return true;
    // An empty record list passes, leaving the verdict to the meter and map.
    for (const auto& interpretation : performance->source_interpretations) {
        if (!interpretation) return true;
        if (interpretation->pulse != source.pulse) return true;
        if (interpretation->revision != source.policy_revision) return true;
    }
    return false;
}

}  // namespace tarvel::arranger
