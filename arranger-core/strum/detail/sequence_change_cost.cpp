#include "arranger-core/strum/sequence_change_cost.hpp"

#include <algorithm>
#include <limits>

namespace tarvel::arranger {

namespace {

std::uint64_t key_distance(std::uint8_t a, std::uint8_t b) { return a > b ? a - b : b - a; }

// The total distance from each key of `from` to the nearest key of `to` (which is not empty).
std::uint64_t nearest_distance_sum(std::span<const std::uint8_t> from, std::span<const std::uint8_t> to) {
    std::uint64_t sum = 0;
    for (const std::uint8_t key : from) {
        std::uint64_t nearest = std::numeric_limits<std::uint64_t>::max();
        for (const std::uint8_t other : to) nearest = std::min(nearest, key_distance(key, other));
        sum += nearest;
    }
    return sum;
}

}  // namespace

std::uint64_t sequence_change_cost(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) {
    if (a.empty() || b.empty()) return 0;
    const std::uint64_t d = key_distance(a.back(), b.back());
    const std::uint64_t leap = d > 4 ? d - 4 : 0;
    return 3 * d + nearest_distance_sum(a, b) + nearest_distance_sum(b, a) + 5 * leap;
}

}  // namespace tarvel::arranger
