/*
 * Checks voice alignment, transition facts and weighted terms on small chord moves. Move runs the
 * steps in the order they depend on each other: voicings, candidate entries, held strings, then
 * the alignment, which also needs the weights. The tests read the final alignment cell and the
 * facts, and some pass both to transition_cost_terms. The price of an unmatched voice varies
 * between cases, since it decides whether a voice moves or is dropped and added.
 */
#include "fret-core/phrase/transition/transition_costs.hpp"

#include <gtest/gtest.h>

#include "test-support/fret/shapes.hpp"

namespace tarvel::fret {
namespace {

using test_support::sounded;

constexpr TransitionWeights unit_weights{1, 1, 1, 1, 1, 1, 1, 1};

// The entries a and b point to this object's own from and to, so a copied Move would still refer
// to the original's voicings.
struct Move {
    SoundedVoicing from;
    SoundedVoicing to;
    CandidateEntry a;
    CandidateEntry b;
    HeldStrings held{};
    VoiceAlignment alignment;

    Move(const char* from_shape, const char* to_shape, const TransitionWeights& weights)
        : from(sounded(from_shape)), to(sounded(to_shape)) {
        a = candidate_entry(from, {});
        b = candidate_entry(to, {});
        held = held_strings(from, to);
        alignment = align_voices(a.sounding, b.sounding, held, weights);
    }
};

TEST(TransitionCosts, IdenticalVoicingsHoldEverythingAndCostNothing) {
    for (const char* shape : {"x32010", "133211", "000000", "xxxxxx", "x02210"}) {
        const Move move(shape, shape, unit_weights);
        for (std::size_t p = 0; p < six_strings; ++p) {
            // Held means sounding and unchanged, so open strings count and muted ones do not;
            // xxxxxx holds nothing.
            EXPECT_EQ(move.held[p], move.from.pitches[p].has_value()) << shape;
        }
        EXPECT_EQ(move.alignment.final_cell().cost, 0u) << shape;
        EXPECT_EQ(move.alignment.final_cell().dropped_voices, 0u) << shape;
        const TransitionTerms terms =
            transition_cost_terms(move.alignment.final_cell(), transition_facts(move.a, move.b), unit_weights);
        EXPECT_EQ(terms, TransitionTerms{}) << shape;
    }
}

TEST(TransitionCosts, CMajorToAMinor) {
    // With unmatched voices dearer than three semitones of motion, all five voices match.
    const Move move("x32010", "x02210", TransitionWeights{1, 10, 1, 1, 1, 1, 1, 1});
    EXPECT_EQ(move.held, (HeldStrings{false, false, true, false, true, true}));  // strings 4, 2, 1
    const AlignmentCell& last = move.alignment.final_cell();
    EXPECT_EQ(last.voice_semitones, 5u);  // C3 to A2 and G3 to A3
    EXPECT_EQ(last.added_voices, 0u);
    EXPECT_EQ(last.dropped_voices, 0u);
    const TransitionFacts facts = transition_facts(move.a, move.b);
    EXPECT_TRUE(facts.bass_known);
    EXPECT_EQ(facts.bass_motion, -3);
    EXPECT_EQ(facts.top_motion, 0);
    EXPECT_TRUE(facts.position_known);
    EXPECT_EQ(facts.position_shift, 0);
    // String 5 goes from fret 3 to open and string 3 from open to fret 2. Neither is fretted on
    // both sides, so no travel is counted.
    EXPECT_EQ(facts.finger_travel, 0u);
    EXPECT_EQ(facts.held_fingers, 2u);  // strings 4 and 2
    EXPECT_EQ(facts.fingers_lifted, 1u);
    EXPECT_EQ(facts.fingers_placed, 1u);
    EXPECT_EQ(facts.changed_strings, 2u);
    const TransitionWeights weights{2, 30, 5, 7, 11, 13, 17, 19};
    // The facts do not depend on weights, so those above are reused; the alignment does, so it is
    // built again. The nonzero terms are 5 * 2 = 10, 3 * 5 = 15, 2 * 17 = 34 and 2 * 19 = 38.
    const Move weighted("x32010", "x02210", weights);
    EXPECT_EQ(transition_cost_terms(weighted.alignment.final_cell(), facts, weights),
              (TransitionTerms{10, 0, 15, 0, 0, 0, 34, 38}));
}

TEST(TransitionCosts, UnknownMotionsCostNothing) {
    // All open to a voicing with nothing sounding: bass, top and position unknown.
    const Move move("000000", "xxxxxx", unit_weights);
    const TransitionFacts facts = transition_facts(move.a, move.b);
    EXPECT_FALSE(facts.bass_known);
    EXPECT_FALSE(facts.top_known);
    EXPECT_FALSE(facts.position_known);
    // All six open strings go silent: six voices dropped and six strings changed, with nothing
    // lifted because open strings need no finger.
    EXPECT_EQ(move.alignment.final_cell().dropped_voices, 6u);
    EXPECT_EQ(facts.changed_strings, 6u);
    const TransitionTerms terms = transition_cost_terms(move.alignment.final_cell(), facts, unit_weights);
    EXPECT_EQ(terms, (TransitionTerms{0, 6, 0, 0, 0, 0, 0, 6}));
}

TEST(TransitionCosts, HeldNoteStaysAlignedWithItself) {
    // Open D held; B adds the same pitch on the A string below it. Matching A's D with B's lower
    // D first would be as cheap, but it would pair the held note with another string.
    const Move move("xx0xxx", "x50xxx", unit_weights);
    EXPECT_TRUE(move.held[2]);
    // This cell would pair the held D with the D on the A string. Both have pitch 50, so cost
    // alone would allow it; the held string rules it out.
    EXPECT_EQ(move.alignment.cells[1][1].cost, unreachable_cost);
    EXPECT_EQ(move.alignment.final_cell().predecessor, AlignmentStep::Match);
    EXPECT_EQ(move.alignment.final_cell().added_voices, 1u);
    EXPECT_EQ(move.alignment.final_cell().cost, 1u);
}

TEST(TransitionCosts, CheapUnmatchedVoicesDropAndAddInsteadOfMoving) {
    const Move move("x32010", "x02210", unit_weights);
    EXPECT_EQ(move.alignment.final_cell().dropped_voices, 1u);  // C3 dropped, A2 added: 2 < 3
    EXPECT_EQ(move.alignment.final_cell().added_voices, 1u);
    // G3 to A3 costs 2 as a move and 2 as a drop plus an add; on this tie the match is kept.
    EXPECT_EQ(move.alignment.final_cell().voice_semitones, 2u);
}

TEST(TransitionCosts, AddedVoiceAboveHeldStrings) {
    const TransitionWeights weights{1, 100, 0, 0, 0, 0, 0, 0};
    // Only string 1 changes, from muted to fret 2. The three held strings match at no cost, so the
    // total is one added voice at 100.
    const Move move("xx023x", "xx0232", weights);
    EXPECT_EQ(move.held, (HeldStrings{false, false, true, true, true, false}));
    EXPECT_EQ(move.alignment.final_cell().added_voices, 1u);
    EXPECT_EQ(move.alignment.final_cell().voice_semitones, 0u);
    EXPECT_EQ(move.alignment.final_cell().cost, 100u);
}

}  // namespace
}  // namespace tarvel::fret
