#pragma once
// Chart-meter admission: a chart written in a meter other than 4/4 is composed as a few measure
// shapes the engines know. A written meter must belong to the published fourteen-meter policy, be
// playable by the style's pulse, carry only an allowed beat grouping and be exact at the resolution;
// admission then lays out the composition measures that stand for one written bar.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sequencer-core/model/song.hpp"

namespace tarvel::sequencer {

// The style pulse a chart meter is played with.
enum class SwingFeel : std::uint8_t { EvenEighths = 0, Triplet = 1 };

// "EvenEighths" or "Triplet".
[[nodiscard]] std::string_view to_string(SwingFeel pulse);

// The only published revision of the fourteen-meter policy.
inline constexpr std::uint32_t published_chart_meter_revision = 1;

// Why a written meter cannot be admitted (the first five kinds), or why a tick cannot be carried
// between a written bar and its composition measures (the last four, reported by the callers).
struct ChartMeterError {
    enum class Kind : std::uint8_t {
        UnsupportedRevision,
        OutsidePolicy,
        PulseCannotPlay,
        GroupingNotAllowed,
        InexactTickResolution,
        TickOutsideMeasure,
        InexactCompositionTick,
        EmptySpan,
        CollapsedSpan,
    };
    Kind kind;
    std::uint32_t revision = 0;                // UnsupportedRevision
    TimeSignature meter{};                     // OutsidePolicy, PulseCannotPlay
    SwingFeel pulse = SwingFeel::EvenEighths;  // PulseCannotPlay
    std::uint64_t tick = 0;                    // TickOutsideMeasure, InexactCompositionTick
    std::uint64_t measure_ticks = 0;           // TickOutsideMeasure

    bool operator==(const ChartMeterError&) const = default;
};

[[nodiscard]] std::string to_string(const ChartMeterError& error);

// One measure shape of a written bar. Ticks are relative to the written bar's start; a compound
// meter composed as a simple one spans more than its nominal bar (its beats are dotted).
struct CompositionUnit {
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;  // exclusive
    std::uint64_t nominal_bar_ticks = 0;
    std::uint8_t numerator = 4;
    std::uint8_t denominator = 4;

    bool operator==(const CompositionUnit&) const = default;
};

// An admitted written meter and the contiguous composition measures of one of its bars.
struct ChartMeterAdmission {
    std::vector<std::uint8_t> grouping;  // two groups for 5 and 7, else empty
    std::vector<CompositionUnit> units;
    std::uint32_t policy_revision = published_chart_meter_revision;
    SwingFeel pulse = SwingFeel::EvenEighths;
    std::uint64_t written_bar_ticks = 0;
    TimeSignature meter;

    bool operator==(const ChartMeterAdmission&) const = default;
};

// Admits a written meter for a pulse at a resolution, with an optional authored grouping.
[[nodiscard]] std::expected<ChartMeterAdmission, ChartMeterError> admit_chart_meter(
    std::uint8_t numerator, std::uint8_t denominator, std::uint16_t ticks_per_quarter,
    std::span<const std::uint8_t> grouping, std::uint32_t revision, SwingFeel pulse);

}  // namespace tarvel::sequencer
