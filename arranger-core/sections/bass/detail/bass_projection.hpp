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
#include "sequencer-core/model/song.hpp"
#include "sequencer-core/timing/clock.hpp"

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
[[nodiscard]] std::expected<SourceNoteSet, std::string> find_metrical_notes(
    const sequencer::Clock& clock, const std::vector<MappedBassNote>& mapped);

// Projects the proposals onto the table's candidates; true when a candidate changed and the
// written contour holds. Errors leave the table partly changed: the caller restores it.
[[nodiscard]] std::expected<bool, std::string> project_canonical_bass(
    const sequencer::Song& song, SourceBassTable& table, const std::vector<MappedBassNote>& mapped,
    const std::vector<TechniqueGroup>& groups, const ProjectedNoteMap& projected,
    const SourceNoteSet& omissions, std::uint64_t focus, bool max_clock_pass,
    const std::optional<ForcedShift>& forced);

}  // namespace tarvel::arranger
