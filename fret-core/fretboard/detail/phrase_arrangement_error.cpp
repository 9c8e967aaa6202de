/*
 * Turns an arrangement error into one sentence of text. std::visit picks the text_of overload for
 * the alternative the error holds, so a new alternative needs an overload of its own. Step and
 * voicing indices are stored from 0 and shown from 1, while counts and limits are printed
 * unchanged.
 */
#include "fret-core/fretboard/phrase_arrangement_error.hpp"

#include <fmt/format.h>

namespace tarvel::fret {

namespace {

using E = PhraseArrangementError;

// Indices are below their list sizes, so adding one cannot wrap.
std::uint64_t shown(std::uint64_t index) { return index + 1; }

std::string text_of(const E::EmptyPhrase&) { return "Add a progression step before arranging"; }
std::string text_of(const E::NoRoute&) { return "No route satisfies the supplied physical transition constraints"; }
// The limit comes from the error itself, whereas TooManySteps prints the constant
// phrase_step_limit.
std::string text_of(const E::ConstrainedTooManySteps& e) {
    return fmt::format("A constrained phrase has {} steps; the limit is {}", e.count, e.limit);
}
std::string text_of(const E::TooManySteps& e) {
    return fmt::format("A phrase has {} steps; the limit is {}", e.count, phrase_step_limit);
}
std::string text_of(const E::StepWithoutVoicings& e) {
    return fmt::format("Step {} has no eligible voicings", shown(e.step));
}
std::string text_of(const E::StepWithTooManyVoicings& e) {
    return fmt::format("Step {} has {} voicings; the limit is {}", shown(e.step), e.count, step_voicing_limit);
}
// The message is already a full sentence and passes through unchanged.
std::string text_of(const E::InvalidVoicing& e) { return e.message; }
// Both indices shift: step 1 and candidate 4 read as "Step 2, voicing 5".
std::string text_of(const E::InvalidCandidate& e) {
    return fmt::format("Step {}, voicing {}: {}", shown(e.step), shown(e.candidate), e.message);
}
std::string text_of(const E::LockedVoicingMissing& e) {
    return fmt::format("The locked voicing {} does not exist at step {}", shown(e.voicing), shown(e.step));
}
std::string text_of(const E::InvalidBudgets& e) { return e.message; }
// This reports the evaluations the phrase requires, while BudgetReached reports the count reached,
// as in 500/500.
std::string text_of(const E::EvaluationsOverLimit& e) {
    return fmt::format(
        "This phrase requires {} {} evaluations; the configured limit is {}. No candidate set was "
        "silently reduced",
        e.required, phrase_stage_name(e.stage), e.limit);
}
std::string text_of(const E::BudgetReached& e) {
    return fmt::format("Phrase arrangement reached the {} budget ({}/{}); no partial result was applied",
                       phrase_stage_name(e.stage), e.count, e.limit);
}

}  // namespace

std::string_view phrase_stage_name(PhraseStage stage) {
    // Every stage other than PathSearch is named CandidateEdges, so an added stage needs its own
    // branch.
    return stage == PhraseStage::PathSearch ? "PathSearch" : "CandidateEdges";
}

std::string format_phrase_arrangement_error(const PhraseArrangementError& error) {
    // A variant left valueless by an exception would make std::visit throw
    // std::bad_variant_access.
    return std::visit([](const auto& variant) { return text_of(variant); }, error.value);
}

std::string to_string(const PhraseArrangementError& error) { return format_phrase_arrangement_error(error); }

}  // namespace tarvel::fret
