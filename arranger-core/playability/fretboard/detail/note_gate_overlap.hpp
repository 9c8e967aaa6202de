#pragma once
// Whether a guitar note still sounds inside a span: the strum planner refuses a performance whose
// sounding gates cross an explicit silence. The gates are the planner's; the lists are borrowed.

#include <array>
#include <cstdint>
#include <span>

namespace tarvel::arranger {

// The sounding gate of one guitar note, half-open: start before end.
struct NoteGate {
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;

    bool operator==(const NoteGate&) const = default;
};

// A half-open tick span asked about.
struct GateSpan {
    std::uint64_t start_tick = 0;
    std::uint64_t end_tick = 0;

    bool operator==(const GateSpan&) const = default;
};

// One list per string, each in gate-start order with no two gates overlapping.
using StringGateLists = std::array<std::span<const NoteGate>, 6>;

// True when some gate [s, e) has s < span end and e > span start; one binary search per string.
[[nodiscard]] bool any_note_gate_overlaps(const StringGateLists& strings, const GateSpan& span);

}  // namespace tarvel::arranger
