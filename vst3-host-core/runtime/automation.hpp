#pragma once
// Block automation: breakpoint lanes per parameter, their validation, how they bound a chunk so no
// lane needs more than a queue's 32 points, and how a chunk's slice of a lane becomes queue points.

#include <cstdint>
#include <expected>
#include <span>
#include <variant>

#include "vst3-host-core/com/parameter_changes.hpp"
#include "vst3-host-core/error.hpp"

namespace tarvel::vst3host {

struct AutomationPoint {
    std::uint64_t offset;
    double value;
};

struct AutomationLane {
    std::span<const AutomationPoint> points;
    std::uint32_t parameter_id;
};

// A lane over [first, end) of a shared point slice.
struct PackedLane {
    std::uint64_t first;
    std::uint64_t end;
    std::uint32_t parameter_id;
};

struct PackedAutomation {
    std::span<const AutomationPoint> points;
    std::span<const PackedLane> lanes;
};

// A block's automation, in either form; the insert path passes an empty lane list.
using AutomationInput = std::variant<std::span<const AutomationLane>, PackedAutomation>;

inline constexpr std::uint16_t automation_lane_limit = 128;

[[nodiscard]] std::size_t lane_count(const AutomationInput& input);
// Lane `i` as points and id (packed lanes must have been validated).
[[nodiscard]] AutomationLane lane_at(const AutomationInput& input, std::size_t i);
[[nodiscard]] bool has_lane_for(const AutomationInput& input, std::uint32_t parameter_id);

[[nodiscard]] std::expected<void, AutomationError> validate_automation(const AutomationInput& input,
                                                                       std::uint64_t frames, std::uint64_t limit);
// Holds the lane's last value to the block's end; linear between points.
[[nodiscard]] double lane_value_at(const AutomationLane& lane, std::uint64_t offset);
[[nodiscard]] std::uint64_t automation_chunk_end(const AutomationInput& input, std::uint64_t start,
                                                 std::uint64_t candidate_end);
[[nodiscard]] std::expected<void, AutomationError> write_automation(const AutomationInput& input,
                                                                    InputParameterChanges& changes, std::uint64_t start,
                                                                    std::uint64_t end);

}  // namespace tarvel::vst3host
