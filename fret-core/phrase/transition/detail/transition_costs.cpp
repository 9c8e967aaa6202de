/*
 * Prices the move from one voicing to another. transition_facts compares two candidate entries
 * string by string and at their lowest and highest notes. transition_cost_terms weights those
 * facts together with the voice counts of the final alignment cell, and transition_cost adds up
 * the terms. Products and sums saturate, so a huge cost cannot wrap round and look cheap.
 */
#include "fret-core/phrase/transition/transition_costs.hpp"

#include <cstdlib>

#include "base-core/checked_math.hpp"

namespace tarvel::fret {

namespace {

// Widens to int first, so even the lowest 16-bit value has a positive counterpart.
std::uint64_t magnitude(std::int16_t motion) { return static_cast<std::uint64_t>(std::abs(int{motion})); }

}  // namespace

TransitionFacts transition_facts(const CandidateEntry& a, const CandidateEntry& b) {
    TransitionFacts facts;
    // The notes are sorted by pitch, so front is the bass and back the top; a silent voicing has
    // neither.
    if (!a.sounding.empty() && !b.sounding.empty()) {
        facts.bass_known = true;
        facts.bass_motion = static_cast<std::int16_t>(int{b.sounding.front().pitch} - a.sounding.front().pitch);
        facts.top_known = true;
        facts.top_motion = static_cast<std::int16_t>(int{b.sounding.back().pitch} - a.sounding.back().pitch);
    }
    // An entry with nothing fretted stores 0 as its lowest fret, which must not be read as a hand
    // position.
    if (a.has_fretted && b.has_fretted) {
        facts.position_known = true;
        facts.position_shift = static_cast<std::int16_t>(int{b.lowest_fretted_fret} - a.lowest_fretted_fret);
    }
    for (std::size_t p = 0; p < six_strings; ++p) {
        const StringState& sa = a.voicing->voicing.strings[p];
        const StringState& sb = b.voicing->voicing.strings[p];
        const bool fretted_a = is_fretted(sa);
        const bool fretted_b = is_fretted(sb);
        // Open strings are not held here, as no finger is on them. A string fretted at two
        // different frets counts as one lift and one placement, and also adds the distance to the
        // travel.
        const bool held = fretted_a && fretted_b && sa.fret == sb.fret;
        if (held) ++facts.held_fingers;
        if (fretted_a && !held) ++facts.fingers_lifted;
        if (fretted_b && !held) ++facts.fingers_placed;
        if (fretted_a && fretted_b) {
            facts.finger_travel =
                static_cast<std::uint16_t>(facts.finger_travel + std::abs(int{sa.fret} - int{sb.fret}));
        }
        const bool changed =
            sa.kind != sb.kind || (fretted_a && sa.fret != sb.fret) || a.voicing->pitches[p] != b.voicing->pitches[p];
        if (changed) ++facts.changed_strings;
    }
    return facts;
}

TransitionTerms transition_cost_terms(const AlignmentCell& final_cell, const TransitionFacts& facts,
                                      const TransitionWeights& w) {
    auto term = [](std::uint16_t weight, std::uint64_t amount) {
        return base::saturating_mul(std::uint64_t{weight}, amount);
    };
    // Unknown motions add 0. From x32010 to x02210 one finger is lifted and one placed, so a
    // finger_change weight of 17 gives 34.
    return {
        term(w.voice_motion, final_cell.voice_semitones),
        term(w.unmatched_voice, std::uint64_t{final_cell.added_voices} + final_cell.dropped_voices),
        facts.bass_known ? term(w.bass_motion, magnitude(facts.bass_motion)) : 0,
        facts.top_known ? term(w.top_motion, magnitude(facts.top_motion)) : 0,
        facts.position_known ? term(w.position_shift, magnitude(facts.position_shift)) : 0,
        term(w.finger_travel, facts.finger_travel),
        term(w.finger_change, std::uint64_t{facts.fingers_lifted} + facts.fingers_placed),
        term(w.changed_string, facts.changed_strings),
    };
}

std::uint64_t transition_cost(const TransitionTerms& terms) {
    std::uint64_t sum = 0;
    for (const std::uint64_t term : terms) sum = base::saturating_add(sum, term);
    return sum;
}

}  // namespace tarvel::fret
