#pragma once
// The admission model of the section bass proof. One source section's bass is written once but
// played at every occurrence; the proof decides which notes are played together under which
// technique, which intervals a repaired line must keep, and explains technique changes.

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "arranger-core/playability/fretboard/bass_event.hpp"
#include "arranger-core/playability/fretboard/bass_fretboard_solver.hpp"
#include "arranger-core/style/assembly/style_manifest.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The bass of one source section under repair: the written notes and one candidate per note (an
// absent candidate is an omitted note).
struct SourceBassEntry {
    std::vector<BassEvent> reference;
    std::vector<std::optional<BassEvent>> candidates;
    std::uint8_t eligible = 0;  // 1: new work that may be repaired; 0: fixed seams
    std::uint8_t sampled = 0;   // 1: each note's own attack decides a finger section's technique
    BassTechnique technique = BassTechnique::Finger;

    bool operator==(const SourceBassEntry&) const = default;
};

// Source section key → its bass, iterated in key order.
using SourceBassTable = std::map<std::string, SourceBassEntry>;

// (source section key, note index): one written note of one source section.
using SourceNote = std::pair<std::string, std::uint64_t>;
using SourceNoteSet = std::set<SourceNote>;

// One candidate placed on the performance timeline at one occurrence.
struct MappedBassNote {
    std::string source_key;
    std::uint64_t note_index = 0;
    BassEvent event;

    bool operator==(const MappedBassNote&) const = default;
};

// Mapped-note indices played under one technique, in timeline order.
struct TechniqueGroup {
    std::vector<std::uint64_t> notes;
    BassTechnique technique = BassTechnique::Finger;

    bool operator==(const TechniqueGroup&) const = default;
};

// The last note before a technique change and the first after it (mapped-note indices).
struct TechniqueSwitch {
    std::uint64_t before = 0;
    std::uint64_t after = 0;

    bool operator==(const TechniqueSwitch&) const = default;
};

// The groups in the order they were opened, and the changes between electric runs.
struct TechniqueGrouping {
    std::vector<TechniqueGroup> groups;
    std::vector<TechniqueSwitch> switches;
};

// Chosen fingering per mapped-note index.
using MappedFingerings = std::map<std::uint64_t, BassFingering>;

// The entry of `key`; a missing one is a broken invariant of the caller.
[[nodiscard]] const SourceBassEntry& source_bass_entry(const SourceBassTable& table, std::string_view key);

// "Root", "PassingTone", ...
[[nodiscard]] std::string_view bass_role_name(BassNoteRole role);

// Groups the sounding, pitched notes by technique: one shared acoustic group, electric runs split
// at every technique change (recorded as a switch). Synth notes have no fretboard and are left out.
[[nodiscard]] TechniqueGrouping group_bass_by_technique(const std::vector<MappedBassNote>& mapped,
                                                        const SourceBassTable& table);

// True when every group keeps its approaches, written octaves and bounded passing motion.
[[nodiscard]] bool check_contour_preserved(const SourceBassTable& table, const std::vector<MappedBassNote>& mapped,
                                           const std::vector<TechniqueGroup>& groups);

// One explanation line per switch, in switch order.
[[nodiscard]] std::vector<std::string> explain_technique_switches(const std::vector<TechniqueSwitch>& switches,
                                                                  const std::vector<MappedBassNote>& mapped,
                                                                  const MappedFingerings& fingerings,
                                                                  const sequencer::Song& song);

// True when a repair may drop the note: new work, not protected, and a weak ornament as written.
[[nodiscard]] bool is_weak_source_ornament(const SourceBassTable& table, const SourceNoteSet& protected_notes,
                                           const MappedBassNote& note);

}  // namespace tarvel::arranger
