#pragma once
// What the phrase optimiser is given (the steps of a progression with their candidate voicings, and
// the budgets and weights), its validation, and the per-step tables of candidates with their
// static hand-effort costs that every later stage reads.

#include <cstdint>
#include <expected>
#include <optional>
#include <utility>
#include <vector>

#include "fret-core/fretboard/phrase_arrangement_error.hpp"
#include "fret-core/fretboard/voicing.hpp"

namespace tarvel::fret {

// One step of a progression: its candidate voicings, and optionally the one it must use.
struct PhraseStep {
    bool locked = false;
    std::uint64_t locked_voicing_index = 0;  // read only when locked
    std::vector<SoundedVoicing> candidates;  // 1..=256

    bool operator==(const PhraseStep&) const = default;
};

// The eight transition weights, in the order the terms are reported.
struct TransitionWeights {
    std::uint16_t voice_motion = 0;     // per semitone of matched voices
    std::uint16_t unmatched_voice = 0;  // per voice added or dropped
    std::uint16_t bass_motion = 0;      // per semitone
    std::uint16_t top_motion = 0;       // per semitone
    std::uint16_t position_shift = 0;   // per fret
    std::uint16_t finger_travel = 0;    // per fret
    std::uint16_t finger_change = 0;    // per finger lifted or placed
    std::uint16_t changed_string = 0;   // per string

    bool operator==(const TransitionWeights&) const = default;
};

// The weights of a voicing's own cost.
struct StaticWeights {
    std::uint16_t span = 0;
    std::uint16_t fingers = 0;
    std::uint16_t barre = 0;

    bool operator==(const StaticWeights&) const = default;
};

inline constexpr std::uint64_t candidate_edges_budget_limit = 4'194'304;
inline constexpr std::uint64_t path_search_budget_limit = 64'000'000;

// The caller's limits and weights; only the two budgets are validated.
struct ArrangementBudgets {
    std::uint64_t candidate_edges = 0;  // candidate-pair evaluations allowed
    std::uint64_t path_search = 0;      // path relaxations allowed
    TransitionWeights transition;
    StaticWeights static_weights;
    bool loop = false;  // the last step also moves to the first

    bool operator==(const ArrangementBudgets&) const = default;
};

// A sounding string: its position (0 = string 6) and MIDI pitch.
struct SoundingNote {
    std::uint64_t position = 0;
    std::uint8_t pitch = 0;

    bool operator==(const SoundingNote&) const = default;
};

// A candidate with the facts every stage reads. The voicing is referenced, not copied: the tables
// live no longer than the steps they were built from.
struct CandidateEntry {
    std::vector<SoundingNote> sounding;  // by pitch, then position
    const SoundedVoicing* voicing = nullptr;
    std::uint64_t static_cost = 0;
    bool playable = false;  // a fingering with at most four fingers exists
    std::uint8_t fingers_used = 0;
    bool has_fretted = false;
    std::uint8_t lowest_fretted_fret = 0;
    std::uint8_t barre_code = 0;  // 0 no barre, 1 barre, 2 no fingering exists
    std::uint8_t fretted_strings = 0;
    std::uint8_t span = 0;
};

// One step's entries and the candidate indices the search may choose from.
struct StepTable {
    std::vector<CandidateEntry> entries;
    std::vector<std::uint64_t> eligible;
};

// Per step, in step order.
struct CandidateTables {
    std::vector<StepTable> steps;
};

// Nothing when the request can be arranged, else its first fault.
[[nodiscard]] std::optional<PhraseArrangementError> validate_phrase_request(const std::vector<PhraseStep>& steps,
                                                                            std::uint64_t step_limit,
                                                                            const ArrangementBudgets& budgets);

// The entries of every candidate, or the first candidate whose strings and pitches disagree.
[[nodiscard]] std::expected<CandidateTables, PhraseArrangementError> build_candidate_tables(
    const std::vector<PhraseStep>& steps, const ArrangementBudgets& budgets);

// One candidate's entry; an unplayable voicing is costed by its fretted strings, not dropped.
[[nodiscard]] CandidateEntry candidate_entry(const SoundedVoicing& voicing, const StaticWeights& weights);

}  // namespace tarvel::fret
