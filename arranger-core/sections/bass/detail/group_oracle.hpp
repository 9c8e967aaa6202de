#pragma once
// The group oracle of the section bass proof: every source section's candidates are placed on the
// performance timeline once per occurrence, and the physical bass admission is asked whether one
// technique group can be played, first strictly, then with the relaxations a repair may use. The
// oracle never changes the candidates; it reports where a check failed and what a witness proposes.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "arranger-core/records/section_occurrence.hpp"
#include "arranger-core/sections/bass/detail/admission_model.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// A physical solution of one group: per kept event its fingering (event index into the tested
// group, onset tick), and the group event indices the admission dropped.
struct GroupWitness {
    std::vector<BassFingering> positions;
    std::vector<std::uint64_t> dropped;

    bool operator==(const GroupWitness&) const = default;
};

// What the oracle found for one group.
struct GroupOracleVerdict {
    std::optional<std::uint64_t> strict_failure;   // mapped-note index
    std::optional<std::uint64_t> relaxed_failure;  // mapped-note index
    std::vector<BassEvent> tested;                 // the witness's events, aligned with its positions
    std::optional<GroupWitness> witness;
    std::optional<std::string> reason;
    bool strict = false;
};

// One kept event of a witness, projected back onto its source note.
struct ProjectedBassNote {
    std::string source_key;
    std::uint64_t note_index = 0;
    std::uint64_t mapped_index = 0;
    std::uint64_t duration = 0;
    std::uint8_t pitch = 0;

    bool operator==(const ProjectedBassNote&) const = default;
};

// What a witness proposes: projected notes, omissions of new notes, the locked sources it would
// change, and the fingering of every kept event.
struct GroupWitnessProjection {
    std::vector<ProjectedBassNote> notes;
    std::vector<SourceNote> omissions;
    std::vector<std::string> locked_changes;
    std::vector<std::pair<std::uint64_t, BassFingering>> fingerings;
};

// A physical admission of a group's events: the witness and the events as realized (kept order).
struct GroupAdmission {
    GroupWitness witness;
    std::vector<BassEvent> realized;
};

// Every present candidate of every occurrence on the performance timeline, sorted by start
// (stable); relabelled for the performance unless the sequence is the identity.
[[nodiscard]] std::expected<std::vector<MappedBassNote>, std::string> map_occurrence_source_bass(
    const SourceBassTable& table, const std::vector<SectionOccurrence>& occurrences, bool identity);

// The group's events as the oracle tests them, articulations set by the group's technique.
[[nodiscard]] std::vector<BassEvent> group_oracle_events(const TechniqueGroup& group,
                                                         const std::vector<MappedBassNote>& mapped,
                                                         const SourceBassTable& table);

// The catalogue admission of `events` at the song's tempo under the proof's fixed hands; the error
// side is the failing group event index and the admission's text.
[[nodiscard]] std::expected<GroupAdmission, std::pair<std::uint64_t, std::string>> check_group_reachability(
    const sequencer::Song& song, BassTechnique technique, std::vector<BassEvent> events, std::uint8_t attempt);

// The verdict for one group; `max_clock_pass` selects the maximum-clock relaxations.
[[nodiscard]] GroupOracleVerdict run_group_oracle(const sequencer::Song& song, const TechniqueGroup& group,
                                                  const std::vector<MappedBassNote>& mapped,
                                                  const SourceBassTable& table, const SourceNoteSet& metrical,
                                                  bool max_clock_pass);

// What the verdict's witness proposes for the source notes.
[[nodiscard]] GroupWitnessProjection project_group_witness(const sequencer::Song& song, const TechniqueGroup& group,
                                                           const std::vector<BassEvent>& tested,
                                                           const GroupWitness& witness,
                                                           const std::vector<MappedBassNote>& mapped,
                                                           const SourceBassTable& table, bool strict);

// Eleven mapped notes around `focus` (marked "*"), for failure reasons.
[[nodiscard]] std::string describe_mapped_window(const std::vector<MappedBassNote>& mapped,
                                                 const SourceBassTable& table, std::uint64_t focus);

// "Some(40)" or "None".
[[nodiscard]] std::string describe_pitch(const BassEvent& event);

}  // namespace tarvel::arranger
