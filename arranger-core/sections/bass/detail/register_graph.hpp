#pragma once
// The register graph of the section bass proof: when source notes move by octaves to reach a common
// fingering, notes that must move together share one class, consecutive notes of an admission group
// keep their written interval within bounds, and one shift per class is committed under a fixed
// revision budget.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "arranger-core/sections/bass/detail/admission_model.hpp"

namespace tarvel::arranger {

inline constexpr std::uint64_t max_register_revisions = 65536;

// Classes of linked source notes (members ascending) and each source note's class.
struct RegisterClasses {
    std::vector<std::vector<std::uint64_t>> classes;
    std::vector<std::uint64_t> class_of;

    bool operator==(const RegisterClasses&) const = default;
};

// min ≤ interval + shift(to) − shift(from) ≤ max.
struct RegisterEdge {
    std::uint64_t from = 0;
    std::uint64_t to = 0;
    std::int16_t interval = 0;
    std::int16_t minimum = 0;
    std::int16_t maximum = 0;

    bool operator==(const RegisterEdge&) const = default;
};

// Per class its candidate shifts in semitones, the preferred first.
using RegisterDomains = std::vector<std::vector<std::int16_t>>;
// The projected source notes, numbered from 0 in ascending (key, index) order.
using SourceNoteNumbers = std::map<SourceNote, std::uint64_t>;

// Links octave and approach neighbours of every group into classes (union-find).
[[nodiscard]] RegisterClasses link_register_classes(std::uint64_t source_note_count,
                                                    const std::vector<TechniqueGroup>& groups,
                                                    const std::vector<MappedBassNote>& mapped,
                                                    const SourceBassTable& table, const SourceNoteNumbers& numbers,
                                                    const SourceNoteSet& omitted);

// One interval constraint per consecutive pair of numbered group notes.
[[nodiscard]] std::vector<RegisterEdge> build_register_edges(const std::vector<TechniqueGroup>& groups,
                                                             const std::vector<MappedBassNote>& mapped,
                                                             const SourceBassTable& table,
                                                             const SourceNoteNumbers& numbers,
                                                             const std::vector<std::uint64_t>& class_of);

// Commits one shift per class in `order` ((priority, class), ascending); true when every class
// holds exactly one shift afterwards. The revision budget running out is an error.
[[nodiscard]] std::expected<bool, std::string> build_register_graph(
    RegisterDomains& domains, const std::vector<RegisterEdge>& edges,
    const std::vector<std::pair<std::uint64_t, std::uint64_t>>& order);

}  // namespace tarvel::arranger
