#pragma once
// A performance sequence says in which order a song's sections are played and how often each is
// repeated (intro, verse twice, chorus, ...). An empty step list stands for the default sequence:
// every section once, in time order, which leaves the song unchanged.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sequencer-core/model/song.hpp"

namespace tarvel::sequencer {

// The limits of a sequence: its schema, its steps, the parts it expands to, one step's repeats and
// the characters of an identifier (Unicode scalar values).
inline constexpr std::uint32_t supported_sequence_schema = 1;
inline constexpr std::size_t max_sequence_steps = 128;
inline constexpr std::uint64_t max_performed_parts = 512;
inline constexpr std::uint16_t max_repeat_count = 32;
inline constexpr std::size_t max_sequence_identifier_chars = 256;

// What an invalid identifier was, as its message names it.
inline constexpr std::string_view sequence_step_what = "sequence step";
inline constexpr std::string_view section_reference_what = "section reference";

// One entry of the playing order: the section `section_reference`, `repeat_count` times in a row.
struct PerformanceStep {
    std::string id;
    std::string section_reference;
    std::uint16_t repeat_count = 1;  // 1..=32

    bool operator==(const PerformanceStep&) const = default;
};

// The playing order of a song's sections; at most 128 steps, empty = the default order.
struct PerformanceSequence {
    std::vector<PerformanceStep> steps;
    std::uint32_t schema = supported_sequence_schema;

    bool operator==(const PerformanceSequence&) const = default;
};

// Why a sequence cannot be played, or why its compiled performance is invalid. The variants from
// UnknownStepId on carry the texts of step-by-step sequence editing, which nothing here does.
struct SequenceError {
    enum class Kind : std::uint8_t {
        SongInvalid,
        UnsupportedSchema,
        TooManySteps,
        TooManyParts,
        InvalidIdentifier,
        DuplicateStepId,
        UnknownSection,
        InvalidRepeatCount,
        EmptyPerformance,
        TimelineOverflow,
        PerformanceTooLong,
        InvalidPerformance,
        UnknownStepId,
        StepIdExists,
        NoPerformedParts,
        DestinationOutOfRange,
        InverseMismatch,
    };
    Kind kind;
    // SongInvalid, InvalidPerformance: the inner error's text; InvalidIdentifier: the value;
    // DuplicateStepId, UnknownStepId, StepIdExists, InvalidRepeatCount: the step id;
    // UnknownSection: the section reference.
    std::string text{};
    std::string what{};       // InvalidIdentifier: "sequence step" or "section reference"
    std::uint64_t value = 0;  // schema, step or part count, repeat count, length, index
    std::uint64_t limit = 0;  // supported schema, maximum, or the length of DestinationOutOfRange

    bool operator==(const SequenceError&) const = default;
};

// The fixed English text with the values filled in, e.g. "duplicate sequence step id `v1`".
[[nodiscard]] std::string to_string(const SequenceError& error);

// Checks a sequence against a song (the song itself first); an empty sequence passes.
[[nodiscard]] std::expected<void, SequenceError> validate_performance_sequence(const Song& song,
                                                                               const PerformanceSequence& sequence);
// Every section once, in time order, each step named "linear:" and the section id.
[[nodiscard]] PerformanceSequence default_performance_sequence(const Song& song);
// The sequence itself when it has steps, else the song's default sequence.
[[nodiscard]] PerformanceSequence resolve_performance_sequence(const PerformanceSequence& sequence, const Song& song);
// True when playing the song through the sequence leaves its timeline unchanged.
[[nodiscard]] bool is_identity_sequence(const PerformanceSequence& sequence, const Song& song);
// A step id or section reference must be trimmed, non-empty and at most 256 characters.
[[nodiscard]] std::expected<void, SequenceError> check_sequence_identifier(std::string_view what,
                                                                           std::string_view value);

namespace detail {
// The song's sections by id, built once per call by sequence validation and compilation.
using SectionIndex = std::unordered_map<std::string_view, const Section*>;
[[nodiscard]] SectionIndex index_sections(const Song& song);
}  // namespace detail

}  // namespace tarvel::sequencer
