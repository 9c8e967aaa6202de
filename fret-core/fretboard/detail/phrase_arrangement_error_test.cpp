/*
 * Compares the exact text of each error, with one row for each text_of overload. Both public
 * functions are checked against the same row, so they cannot drift apart. A new kind of error
 * needs a row added by hand.
 */
#include "fret-core/fretboard/phrase_arrangement_error.hpp"

#include <gtest/gtest.h>

namespace tarvel::fret {
namespace {

using E = PhraseArrangementError;

TEST(PhraseArrangementError, RendersEveryVariantWithOneBasedNumbers) {
    struct Case {
        E error;
        const char* text;
    };
    // Fields follow declaration order, not sentence order: LockedVoicingMissing{3, 9} holds the
    // step first but reads as voicing 10 at step 4. The limits 64 and 256 are not in their rows'
    // errors; they come from the shared constants, so changing those breaks these rows.
    const Case cases[] = {
        {{E::EmptyPhrase{}}, "Add a progression step before arranging"},
        {{E::NoRoute{}}, "No route satisfies the supplied physical transition constraints"},
        {{E::ConstrainedTooManySteps{4097, 4096}}, "A constrained phrase has 4097 steps; the limit is 4096"},
        {{E::TooManySteps{65}}, "A phrase has 65 steps; the limit is 64"},
        {{E::StepWithoutVoicings{0}}, "Step 1 has no eligible voicings"},
        {{E::StepWithTooManyVoicings{2, 300}}, "Step 3 has 300 voicings; the limit is 256"},
        {{E::InvalidVoicing{"A fret exceeds the instrument range"}}, "A fret exceeds the instrument range"},
        {{E::InvalidCandidate{1, 4, "Fret zero must be represented as Open"}},
         "Step 2, voicing 5: Fret zero must be represented as Open"},
        {{E::LockedVoicingMissing{3, 9}}, "The locked voicing 10 does not exist at step 4"},
        {{E::InvalidBudgets{"Arrangement budgets exceed their supported bounds"}},
         "Arrangement budgets exceed their supported bounds"},
        {{E::EvaluationsOverLimit{PhraseStage::CandidateEdges, 11, 10}},
         "This phrase requires 11 CandidateEdges evaluations; the configured limit is 10. No "
         "candidate set was silently reduced"},
        {{E::BudgetReached{PhraseStage::PathSearch, 500, 500}},
         "Phrase arrangement reached the PathSearch budget (500/500); no partial result was applied"},
    };
    for (const Case& c : cases) {
        // The expected text is a C string, but the std::string on the left makes this compare
        // contents, not pointers.
        EXPECT_EQ(format_phrase_arrangement_error(c.error), c.text);
        EXPECT_EQ(to_string(c.error), c.text);
    }
}

}  // namespace
}  // namespace tarvel::fret
