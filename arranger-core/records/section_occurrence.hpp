#pragma once
// One played occurrence of a source section: which section it plays, from where in the written
// song, and where it lands on the performance timeline. The plan, its keyboard part and its captured
// guitar source each keep a copy of the performed song's list.

#include <cstdint>
#include <string>

namespace tarvel::arranger {

// Source span and performance span have the same length; the ordinal counts repeats from 0.
struct SectionOccurrence {
    std::string occurrence_id;
    std::string source_key;
    std::uint64_t source_start = 0;
    std::uint64_t source_end = 0;  // exclusive
    std::uint64_t performance_start = 0;
    std::uint64_t performance_end = 0;  // exclusive
    std::uint16_t repeat_ordinal = 0;   // 0..=31; labels show it plus one

    bool operator==(const SectionOccurrence&) const = default;
};

inline constexpr std::size_t max_section_occurrences = 512;
inline constexpr std::size_t max_occurrence_text_chars = 256;
inline constexpr std::uint16_t max_repeat_ordinal = 31;

}  // namespace tarvel::arranger
