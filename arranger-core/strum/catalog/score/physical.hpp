#pragma once
// The physical layout of a catalogue guitar part: which planned strokes a real guitarist can play.
// Each stroke becomes a set of strings on its span's voicing and is admitted only when the picking
// hand has recovered, every string keeps its minimum gate before the span's release, no string is
// re-plucked too soon and the fretting hand can prepare the next chord; the rest are omitted.

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "arranger-core/strum/catalog/roles/authored/role_items.hpp"
#include "arranger-core/strum/catalog/score/strokes.hpp"
#include "arranger-core/strum/performance/guitar_performance.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"

namespace tarvel::arranger {

// The most notes a guitar part may hold.
inline constexpr std::uint64_t max_guitar_notes = 65536;

// Whether a string still rings from its last admitted note, and that note's onset.
struct StringState {
    std::uint8_t ringing = 0;
    std::uint64_t onset = 0;

    bool operator==(const StringState&) const = default;
};
using StringStates = std::array<StringState, 6>;

// One admitted pick.
struct PhysicalStroke {
    StringStates before{};            // the strings before this pick, to undo it
    std::vector<StringFret> strings;  // in sweep order
    std::uint64_t onset = 0;
    std::uint8_t role = 0;
    std::uint8_t role_arg = 0;
    std::uint8_t upstroke = 0;
    std::uint8_t accent = 0;
    std::uint8_t anchor = 0;
    std::uint8_t closing = 0;
    std::uint64_t span = 0;
    std::uint64_t limit = 0;  // the latest tick its notes may sound to

    bool operator==(const PhysicalStroke&) const = default;
};

// The hand bounds of the layout in ticks.
struct StrokeBounds {
    std::uint64_t sweep = 0;                // S, per string crossed
    std::uint64_t gate = 0;                 // G
    std::uint64_t gap = 0;                  // T10, between a string's release and its re-pluck
    std::uint64_t recovery = 0;             // R
    std::uint64_t recovery_per_string = 0;  // Rs
};

// The admitted picks and the omissions of the optional ones.
struct PhysicalLayout {
    std::vector<PhysicalStroke> strokes;
    std::vector<OmissionRecord> omissions;
};

// Whether `candidate` can follow `previous` with the strings in `states`: the previous sweep, the
// recovery and the travel to the new first string, then each string's gate and re-pluck distance.
[[nodiscard]] bool stroke_fits(const PhysicalStroke* previous, const StringStates& states,
                               const PhysicalStroke& candidate, const StrokeBounds& bounds);

// Lays out the stroke lists on the record's spans, rests and instructions. The record must carry
// its one source; a record without one is a broken invariant.
[[nodiscard]] std::expected<PhysicalLayout, GuitarError> layout_physical_strokes(const GuitarPerformance& performance,
                                                                                 const StrokeLists& stroke_lists);

}  // namespace tarvel::arranger
