/*
 * Reduces a guitar performance to what the comparisons read. The constructor converts the source
 * records once and stores the results, and meters() lends them together with the performance's own
 * meter and map.
 */
#include "arranger-core/playability/entry/detail/guitar_performance_meters.hpp"

namespace tarvel::arranger {

std::optional<ChartMeterInterpretation> source_chart_pulse(const GuitarSourceRecord& source) {
    // The marker for no pulse has to be caught before the cast, which checks no range.
    if (source.chart_pulse == no_chart_pulse) return std::nullopt;
    return ChartMeterInterpretation{source.revision, static_cast<sequencer::SwingFeel>(source.chart_pulse)};
}

GuitarPerformanceMeterView::GuitarPerformanceMeterView(const GuitarPerformance& performance)
    : performance_(&performance) {
    interpretations_.reserve(performance.sources.size());
    for (const GuitarSourceRecord& source : performance.sources) {
        interpretations_.push_back(source_chart_pulse(source));
    }
}

GuitarPerformanceMeters GuitarPerformanceMeterView::meters() const {
    return GuitarPerformanceMeters{
        {performance_->numerator, performance_->denominator}, performance_->meter_points, interpretations_};
}

}  // namespace tarvel::arranger
