#pragma once
// The one error of six-string voicing validation and the guitar phrase optimiser. The strum planner
// passes its texts to the user unchanged, so every variant renders one fixed English text.

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace tarvel::fret {

// The two counted stages of the phrase search.
enum class PhraseStage : std::uint8_t { CandidateEdges = 0, PathSearch = 1 };

// "CandidateEdges" or "PathSearch".
[[nodiscard]] std::string_view phrase_stage_name(PhraseStage stage);

inline constexpr std::uint64_t phrase_step_limit = 64;
inline constexpr std::uint64_t step_voicing_limit = 256;

// Step, candidate and voicing fields hold 0-based indices; the texts show them 1-based, as a
// player counts. Counts, limits and evaluation figures are shown as they are.
struct PhraseArrangementError {
    // "Add a progression step before arranging"
    struct EmptyPhrase {
        bool operator==(const EmptyPhrase&) const = default;
    };
    // "No route satisfies the supplied physical transition constraints"
    struct NoRoute {
        bool operator==(const NoRoute&) const = default;
    };
    // "A constrained phrase has {} steps; the limit is {}"
    struct ConstrainedTooManySteps {
        std::uint64_t count = 0;
        std::uint64_t limit = 0;
        bool operator==(const ConstrainedTooManySteps&) const = default;
    };
    // "A phrase has {} steps; the limit is 64"
    struct TooManySteps {
        std::uint64_t count = 0;
        bool operator==(const TooManySteps&) const = default;
    };
    // "Step {} has no eligible voicings"
    struct StepWithoutVoicings {
        std::uint64_t step = 0;
        bool operator==(const StepWithoutVoicings&) const = default;
    };
    // "Step {} has {} voicings; the limit is 256"
    struct StepWithTooManyVoicings {
        std::uint64_t step = 0;
        std::uint64_t count = 0;
        bool operator==(const StepWithTooManyVoicings&) const = default;
    };
    // The message alone.
    struct InvalidVoicing {
        std::string message;
        bool operator==(const InvalidVoicing&) const = default;
    };
    // "Step {}, voicing {}: {}"
    struct InvalidCandidate {
        std::uint64_t step = 0;
        std::uint64_t candidate = 0;
        std::string message;
        bool operator==(const InvalidCandidate&) const = default;
    };
    // "The locked voicing {} does not exist at step {}" (voicing first)
    struct LockedVoicingMissing {
        std::uint64_t step = 0;
        std::uint64_t voicing = 0;
        bool operator==(const LockedVoicingMissing&) const = default;
    };
    // The message alone ("Arrangement budgets exceed their supported bounds").
    struct InvalidBudgets {
        std::string message;
        bool operator==(const InvalidBudgets&) const = default;
    };
    // "This phrase requires {} {} evaluations; the configured limit is {}. No candidate set was
    // silently reduced" (required, stage, limit)
    struct EvaluationsOverLimit {
        PhraseStage stage = PhraseStage::CandidateEdges;
        std::uint64_t required = 0;
        std::uint64_t limit = 0;
        bool operator==(const EvaluationsOverLimit&) const = default;
    };
    // "Phrase arrangement reached the {} budget ({}/{}); no partial result was applied"
    struct BudgetReached {
        PhraseStage stage = PhraseStage::CandidateEdges;
        std::uint64_t count = 0;
        std::uint64_t limit = 0;
        bool operator==(const BudgetReached&) const = default;
    };

    using Variant = std::variant<EmptyPhrase, NoRoute, ConstrainedTooManySteps, TooManySteps, StepWithoutVoicings,
                                 StepWithTooManyVoicings, InvalidVoicing, InvalidCandidate, LockedVoicingMissing,
                                 InvalidBudgets, EvaluationsOverLimit, BudgetReached>;
    Variant value;

    bool operator==(const PhraseArrangementError&) const = default;
};

// The display text.
[[nodiscard]] std::string format_phrase_arrangement_error(const PhraseArrangementError& error);
[[nodiscard]] std::string to_string(const PhraseArrangementError& error);

}  // namespace tarvel::fret
