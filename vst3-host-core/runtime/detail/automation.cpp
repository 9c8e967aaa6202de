/*
 * Reads a block's parameter lanes in either input form and turns one chunk of them into queue
 * points. Points are reached through lane_at, so separate lanes and lanes packed into one shared
 * slice follow the same path. validate_automation has to succeed first, because the later steps
 * index points without checks and rely on each lane having a point at offset 0.
 * automation_chunk_end then limits the chunk, and write_automation expects the same start with an
 * end no later than that limit. No state is kept between calls.
 */
#include "vst3-host-core/runtime/automation.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "base-core/unit_range.hpp"

namespace tarvel::vst3host {
namespace {

using namespace automation_error;

// A binary search, so the offsets must already be rising. For points at 0, 10 and 20 the result is
// 1 at offset 9 and 2 at offset 10; the point in force is at result - 1 and the next one at
// result.
std::size_t points_at_or_before(const AutomationLane& lane, std::uint64_t offset) {
    return static_cast<std::size_t>(
        std::upper_bound(lane.points.begin(), lane.points.end(), offset,
                         [](std::uint64_t x, const AutomationPoint& p) { return x < p.offset; }) -
        lane.points.begin());
}

}  // namespace

std::size_t lane_count(const AutomationInput& input) {
    if (const auto* lanes = std::get_if<std::span<const AutomationLane>>(&input)) return lanes->size();
    return std::get<PackedAutomation>(input).lanes.size();
}

AutomationLane lane_at(const AutomationInput& input, std::size_t i) {
    if (const auto* lanes = std::get_if<std::span<const AutomationLane>>(&input)) return (*lanes)[i];
    const auto& packed = std::get<PackedAutomation>(input);
    const PackedLane& lane = packed.lanes[i];
    // The result is a view into the shared slice, so it lasts only as long as the caller's points.
    return {packed.points.subspan(lane.first, lane.end - lane.first), lane.parameter_id};
}

bool has_lane_for(const AutomationInput& input, std::uint32_t parameter_id) {
    for (std::size_t i = 0; i < lane_count(input); ++i) {
        if (lane_at(input, i).parameter_id == parameter_id) return true;
    }
    return false;
}

std::expected<void, AutomationError> validate_automation(const AutomationInput& input, std::uint64_t frames,
                                                         std::uint64_t limit) {
    const std::size_t lanes = lane_count(input);
    if (lanes > limit) return std::unexpected(AutomationError{LaneLimit{lanes, limit}});
    const auto* packed = std::get_if<PackedAutomation>(&input);
    for (std::size_t i = 0; i < lanes; ++i) {
        if (packed != nullptr) {
            const PackedLane& range = packed->lanes[i];
            // This must come before lane_at, since subspan with a range outside the buffer is
            // undefined.
            if (range.first > range.end || range.end > packed->points.size()) {
                return std::unexpected(AutomationError{PointRangeOutsideBuffer{range.parameter_id}});
            }
        }
        const AutomationLane lane = lane_at(input, i);
        const std::uint32_t id = lane.parameter_id;
        // Strictly rising ids also rule out duplicates, so write_automation asks for one queue per
        // parameter.
        if (i > 0 && id <= lane_at(input, i - 1).parameter_id)
            return std::unexpected(AutomationError{ParameterOrder{id}});
        if (lane.points.empty() || lane.points.front().offset != 0) {
            return std::unexpected(AutomationError{MissingInitialPoint{id}});
        }
        for (std::size_t p = 0; p < lane.points.size(); ++p) {
            const AutomationPoint& point = lane.points[p];
            if (point.offset >= frames)
                return std::unexpected(AutomationError{PointOutsideBlock{id, point.offset, frames}});
            if (p > 0 && point.offset <= lane.points[p - 1].offset) {
                return std::unexpected(AutomationError{SampleNotIncreasing{id, point.offset}});
            }
            if (!base::in_unit_range(point.value)) {
                return std::unexpected(AutomationError{NonFiniteValue{id, point.offset}});
            }
        }
    }
    return {};
}

double lane_value_at(const AutomationLane& lane, std::uint64_t offset) {
    const std::size_t k = points_at_or_before(lane, offset);
    // k is at least 1 because a validated lane starts at offset 0; without that, k - 1 would wrap.
    const AutomationPoint& at = lane.points[k - 1];
    if (at.offset == offset || k == lane.points.size()) return at.value;
    const AutomationPoint& next = lane.points[k];
    // With points (0, 0.2) and (100, 0.6), offset 25 gives 0.2 + 0.4 * 25 / 100 = 0.3.
    return at.value + (next.value - at.value) * double(offset - at.offset) / double(next.offset - at.offset);
}

std::uint64_t automation_chunk_end(const AutomationInput& input, std::uint64_t start, std::uint64_t candidate_end) {
    std::uint64_t end = candidate_end;
    for (std::size_t i = 0; i < lane_count(input); ++i) {
        const AutomationLane lane = lane_at(input, i);
        const std::size_t k = points_at_or_before(lane, start);
        // Index k + 30 is the 31st point after start. Ending just past it gives 31 points plus the
        // opening one, 32 in all, and the closing value equals the last point so none is added. A
        // chunk that ends sooner holds at most 30 later points, which leaves room for both an
        // opening and a closing one.
        if (k + 30 < lane.points.size()) end = std::min(end, lane.points[k + 30].offset + 1);
    }
    return end;
}

std::expected<void, AutomationError> write_automation(const AutomationInput& input, InputParameterChanges& changes,
                                                      std::uint64_t start, std::uint64_t end) {
    const auto unavailable = [] { return std::unexpected(AutomationError{QueueUnavailable{}}); };
    for (std::size_t i = 0; i < lane_count(input); ++i) {
        const AutomationLane lane = lane_at(input, i);
        InputParamQueue* queue = changes.take_idle(lane.parameter_id);
        if (queue == nullptr) return unavailable();
        double last = lane_value_at(lane, start);
        if (!queue->append(0, last)) return unavailable();
        for (const AutomationPoint& point : lane.points) {
            // The point at start is skipped because the opening value already covers it. The end
            // is exclusive and must be above start, or end - 1 is no valid last frame.
            if (point.offset <= start || point.offset > end - 1) continue;
            last = point.value;
            if (!queue->append(static_cast<std::int32_t>(point.offset - start), point.value)) return unavailable();
        }
        const double closing = lane_value_at(lane, end - 1);
        // When the chunk stops partway along a ramp, the value reached on its last frame is added.
        // For a chunk [100, 200) that point goes to queue offset 99. Equal bits mean the last
        // point written already holds the closing value.
        if (std::bit_cast<std::uint64_t>(closing) != std::bit_cast<std::uint64_t>(last)) {
            if (!queue->append(static_cast<std::int32_t>(end - 1 - start), closing)) return unavailable();
        }
    }
    return {};
}

}  // namespace tarvel::vst3host
