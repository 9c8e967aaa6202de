#pragma once
// The arranged phrase as the player sees it: the chosen voicing of every step with its hand facts
// and cost, and for every move the voices paired up, the strings held and the eight cost terms.

#include <cstdint>
#include <optional>
#include <vector>

#include "fret-core/phrase/tables/candidate_tables.hpp"
#include "fret-core/phrase/transition/transition_costs.hpp"

namespace tarvel::fret {

// A matched voice (both notes and the motion), a dropped one (source only) or an added one.
struct VoicePair {
    std::optional<SoundingNote> source;
    std::optional<SoundingNote> target;
    std::optional<std::int16_t> motion;  // target pitch - source pitch, for a matched pair

    bool operator==(const VoicePair&) const = default;
};

// Why a move costs what it costs.
struct TransitionExplanation {
    std::vector<VoicePair> voice_pairs;  // ascending from the lowest voices
    std::vector<std::uint64_t> held_strings;
    std::vector<std::uint8_t> common_pitches;
    TransitionFacts facts;
    std::uint16_t voice_semitones = 0;
    std::uint8_t added_voices = 0;
    std::uint8_t dropped_voices = 0;
    TransitionTerms terms{};
    std::uint64_t from_step = 0;
    std::uint64_t to_step = 0;

    bool operator==(const TransitionExplanation&) const = default;
};

// The chosen candidate's hand facts at one step.
struct StepSummary {
    std::optional<std::uint8_t> fingers_used;         // present when a fingering exists
    std::optional<std::uint8_t> lowest_fretted_fret;  // present when a string is fretted
    std::uint8_t barre_code = 0;
    std::uint8_t fretted_strings = 0;
    std::uint8_t span = 0;

    bool operator==(const StepSummary&) const = default;
};

// The result of both arranging entries.
struct PhrasePlan {
    std::vector<std::uint64_t> selection;  // candidate index per step, in step order
    std::vector<StepSummary> step_summaries;
    std::vector<std::uint64_t> static_costs;
    std::vector<TransitionExplanation> transitions;  // N with loop, N - 1 without
    std::uint64_t total_cost = 0;
    std::uint64_t candidate_edges_evaluations = 0;
    std::uint64_t path_search_evaluations = 0;
    bool loop = false;

    bool operator==(const PhrasePlan&) const = default;
};

// The explanation of one move, without its step indices.
[[nodiscard]] TransitionExplanation explain_transition(const CandidateEntry& a, const CandidateEntry& b,
                                                       const TransitionWeights& weights);

[[nodiscard]] PhrasePlan score_phrase_plan(const CandidateTables& tables, const std::vector<std::uint64_t>& selection,
                                           const ArrangementBudgets& budgets, std::uint64_t candidate_edges_evaluations,
                                           std::uint64_t path_search_evaluations);

}  // namespace tarvel::fret
