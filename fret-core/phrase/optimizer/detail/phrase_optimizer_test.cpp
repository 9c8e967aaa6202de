/*
 * Checks the arranger against a brute-force oracle on random small phrases, then pins single cases
 * with known answers. The oracle prices every selection from the raw voicings and copies the
 * search's tie order, so the chosen candidates can be compared as well as the total. The remaining
 * tests cover the one-step shortcut, an estimate that goes over its limit before the check is
 * asked, and the voice pairs, held strings and summaries a plan reports.
 */
#include "fret-core/phrase/optimizer/phrase_optimizer.hpp"

#include <gtest/gtest.h>

#include <random>

#include "base-core/seeded_draw.hpp"
#include "fret-core/phrase/layout/step_ordering.hpp"
#include "test-support/fret/shapes.hpp"

namespace tarvel::fret {
namespace {

using test_support::sounded;

// Both evaluation budgets sit at their limits so that a test fails on budget only when it lowers
// one itself.
ArrangementBudgets budgets_with(bool loop) {
    ArrangementBudgets b;
    b.candidate_edges = candidate_edges_budget_limit;
    b.path_search = path_search_budget_limit;
    b.transition = {1, 2, 1, 1, 1, 1, 1, 1};
    b.static_weights = {1, 1, 1};
    b.loop = loop;
    return b;
}

const TransitionCheck always = [](std::uint64_t, std::uint64_t, const SoundedVoicing&, const SoundedVoicing&) {
    return true;
};

// A pure pseudo-random verdict on a move, about one in three refused.
bool hashed_verdict(std::uint64_t seed, std::uint64_t from, std::uint64_t to, const SoundedVoicing& a,
                    const SoundedVoicing& b) {
    std::uint64_t h = seed ^ (from * 0x100000001B3ull) ^ (to << 20);
    for (std::size_t p = 0; p < six_strings; ++p) {
        h = base::splitmix64_finalizer(h + a.pitches[p].value_or(200) * 7 + b.pitches[p].value_or(201) * 13);
    }
    return h % 3 != 0;
}

// The slow reference: every selection, its total, and the tie order of the layered search.
struct Oracle {
    const std::vector<PhraseStep>& steps;
    const ArrangementBudgets& budgets;
    // Null means that no move is refused.
    const TransitionCheck* check;

    // Rebuilds both entries from the voicings and takes the terms from explain_transition, not
    // from the edge tables, so a wrong table cost shows up as a different total.
    std::uint64_t move_cost(const SoundedVoicing& a, const SoundedVoicing& b) const {
        const CandidateEntry ea = candidate_entry(a, budgets.static_weights);
        const CandidateEntry eb = candidate_entry(b, budgets.static_weights);
        return transition_cost(explain_transition(ea, eb, budgets.transition).terms);
    }

    struct Best {
        std::uint64_t total;
        std::vector<std::uint64_t> selection;
        std::vector<std::uint64_t> tie_key;
    };

    // Walks the full product of the eligible lists and keeps the best selection by total, then by
    // tie key. The result is empty when the check refuses a move in every selection.
    std::optional<Best> run(const StepOrdering& ordering) const {
        const std::size_t n = steps.size();
        std::vector<std::vector<std::uint64_t>> eligible(n);
        for (std::size_t s = 0; s < n; ++s) {
            // A locked step has a single eligible entry: with locked_voicing_index 2 the list is
            // {2}, and position 0 stands for candidate 2.
            if (steps[s].locked) {
                eligible[s] = {steps[s].locked_voicing_index};
            } else {
                for (std::uint64_t c = 0; c < steps[s].candidates.size(); ++c) eligible[s].push_back(c);
            }
        }
        std::optional<Best> best;
        // These are positions in the eligible lists, not candidate indices; the search breaks its
        // ties on positions too.
        std::vector<std::uint64_t> position(n, 0);
        for (;;) {
            std::vector<std::uint64_t> selection(n);
            for (std::size_t s = 0; s < n; ++s) selection[s] = eligible[s][position[s]];
            // An empty total marks a selection with a refused move, and it also ends the move loop
            // below.
            std::optional<std::uint64_t> total = 0;
            for (std::size_t s = 0; s < n; ++s) {
                *total += candidate_entry(steps[s].candidates[selection[s]], budgets.static_weights).static_cost;
            }
            // With loop the last step also moves to the first. For a single looping step that is
            // one move from step 0 to itself; without loop it is none.
            const std::size_t moves = budgets.loop ? n : n - 1;
            for (std::size_t s = 0; s < moves && total; ++s) {
                const std::size_t t = (s + 1) % n;
                const SoundedVoicing& a = steps[s].candidates[selection[s]];
                const SoundedVoicing& b = steps[t].candidates[selection[t]];
                if (check && !(*check)(s, t, a, b)) {
                    total.reset();
                } else {
                    *total += move_cost(a, b);
                }
            }
            if (total) {
                // Earliest start first (loop), then the lowest positions from the last step back.
                std::vector<std::uint64_t> key;
                const auto& o = ordering.order;
                if (budgets.loop) key.push_back(position[o[0]]);
                // The search settles its last layer first and then follows predecessors back,
                // preferring the lowest position each time. For three looping steps the key is
                // therefore the positions at o[0], o[2], o[1]; without loop it is o[2], o[1],
                // o[0].
                for (std::size_t i = n; i-- > (budgets.loop ? 1 : 0);) key.push_back(position[o[i]]);
                if (!best || *total < best->total || (*total == best->total && key < best->tie_key)) {
                    best = Best{*total, selection, key};
                }
            }
            // Counts like an odometer with step 0 turning fastest. For list sizes 2 and 3 the
            // positions run (0,0), (1,0), (0,1), (1,1), (0,2), (1,2), and the next carry passes
            // the last step and ends the loop.
            std::size_t s = 0;
            while (s < n && ++position[s] == eligible[s].size()) position[s++] = 0;
            if (s == n) break;
        }
        return best;
    }
};

// Draws one to four steps with one to four candidates each, so the oracle has at most 4 * 4 * 4 *
// 4 = 256 selections to try. The same shape can be drawn twice for a step, which gives exact ties.
std::vector<PhraseStep> random_phrase(std::mt19937_64& rng) {
    const char* shapes[] = {"x32010", "x02210", "320003", "022000", "133211", "x35553", "577555",
                            "xx0232", "x0221x", "000000", "xx0x5x", "3x0003", "12345x", "xxxxxx"};
    std::uniform_int_distribution<std::size_t> pick(0, std::size(shapes) - 1);
    std::uniform_int_distribution<std::size_t> count(1, 4);
    std::vector<PhraseStep> steps(count(rng));
    for (PhraseStep& step : steps) {
        const std::size_t n = count(rng);
        for (std::size_t c = 0; c < n; ++c) step.candidates.push_back(sounded(shapes[pick(rng)]));
        if (rng() % 5 == 0) {
            step.locked = true;
            // The remainder by n keeps the locked index inside the candidate list.
            step.locked_voicing_index = rng() % n;
        }
    }
    return steps;
}

TEST(PhraseOptimizer, MatchesTheExhaustiveOracle) {
    std::mt19937_64 rng(20261219);
    for (int trial = 0; trial < 400; ++trial) {
        const std::vector<PhraseStep> steps = random_phrase(rng);
        // The two remainders cycle through all four combinations: trial 0 is constrained and open,
        // 1 constrained with loop, 2 shared and open, 3 shared with loop.
        const bool loop = trial % 2 == 1;
        const bool shared = trial % 4 >= 2;
        ArrangementBudgets budgets = budgets_with(loop);
        // Weights from 0 to 2 vary the trade-off between trials; a zero drops a term from the cost
        // and can leave more totals equal.
        budgets.transition.voice_motion = static_cast<std::uint16_t>(rng() % 3);
        budgets.transition.changed_string = static_cast<std::uint16_t>(rng() % 3);
        const std::uint64_t seed = rng();
        const TransitionCheck verdict = [seed](std::uint64_t from, std::uint64_t to, const SoundedVoicing& a,
                                               const SoundedVoicing& b) {
            return hashed_verdict(seed, from, to, a, b);
        };
        const auto plan = shared ? arrange_phrase_shared(steps, budgets, verdict, 4096)
                                 : arrange_constrained_phrase(steps, budgets, 64);
        // Built again here because the plan doesn't carry the step ordering, which the oracle
        // needs for its tie key and the estimates need below.
        const auto tables = build_candidate_tables(steps, budgets);
        ASSERT_TRUE(tables.has_value());
        const StepOrdering ordering = order_phrase_steps(steps.size(), *tables, loop);
        // A one-step phrase without loop never asks the check.
        const bool checked = shared && (loop || steps.size() > 1);
        const auto best = Oracle{steps, budgets, checked ? &verdict : nullptr}.run(ordering);
        SCOPED_TRACE(testing::Message() << "trial " << trial << " steps " << steps.size() << " loop " << loop
                                        << " shared " << shared);
        if (!best) {
            ASSERT_FALSE(plan.has_value());
            // The phrase itself is valid, so having no route is the one acceptable error.
            EXPECT_EQ(plan.error(), PhraseArrangementError{PhraseArrangementError::NoRoute{}});
            continue;
        }
        ASSERT_TRUE(plan.has_value()) << format_phrase_arrangement_error(plan.error());
        EXPECT_EQ(plan->total_cost, best->total);
        // Comparing the selection pins the tie-breaks, which an equal total would not show.
        EXPECT_EQ(plan->selection, best->selection);
        EXPECT_EQ(plan->transitions.size(), loop ? steps.size() : steps.size() - 1);
        if (steps.size() > 1) {
            const EvaluationEstimates estimates = estimate_evaluations(ordering, *tables);
            // Edge building prices each eligible pair once, refused or not, so its count meets the
            // estimate exactly. The search skips positions it can't reach and may spend less.
            EXPECT_EQ(plan->candidate_edges_evaluations, estimates.candidate_edges);
            EXPECT_LE(plan->path_search_evaluations, estimates.path_search);
        } else {
            EXPECT_EQ(plan->candidate_edges_evaluations, 0u);
            EXPECT_EQ(plan->path_search_evaluations, 0u);
        }
    }
}

// The expected choices imply static costs that fall from index 0 to 2: index 2 wins when allowed,
// and index 1 wins once 2 is refused.
TEST(PhraseOptimizer, OneStepPhrases) {
    const std::vector<PhraseStep> steps{{false, 0, {sounded("133211"), sounded("x32010"), sounded("022000")}}};
    struct Case {
        const char* name;
        bool loop;
        bool shared;
        TransitionCheck check;
        std::optional<std::uint64_t> choice;
    };
    // Refuses candidate 2 by its voicing. Looking at the source is enough, since a repetition has
    // the same voicing on both sides.
    const TransitionCheck not_e_minor = [](std::uint64_t, std::uint64_t, const SoundedVoicing& a,
                                           const SoundedVoicing&) { return a != sounded("022000"); };
    const TransitionCheck never = [](std::uint64_t, std::uint64_t, const SoundedVoicing&, const SoundedVoicing&) {
        return false;
    };
    // The check in the constrained rows is not passed on; it only fills the field.
    const Case cases[] = {
        {"constrained", false, false, always, 2},
        {"constrained loop", true, false, always, 2},
        {"shared, its own repetition refused", true, true, not_e_minor, 1},
        {"shared without loop asks nothing", false, true, never, 2},
        {"shared loop, nothing repeats", true, true, never, std::nullopt},
    };
    for (const Case& c : cases) {
        const ArrangementBudgets budgets = budgets_with(c.loop);
        const auto plan = c.shared ? arrange_phrase_shared(steps, budgets, c.check, 4096)
                                   : arrange_constrained_phrase(steps, budgets, 64);
        if (!c.choice) {
            ASSERT_FALSE(plan.has_value()) << c.name;
            EXPECT_EQ(format_phrase_arrangement_error(plan.error()),
                      "No route satisfies the supplied physical transition constraints");
            continue;
        }
        ASSERT_TRUE(plan.has_value()) << c.name;
        EXPECT_EQ(plan->selection, std::vector<std::uint64_t>{*c.choice}) << c.name;
        // Repeating a voicing costs nothing, so the total stays the static cost even with loop,
        // where one transition with all-zero terms is listed.
        EXPECT_EQ(plan->total_cost, plan->static_costs.front()) << c.name;
        EXPECT_EQ(plan->transitions.size(), c.loop ? 1u : 0u) << c.name;
        if (c.loop) {
            EXPECT_EQ(plan->transitions.front().terms, TransitionTerms{}) << c.name;
            EXPECT_EQ(plan->transitions.front().from_step, 0u);
            EXPECT_EQ(plan->transitions.front().to_step, 0u);
        }
        EXPECT_EQ(plan->candidate_edges_evaluations, 0u);
        EXPECT_EQ(plan->path_search_evaluations, 0u);
    }
}

// With loop, candidate counts 3, 1 and 2 give 3 * 1 + 1 * 2 + 2 * 3 = 11 pairs, one more than the
// budget of 10 set below.
TEST(PhraseOptimizer, EstimateOverrunIsReportedBeforeAnyWork) {
    std::vector<PhraseStep> steps(3);
    steps[0].candidates = {sounded("x32010"), sounded("x35553"), sounded("8aa988")};
    steps[1].candidates = {sounded("x02210")};
    steps[2].candidates = {sounded("320003"), sounded("355433")};
    ArrangementBudgets budgets = budgets_with(true);
    budgets.candidate_edges = 10;
    int asked = 0;
    const TransitionCheck counting = [&](std::uint64_t, std::uint64_t, const SoundedVoicing&, const SoundedVoicing&) {
        // Counts the call and accepts the move, so a nonzero count would show that edge building
        // had started.
        return ++asked > 0;
    };
    const auto plan = arrange_phrase_shared(steps, budgets, counting, 4096);
    ASSERT_FALSE(plan.has_value());
    EXPECT_EQ(
        plan.error(),
        (PhraseArrangementError{PhraseArrangementError::EvaluationsOverLimit{PhraseStage::CandidateEdges, 11, 10}}));
    EXPECT_EQ(asked, 0);
}

TEST(PhraseOptimizer, PlanExplainsEveryMove) {
    const std::vector<PhraseStep> steps{{true, 0, {sounded("x32010"), sounded("x35553")}},
                                        {false, 0, {sounded("x02210"), sounded("577555")}}};
    ArrangementBudgets budgets = budgets_with(false);
    // A high price on unmatched voices makes pairing all five voices the cheaper alignment.
    budgets.transition.unmatched_voice = 10;
    const auto plan = arrange_constrained_phrase(steps, budgets, 64);
    ASSERT_TRUE(plan.has_value());
    EXPECT_EQ(plan->selection, (std::vector<std::uint64_t>{0, 0}));
    ASSERT_EQ(plan->transitions.size(), 1u);
    const TransitionExplanation& move = plan->transitions.front();
    // Strings count from 0 at the low end. Between x32010 and x02210, strings 2, 4 and 5 keep
    // their fret, which also gives the common pitches 52, 60 and 64.
    EXPECT_EQ(move.held_strings, (std::vector<std::uint64_t>{2, 4, 5}));
    EXPECT_EQ(move.common_pitches, (std::vector<std::uint8_t>{52, 60, 64}));
    ASSERT_EQ(move.voice_pairs.size(), 5u);
    EXPECT_EQ(move.voice_pairs[0], (VoicePair{SoundingNote{1, 48}, SoundingNote{1, 45}, std::int16_t{-3}}));
    EXPECT_EQ(move.voice_pairs[2], (VoicePair{SoundingNote{3, 55}, SoundingNote{3, 57}, std::int16_t{2}}));
    // Only two voices move, 48 to 45 and 55 to 57, so the distance is 3 + 2 = 5.
    EXPECT_EQ(move.voice_semitones, 5u);
    EXPECT_EQ(move.from_step, 0u);
    EXPECT_EQ(move.to_step, 1u);
    // The static costs and the listed terms must add up to the total with nothing left over.
    std::uint64_t total = plan->static_costs[0] + plan->static_costs[1];
    for (const std::uint64_t term : move.terms) total += term;
    EXPECT_EQ(plan->total_cost, total);
    EXPECT_EQ(plan->step_summaries[0].fingers_used, std::optional<std::uint8_t>{3});
    EXPECT_EQ(plan->step_summaries[0].lowest_fretted_fret, std::optional<std::uint8_t>{1});

    // Dropped and added voices come out as lone notes, lowest first.
    const std::vector<PhraseStep> thin{{false, 0, {sounded("xx0xxx")}}, {false, 0, {sounded("x50xxx")}}};
    // Both target notes have pitch 50, on strings 1 and 2. The source note pairs with the one on
    // its own string, which leaves string 1 as the added voice.
    const auto added = arrange_constrained_phrase(thin, budgets, 64);
    ASSERT_TRUE(added.has_value());
    const auto& pairs = added->transitions.front().voice_pairs;
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0], (VoicePair{std::nullopt, SoundingNote{1, 50}, std::nullopt}));
    EXPECT_EQ(pairs[1], (VoicePair{SoundingNote{2, 50}, SoundingNote{2, 50}, std::int16_t{0}}));
}

}  // namespace
}  // namespace tarvel::fret
