#pragma once
// The physical facts of moving from one voicing to the next (bass, top and hand position motion,
// finger travel and changes, changed strings) and the eight weighted terms of the move's cost.

#include <array>
#include <cstdint>
#include <functional>

#include "fret-core/phrase/alignment/voice_alignment.hpp"
#include "fret-core/phrase/tables/candidate_tables.hpp"

namespace tarvel::fret {

// What changes between voicing A and voicing B. A motion is B minus A, read only when known.
struct TransitionFacts {
    bool bass_known = false;
    std::int16_t bass_motion = 0;
    bool top_known = false;
    std::int16_t top_motion = 0;
    bool position_known = false;
    std::int16_t position_shift = 0;
    std::uint16_t finger_travel = 0;
    std::uint8_t held_fingers = 0;
    std::uint8_t fingers_lifted = 0;
    std::uint8_t fingers_placed = 0;
    std::uint8_t changed_strings = 0;

    bool operator==(const TransitionFacts&) const = default;
};

// The eight terms in the weight order of `TransitionWeights`.
using TransitionTerms = std::array<std::uint64_t, 8>;

// Whether a player can leave the first voicing at its step and be ready for the second at its
// step. The caller supplies it (the strum planner's hand timing); arguments are from step, to step,
// from voicing, to voicing.
using TransitionCheck = std::function<bool(std::uint64_t, std::uint64_t, const SoundedVoicing&, const SoundedVoicing&)>;

[[nodiscard]] TransitionFacts transition_facts(const CandidateEntry& a, const CandidateEntry& b);

[[nodiscard]] TransitionTerms transition_cost_terms(const AlignmentCell& final_cell, const TransitionFacts& facts,
                                                    const TransitionWeights& weights);

// The saturating sum of the terms.
[[nodiscard]] std::uint64_t transition_cost(const TransitionTerms& terms);

}  // namespace tarvel::fret
