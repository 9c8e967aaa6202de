/*
 * Turns a finished selection into the plan handed to the caller, with costs and explanations
 * worked out afresh from the candidate tables. For each move it aligns the voices of the two
 * entries, walks the alignment back into pairs and derives the cost terms; score_phrase_plan then
 * adds these to the static costs. It makes no choices, so the total matches the search only while
 * both price a move in the same way.
 */
#include "fret-core/phrase/plan/phrase_plan.hpp"

#include <algorithm>

#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "fret-core/phrase/alignment/voice_alignment.hpp"

namespace tarvel::fret {

namespace {

// Follows the predecessors from the final cell back to the origin. Both note lists must be the
// ones the table was built from, because its cell indices address them directly.
std::vector<VoicePair> voice_pairs(const VoiceAlignment& table, const std::vector<SoundingNote>& a,
                                   const std::vector<SoundingNote>& b) {
    std::vector<VoicePair> pairs;
    std::size_t i = table.rows;
    std::size_t j = table.columns;
    while (i > 0 || j > 0) {
        switch (table.cells[i][j].predecessor) {
            case AlignmentStep::Match:
                // Cell (i, j) covers the first i and j notes, so the notes it pairs are at i - 1
                // and j - 1. The motion is signed: 48 to 45 gives -3.
                pairs.push_back({a[i - 1], b[j - 1], static_cast<std::int16_t>(int{b[j - 1].pitch} - a[i - 1].pitch)});
                --i;
                --j;
                break;
            case AlignmentStep::Dropped:
                pairs.push_back({a[i - 1], std::nullopt, std::nullopt});
                --i;
                break;
            case AlignmentStep::Added:
                pairs.push_back({std::nullopt, b[j - 1], std::nullopt});
                --j;
                break;
            // Only the origin may lack a predecessor, and the loop stops there. Anywhere else
            // neither index would move and the loop would not end.
            case AlignmentStep::None:
                base::invariant_failure(
                    "internal error: entered unreachable code: alignment boundary has a predecessor");
        }
    }
    // The walk started at the last notes, so the pairs are turned round to begin with the first.
    std::ranges::reverse(pairs);
    return pairs;
}

std::vector<std::uint8_t> common_pitches(const std::vector<SoundingNote>& a, const std::vector<SoundingNote>& b) {
    std::vector<std::uint8_t> common;
    for (const SoundingNote& note : a) {
        const bool shared =
            std::ranges::any_of(b, [&](const SoundingNote& other) { return other.pitch == note.pitch; });
        // Only the last pitch kept is compared, so a repeat is dropped unless another shared pitch
        // lies between.
        if (shared && (common.empty() || common.back() != note.pitch)) common.push_back(note.pitch);
    }
    return common;
}

// The two optional fields stay empty when the entry has no fingering or no fretted string, so a
// missing value can't be read as a number.
StepSummary summary_of(const CandidateEntry& entry) {
    StepSummary summary;
    if (entry.playable) summary.fingers_used = entry.fingers_used;
    if (entry.has_fretted) summary.lowest_fretted_fret = entry.lowest_fretted_fret;
    summary.barre_code = entry.barre_code;
    summary.fretted_strings = entry.fretted_strings;
    summary.span = entry.span;
    return summary;
}

}  // namespace

// Takes the same steps as pair_cost in the search; a change to one must be made in the other, or
// plan totals drift from route costs.
TransitionExplanation explain_transition(const CandidateEntry& a, const CandidateEntry& b,
                                         const TransitionWeights& weights) {
    const HeldStrings held = held_strings(*a.voicing, *b.voicing);
    const VoiceAlignment table = align_voices(a.sounding, b.sounding, held, weights);
    TransitionExplanation explanation;
    explanation.voice_pairs = voice_pairs(table, a.sounding, b.sounding);
    for (std::uint64_t p = 0; p < six_strings; ++p) {
        if (held[p]) explanation.held_strings.push_back(p);
    }
    explanation.common_pitches = common_pitches(a.sounding, b.sounding);
    explanation.facts = transition_facts(a, b);
    const AlignmentCell& last = table.final_cell();
    explanation.voice_semitones = last.voice_semitones;
    explanation.added_voices = last.added_voices;
    explanation.dropped_voices = last.dropped_voices;
    explanation.terms = transition_cost_terms(last, explanation.facts, weights);
    return explanation;
}

// The selection holds entry indices, not positions in the eligible lists, one for each step; they
// are used without a range check.
PhrasePlan score_phrase_plan(const CandidateTables& tables, const std::vector<std::uint64_t>& selection,
                             const ArrangementBudgets& budgets, std::uint64_t candidate_edges_evaluations,
                             std::uint64_t path_search_evaluations) {
    PhrasePlan plan;
    plan.selection = selection;
    plan.loop = budgets.loop;
    plan.candidate_edges_evaluations = candidate_edges_evaluations;
    plan.path_search_evaluations = path_search_evaluations;
    const std::uint64_t n = selection.size();
    auto entry_at = [&](std::uint64_t step) -> const CandidateEntry& {
        return tables.steps[step].entries[selection[step]];
    };
    for (std::uint64_t s = 0; s < n; ++s) {
        const CandidateEntry& entry = entry_at(s);
        plan.step_summaries.push_back(summary_of(entry));
        plan.static_costs.push_back(entry.static_cost);
        plan.total_cost = base::saturating_add(plan.total_cost, entry.static_cost);
    }
    // The test for zero keeps the unsigned n - 1 from wrapping. Three steps give moves 0-1 and
    // 1-2, and with loop also 2-0.
    const std::uint64_t transitions = budgets.loop ? n : (n == 0 ? 0 : n - 1);
    for (std::uint64_t i = 0; i < transitions; ++i) {
        const std::uint64_t to = (i + 1) % n;
        TransitionExplanation explanation = explain_transition(entry_at(i), entry_at(to), budgets.transition);
        explanation.from_step = i;
        explanation.to_step = to;
        plan.total_cost = base::saturating_add(plan.total_cost, transition_cost(explanation.terms));
        plan.transitions.push_back(std::move(explanation));
    }
    return plan;
}

}  // namespace tarvel::fret
