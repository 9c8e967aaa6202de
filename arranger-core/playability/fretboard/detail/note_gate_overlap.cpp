#include "arranger-core/playability/fretboard/detail/note_gate_overlap.hpp"

#include <algorithm>

namespace tarvel::arranger {

bool any_note_gate_overlaps(const StringGateLists& strings, const GateSpan& span) {
    for (const std::span<const NoteGate> gates : strings) {
        // Gates of one string do not overlap, so only the last one starting before the span's end
        // can reach into it.
        const auto after =
            std::ranges::partition_point(gates, [&](const NoteGate& gate) { return gate.start_tick < span.end_tick; });
        if (after == gates.begin()) continue;
        if (std::prev(after)->end_tick > span.start_tick) return true;
    }
    return false;
}

}  // namespace tarvel::arranger
