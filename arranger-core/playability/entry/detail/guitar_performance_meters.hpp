#pragma once
// The view of a guitar performance that the captured-source comparisons read: its recorded meter,
// its meter map and the chart pulse of each source record, in record order.

#include <optional>
#include <vector>

#include "arranger-core/playability/entry/detail/captured_source_comparisons.hpp"
#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/options/generation_options.hpp"

namespace tarvel::arranger {

// The chart pulse of a source as the comparisons read it; none without a pulse.
[[nodiscard]] std::optional<ChartMeterInterpretation> source_chart_pulse(const GuitarSourceRecord& source);

// Owns the per-source interpretations and lends them with the performance's meter fields through
// `meters()`; the performance and the view must outlive the lent view.
class GuitarPerformanceMeterView {
public:
    explicit GuitarPerformanceMeterView(const GuitarPerformance& performance);
    [[nodiscard]] GuitarPerformanceMeters meters() const;

private:
    const GuitarPerformance* performance_;
    std::vector<std::optional<ChartMeterInterpretation>> interpretations_;
};

}  // namespace tarvel::arranger
