#pragma once
// How far a hand moves between two short sequences of keys: the keyboard comping compares
// successive voicings with it and prefers the one that moves least.

#include <cstdint>
#include <span>

namespace tarvel::arranger {

// 0 when either list is empty; else, with d the distance of the last keys,
// 3d + S(a, b) + S(b, a) + 5 max(d - 4, 0), where S(x, y) sums the distance of each key of x to
// the nearest key of y.
[[nodiscard]] std::uint64_t sequence_change_cost(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b);

}  // namespace tarvel::arranger
