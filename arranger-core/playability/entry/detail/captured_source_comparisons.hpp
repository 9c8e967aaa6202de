#pragma once
// Whether captured guitar material still matches the clock it was captured against: band
// composition counts a difference as a plan whose guitar and accompaniment disagree. The records
// themselves belong to band composition and the strum planner; these views hold only the fields the
// comparisons read, borrowed from the caller for the duration of the call.

#include <cstdint>
#include <optional>
#include <span>

#include "arranger-core/style/options/generation_options.hpp"
#include "sequencer-core/model/song.hpp"
#include "sequencer-core/timing/chart_meter.hpp"

namespace tarvel::arranger {

// The meter map of a plan's chart clock capture.
struct ChartClockCaptureMeters {
    std::span<const sequencer::MeterPoint> meter_map;
};

// What the comparisons read of a captured guitar performance: its recorded meter and meter map,
// and the chart-meter interpretation of each of its guitar source records, in record order.
struct GuitarPerformanceMeters {
    sequencer::TimeSignature meter;
    std::span<const sequencer::MeterPoint> meter_map;
    std::span<const std::optional<ChartMeterInterpretation>> source_interpretations;
};

// What the comparison reads of one section's captured chart source (its ticks are the caller's).
struct CapturedChartSourceMeters {
    std::span<const sequencer::MeterPoint> meter_map;
    std::uint32_t policy_revision = 0;
    sequencer::SwingFeel pulse = sequencer::SwingFeel::EvenEighths;
    sequencer::TimeSignature meter;
};

// True when the guitar source's meter map differs from the chart clock capture's; a plan without a
// capture has nothing to disagree with.
[[nodiscard]] bool meter_map_differs(const std::optional<ChartClockCaptureMeters>& capture,
                                     const GuitarPerformanceMeters& guitar_source);

// True when a section's captured guitar performance no longer matches the section's chart source:
// meter, meter map, or the pulse policy of any guitar source record. No performance: false.
[[nodiscard]] bool chart_source_differs(const std::optional<GuitarPerformanceMeters>& performance,
                                        const CapturedChartSourceMeters& source);

}  // namespace tarvel::arranger
