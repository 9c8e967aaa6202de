/*
 * Tests request validation, the rejection of corrupt voicings and the facts derived for a
 * candidate. Faults are compared through their formatted text, which counts steps and voicings
 * from one while the code counts from zero. The cost cases use different weights for span, fingers
 * and barre, so a term priced with the wrong weight changes the expected sum.
 */
#include "fret-core/phrase/tables/candidate_tables.hpp"

#include <gtest/gtest.h>

#include "test-support/fret/shapes.hpp"

namespace tarvel::fret {
namespace {

using test_support::sounded;

PhraseStep step_of(std::vector<SoundedVoicing> candidates) { return PhraseStep{false, 0, std::move(candidates)}; }

// Both budgets sit exactly on their upper bounds, which validation still accepts, so adding 1 in a
// case is enough to pass the bound.
ArrangementBudgets roomy_budgets() {
    ArrangementBudgets b;
    b.candidate_edges = candidate_edges_budget_limit;
    b.path_search = path_search_budget_limit;
    b.static_weights = {3, 7, 11};
    return b;
}

TEST(PhraseRequest, FirstFaultWinsWithItsText) {
    struct Case {
        const char* name;
        std::vector<PhraseStep> steps;
        std::uint64_t limit;
        // A plain function pointer, so the case lambdas must not capture anything.
        void (*budget)(ArrangementBudgets&);
        std::string text;
    };
    auto none = [](ArrangementBudgets&) {};
    const PhraseStep c = step_of({sounded("x32010")});
    PhraseStep locked = step_of({sounded("x32010"), sounded("x02210")});
    locked.locked = true;
    // Two candidates have indices 0 and 1, so 2 is the first index out of range; the message shows
    // it as voicing 3.
    locked.locked_voicing_index = 2;
    const Case cases[] = {
        {"empty", {}, 64, none, "Add a progression step before arranging"},
        {"65 steps", std::vector<PhraseStep>(65, c), 64, none, "A phrase has 65 steps; the limit is 64"},
        {"4097 steps", std::vector<PhraseStep>(4097, c), 4096, none,
         "A constrained phrase has 4097 steps; the limit is 4096"},
        {"path budget over its bound",
         {c},
         64,
         [](ArrangementBudgets& b) { b.path_search = path_search_budget_limit + 1; },
         "Arrangement budgets exceed their supported bounds"},
        {"edge budget over its bound",
         {c},
         64,
         [](ArrangementBudgets& b) { b.candidate_edges = candidate_edges_budget_limit + 1; },
         "Arrangement budgets exceed their supported bounds"},
        {"step without voicings", {c, step_of({})}, 64, none, "Step 2 has no eligible voicings"},
        {"step with 257 voicings",
         {step_of(std::vector<SoundedVoicing>(257, sounded("x32010")))},
         64,
         none,
         "Step 1 has 257 voicings; the limit is 256"},
        {"locked index equal to the count", {c, locked}, 64, none, "The locked voicing 3 does not exist at step 2"},
    };
    for (const Case& k : cases) {
        // Fresh budgets for each case keep a change made by one from reaching the next.
        ArrangementBudgets budgets = roomy_budgets();
        k.budget(budgets);
        const auto fault = validate_phrase_request(k.steps, k.limit, budgets);
        ASSERT_TRUE(fault.has_value()) << k.name;
        EXPECT_EQ(format_phrase_arrangement_error(*fault), k.text) << k.name;
    }
    EXPECT_FALSE(validate_phrase_request({c}, 64, roomy_budgets()).has_value());
}

TEST(CandidateTables, CorruptCandidateIsNamedOneBased) {
    SoundedVoicing corrupt = sounded("x32010");
    corrupt.pitches[0] = 40;  // a muted string that still sounds
    // The corrupt voicing is second in the second step, so the error must carry step 1 and
    // candidate 1, printed as 2 and 2.
    const std::vector<PhraseStep> steps{step_of({sounded("x32010")}), step_of({sounded("x02210"), corrupt})};
    const auto tables = build_candidate_tables(steps, roomy_budgets());
    ASSERT_FALSE(tables.has_value());
    EXPECT_EQ(format_phrase_arrangement_error(tables.error()),
              "Step 2, voicing 2: String frets and sounding pitches disagree or exceed their range");
}

TEST(CandidateTables, EntriesCarryStaticCostsAndEligibility) {
    struct Case {
        const char* shape;
        std::uint64_t static_cost;  // fingers 7, barre 11, span 3
        std::uint8_t barre_code;
        std::uint8_t fretted;
        std::uint8_t span;
    };
    // Open strings count neither as fretted nor towards the span: x32010 has frets 3, 2 and 1, so
    // its span is 2 and its cost 3 * 7 + 2 * 3 = 27. The barre lets four fingers cover the six
    // fretted strings of 133211, giving 28 + 11 + 6 = 45.
    const Case cases[] = {
        {"x32010", 3 * 7 + 2 * 3, 0, 3, 2},
        {"000000", 0, 0, 0, 0},
        {"133211", 4 * 7 + 11 + 2 * 3, 1, 6, 2},
        // Five fingers needed: costed by its five fretted strings, still a candidate.
        {"12345x", 5 * 7 + 4 * 3, 2, 5, 4},
    };
    for (const Case& c : cases) {
        const SoundedVoicing voicing = sounded(c.shape);
        const CandidateEntry entry = candidate_entry(voicing, roomy_budgets().static_weights);
        EXPECT_EQ(entry.static_cost, c.static_cost) << c.shape;
        EXPECT_EQ(entry.barre_code, c.barre_code) << c.shape;
        EXPECT_EQ(entry.playable, c.barre_code != 2) << c.shape;
        EXPECT_EQ(entry.fretted_strings, c.fretted) << c.shape;
        EXPECT_EQ(entry.span, c.span) << c.shape;
    }

    // The temporary voicing is gone after this statement, so from here on the test reads only
    // sounding, which the entry owns.
    const CandidateEntry c_major = candidate_entry(sounded("x32010"), {});
    const std::vector<SoundingNote> expected{{1, 48}, {2, 52}, {3, 55}, {4, 60}, {5, 64}};
    EXPECT_EQ(c_major.sounding, expected);
    // Equal pitches on two strings keep position order.
    const CandidateEntry unison = candidate_entry(sounded("xx0x50"), {});
    const std::vector<SoundingNote> unisons{{2, 50}, {4, 64}, {5, 64}};
    EXPECT_EQ(unison.sounding, unisons);

    PhraseStep locked = step_of({sounded("x32010"), sounded("x02210"), sounded("320003")});
    locked.locked = true;
    locked.locked_voicing_index = 1;
    const auto tables =
        build_candidate_tables({locked, step_of({sounded("x32010"), sounded("x02210")})}, roomy_budgets());
    ASSERT_TRUE(tables.has_value());
    // The lock leaves index 1 as the sole choice, while all three candidates keep their entries.
    EXPECT_EQ(tables->steps[0].eligible, (std::vector<std::uint64_t>{1}));
    EXPECT_EQ(tables->steps[1].eligible, (std::vector<std::uint64_t>{0, 1}));
    EXPECT_EQ(tables->steps[0].entries.size(), 3u);
}

}  // namespace
}  // namespace tarvel::fret
