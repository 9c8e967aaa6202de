#pragma once
// The canonical bass projection: what the group witnesses proposed for single occurrences
// (pitches, shorter durations, dropped ornaments) is projected back onto the source notes, so that
// every occurrence of a source note plays the same pitch and duration: one register shift per
// class of linked notes, one duration per note, and only weak, non-metrical ornaments omitted.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "arranger-core/sections/bass/detail/admission_model.hpp"
#include "arranger-core/sections/bass/detail/register_graph.hpp"
#include "sequencer-core/model/clock.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// One occurrence's projection of a source note.
struct ProjectedOccurrence {
    std::uint64_t mapped_index = 0;
    std::uint64_t duration = 0;
    std::uint8_t pitch = 0;

    bool operator==(const ProjectedOccurrence&) const = default;
};

using ProjectedNoteMap = std::map<SourceNote, std::vector<ProjectedOccurrence>>;

// A shift forced on the class of one mapped note.
struct ForcedShift {
    std::uint64_t mapped_index = 0;
    std::int16_t shift = 0;
};

// The source notes with an occurrence on a multiple of the meter's unit within its bar.
[[nodiscard]] std::expected<SourceNoteSet, std::string> find_metrical_notes(const sequencer::Clock& clock,
                                                                            const std::vector<MappedBassNote>& mapped);

// What a projection needs that a forced shift does not change: the projectable source notes and
// their numbers, the register classes with each class's fitting shifts in candidate order, the
// order classes commit in and the interval edges. A repair tries many forced shifts from one
// table, so it builds this once.
struct CanonicalProjection {
    std::vector<SourceNote> notes;
    SourceNoteNumbers numbers;
    RegisterClasses classes;
    RegisterDomains domains;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> order;
    std::vector<RegisterEdge> edges;
    bool max_clock_pass = false;
};

// The projection's fixed part for the table as it stands; an omission that is not a weak
// ornament is refused.
[[nodiscard]] std::expected<CanonicalProjection, std::string> prepare_canonical_projection(
    const sequencer::Song& song, const SourceBassTable& table, const std::vector<MappedBassNote>& mapped,
    const std::vector<TechniqueGroup>& groups, const ProjectedNoteMap& projected, const SourceNoteSet& omissions,
    std::uint64_t focus, bool max_clock_pass);

// Projects the proposals onto the table's candidates, the table being the one `projection` was
// prepared from with the same omissions; true when a candidate changed and the written contour
// holds. Errors leave the table partly changed: the caller restores it.
[[nodiscard]] std::expected<bool, std::string> project_canonical_bass(
    const CanonicalProjection& projection, const sequencer::Song& song, SourceBassTable& table,
    const std::vector<MappedBassNote>& mapped, const std::vector<TechniqueGroup>& groups,
    const ProjectedNoteMap& projected, const SourceNoteSet& omissions, const std::optional<ForcedShift>& forced);

// Both in one: prepares and projects.
[[nodiscard]] std::expected<bool, std::string> project_canonical_bass(
    const sequencer::Song& song, SourceBassTable& table, const std::vector<MappedBassNote>& mapped,
    const std::vector<TechniqueGroup>& groups, const ProjectedNoteMap& projected, const SourceNoteSet& omissions,
    std::uint64_t focus, bool max_clock_pass, const std::optional<ForcedShift>& forced);

}  // namespace tarvel::arranger
