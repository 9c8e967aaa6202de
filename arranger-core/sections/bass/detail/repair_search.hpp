#pragma once
// The source bass repair search: a bounded best-first search over assignments of the candidate
// notes (pitch, duration, kept or omitted) until every admission group of the performed bass passes
// the oracle's strict check and keeps the written contour. Successors come from the canonical
// projection; at most 128 expansions with a frontier of 32.

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "arranger-core/records/section_occurrence.hpp"
#include "arranger-core/sections/bass/detail/admission_model.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

inline constexpr std::uint64_t max_repair_expansions = 128;
inline constexpr std::size_t repair_frontier_capacity = 32;

// One candidate as the search sees it.
struct RepairItem {
    std::uint8_t tag = 0;  // 0 unpitched, 1 pitched, 2 omitted
    std::uint8_t pitch = 0;
    std::uint64_t duration = 0;

    auto operator<=>(const RepairItem&) const = default;
};

// Every candidate of the table, in key order and note order; kept canonical (an omitted item
// carries no pitch or duration, an unpitched one no pitch) so that equality is plain equality.
using RepairState = std::vector<RepairItem>;

// A state waiting to be expanded.
struct FrontierEntry {
    RepairState state;
    std::uint64_t omissions = 0;
    std::uint64_t focus = 0;
    std::uint64_t cost = 0;
};

// The accepted repair: its explanation lines and the fingering its witnesses chose.
struct RepairOutcome {
    std::vector<std::string> lines;
    MappedFingerings fingerings;
};

[[nodiscard]] RepairState snapshot_repair_state(const SourceBassTable& table);
// Rebuilds every candidate from its reference note and the state's item.
void apply_repair_state(SourceBassTable& table, const RepairState& state);
// Distance of a state from the written notes: omissions weigh most, then pitch, then shortening.
[[nodiscard]] std::uint64_t repair_state_cost(const SourceBassTable& table);

// Searches a common witness; on success the table holds the accepted state.
[[nodiscard]] std::expected<RepairOutcome, GenerationError> repair_source_bass(
    const sequencer::Song& song, const std::vector<SectionOccurrence>& occurrences, bool identity,
    SourceBassTable& table, bool max_clock_pass);

}  // namespace tarvel::arranger
