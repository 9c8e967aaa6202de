#pragma once
// A chart plan is composed against its written meters, and a later composition that keeps a
// section locked must find the same clock again. The meter capture records each source section's
// clock at its own range of one common source address space, and proves a plan's capture: every
// bar admitted by the chart-meter rules, every occurrence playing its source's meter, grouping and
// phase, within bounded bar and point budgets.

#include <cstdint>
#include <expected>
#include <map>
#include <string>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "sequencer-core/model/clock.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

inline constexpr std::uint64_t max_captured_chart_bars = 65536;
inline constexpr std::uint64_t max_captured_chart_points = 65536;

// The chart source of a section source song placed at `address`, its bars admitted.
[[nodiscard]] std::expected<CapturedChartSource, GenerationError> capture_chart_source(
    const sequencer::Song& source_song, std::uint64_t address, std::uint32_t chart_meter_revision,
    std::uint8_t pulse_policy);

// The clock of a captured source (its length is its address range).
[[nodiscard]] std::expected<sequencer::Clock, GenerationError> capture_chart_range(const CapturedChartSource& source,
                                                                                   std::uint16_t ticks_per_quarter);

// Admits every bar of `clock`, counting them into `bar_count` against the bar budget.
[[nodiscard]] std::expected<void, GenerationError> capture_chart_bars(const sequencer::Clock& clock,
                                                                      std::uint32_t chart_meter_revision,
                                                                      std::uint8_t pulse_policy,
                                                                      std::uint64_t& bar_count);

// The plan's own clock under the capture's meter points.
[[nodiscard]] std::expected<sequencer::Clock, GenerationError> build_capture_clock(const ChartClockCapture& capture,
                                                                                   const AccompanimentPlan& plan);

// `count` plus every source's meter point count, within the point budget.
[[nodiscard]] std::expected<std::uint64_t, GenerationError> sum_chart_map_points(
    const std::map<std::string, CapturedChartSource>& sources, std::uint64_t count);

// Proves a capture against its plan: membership, budgets, admitted bars and coverage.
[[nodiscard]] std::expected<void, GenerationError> plan_chart_meter_capture(const ChartClockCapture& capture,
                                                                            const AccompanimentPlan& plan);

// The plan validation's chart step: a capture decides; without one, nothing may ask for a pulse.
[[nodiscard]] std::expected<void, GenerationError> check_chart_pulse_settings(const AccompanimentPlan& plan);

}  // namespace tarvel::arranger
