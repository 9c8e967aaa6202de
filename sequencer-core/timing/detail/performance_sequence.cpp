/*
 * Holds the rules for a playing order of song sections: which sequences are accepted, what an
 * empty one stands for, and when one leaves the song as it is. Validation checks the song first,
 * then the sequence as a whole, then its steps one by one against running totals, and stops at the
 * first error. An empty sequence stands for all sections once in time order, and the default steps
 * and the identity check share one sorting function so that they agree on that order. Errors carry
 * their data as fields and become text in to_string.
 */
#include "sequencer-core/timing/performance_sequence.hpp"

#include <algorithm>
#include <tuple>
#include <unordered_set>

#include <fmt/format.h>

#include "base-core/checked_math.hpp"
#include "base-core/invariant.hpp"
#include "base-core/text.hpp"

namespace tarvel::sequencer {
namespace {

using Error = SequenceError;

std::unexpected<Error> fail(Error error) { return std::unexpected(std::move(error)); }

// Time order breaks ties by id so that two sections over the same span still order the same way
// on every machine; std::string compares bytes as unsigned, a prefix before the longer text.
std::vector<const Section*> sections_in_time_order(const Song& song) {
    std::vector<const Section*> order;
    order.reserve(song.sections.size());
    for (const Section& section : song.sections) order.push_back(&section);
    std::ranges::stable_sort(order, [](const Section* a, const Section* b) {
        return std::tie(a->start_tick, a->end_tick, a->id) < std::tie(b->start_tick, b->end_tick, b->id);
    });
    return order;
}

// Checks one step against the running totals of the steps before it.
std::expected<void, Error> check_step(const PerformanceStep& step, const detail::SectionIndex& sections,
                                      std::unordered_set<std::string_view>& seen_ids, std::uint64_t& parts,
                                      std::uint64_t& length) {
    if (auto checked = check_sequence_identifier(sequence_step_what, step.id); !checked) {
        return checked;
    }
    if (auto checked = check_sequence_identifier(section_reference_what, step.section_reference); !checked) {
        return checked;
    }
    // The set stores views of the step ids, so the sequence must stay alive and unchanged while
    // its steps are checked.
    if (!seen_ids.insert(step.id).second) {
        return fail({.kind = Error::Kind::DuplicateStepId, .text = step.id});
    }
    const auto found = sections.find(step.section_reference);
    if (found == sections.end()) {
        return fail({.kind = Error::Kind::UnknownSection, .text = step.section_reference});
    }
    // With zero ruled out, each accepted step adds at least one part.
    if (step.repeat_count == 0 || step.repeat_count > max_repeat_count) {
        return fail({.kind = Error::Kind::InvalidRepeatCount,
                     .text = step.id,
                     .value = step.repeat_count,
                     .limit = max_repeat_count});
    }
    parts += step.repeat_count;
    // Tested after each step, so the total passes the limit by at most one step's repeats before
    // the check ends.
    if (parts > max_performed_parts) {
        return fail({.kind = Error::Kind::TooManyParts, .value = parts, .limit = max_performed_parts});
    }
    const Section& section = *found->second;
    const auto played = base::checked_mul<std::uint64_t>(step.repeat_count, section.end_tick - section.start_tick);
    // An overflow in the product or in the sum leaves `total` empty, so one test covers both. With
    // 3840 ticks so far, two repeats of a 3840 tick section add 7680 and give 11520.
    const auto total = played ? base::checked_add(length, *played) : std::nullopt;
    if (!total) return fail({.kind = Error::Kind::TimelineOverflow});
    length = *total;
    if (length > max_song_length_ticks) {
        return fail({.kind = Error::Kind::PerformanceTooLong, .value = length, .limit = max_song_length_ticks});
    }
    return {};
}

}  // namespace

namespace detail {

// The index stores addresses of the song's own sections, so it is usable only while the song lives
// and its section list stays unchanged.
SectionIndex index_sections(const Song& song) {
    SectionIndex index;
    index.reserve(song.sections.size());
    for (const Section& section : song.sections) index.emplace(section.id, &section);
    return index;
}

}  // namespace detail

std::string to_string(const SequenceError& error) {
    using Kind = SequenceError::Kind;
    // Each message reads just the fields that belong to its kind. There is no default label, so a
    // compiler that checks enum switches can point out a kind without a message.
    switch (error.kind) {
        case Kind::SongInvalid:
            return fmt::format("song cannot be sequenced: {}", error.text);
        case Kind::UnsupportedSchema:
            return fmt::format("performance sequence schema {} is unsupported; this build supports {}", error.value,
                               error.limit);
        case Kind::TooManySteps:
            return fmt::format("performance sequence has {} steps; the maximum is {}", error.value, error.limit);
        case Kind::TooManyParts:
            return fmt::format("performance sequence expands to {} parts; the maximum is {}", error.value, error.limit);
        case Kind::InvalidIdentifier:
            return fmt::format("{} id `{}` must be trimmed, non-empty, and at most 256 characters", error.what,
                               error.text);
        case Kind::DuplicateStepId:
            return fmt::format("duplicate sequence step id `{}`", error.text);
        case Kind::UnknownSection:
            return fmt::format("sequence references unknown section id `{}`", error.text);
        case Kind::InvalidRepeatCount:
            return fmt::format("sequence step `{}` repeat count {} must be in 1..={}", error.text, error.value,
                               error.limit);
        case Kind::EmptyPerformance:
            return "the expanded performance is empty";
        case Kind::TimelineOverflow:
            return "the expanded performance timeline overflowed";
        case Kind::PerformanceTooLong:
            return fmt::format("compiled performance length {} ticks exceeds the maximum {}", error.value, error.limit);
        case Kind::InvalidPerformance:
            return fmt::format("compiled performance is invalid: {}", error.text);
        case Kind::UnknownStepId:
            return fmt::format("unknown sequence step id `{}`", error.text);
        case Kind::StepIdExists:
            return fmt::format("sequence step id `{}` already exists", error.text);
        case Kind::NoPerformedParts:
            return "sequence edit would leave no performed parts";
        case Kind::DestinationOutOfRange:
            return fmt::format("sequence destination index {} is outside 0..{}", error.value, error.limit);
        case Kind::InverseMismatch:
            return "sequence inverse no longer matches the current sequence";
    }
    // Reached only if the value is none of the kinds above, since each case returns.
    base::invariant_failure("sequence error kind out of range");
}

// Trimming is used as a test, not a repair: ` A` is rejected because it differs from its trimmed
// form `A`. The length counts Unicode scalar values, so a letter of two bytes counts once. `what`
// names the sort of id in the error text.
std::expected<void, SequenceError> check_sequence_identifier(std::string_view what, std::string_view value) {
    const std::string_view trimmed = base::trim_unicode_whitespace(value);
    if (trimmed == value && !trimmed.empty() && base::unicode_scalar_count(trimmed) <= max_sequence_identifier_chars) {
        return {};
    }
    return fail({.kind = Error::Kind::InvalidIdentifier, .text = std::string(value), .what = std::string(what)});
}

std::expected<void, SequenceError> validate_performance_sequence(const Song& song,
                                                                 const PerformanceSequence& sequence) {
    // Comes first because the later checks look up sections and subtract their ticks.
    if (auto valid = validate_song(song); !valid) {
        return fail({.kind = Error::Kind::SongInvalid, .text = to_string(valid.error())});
    }
    // Stands before the test for empty steps, so an unsupported schema is an error even in a
    // sequence without steps.
    if (sequence.schema != supported_sequence_schema) {
        return fail(
            {.kind = Error::Kind::UnsupportedSchema, .value = sequence.schema, .limit = supported_sequence_schema});
    }
    if (sequence.steps.size() > max_sequence_steps) {
        return fail({.kind = Error::Kind::TooManySteps, .value = sequence.steps.size(), .limit = max_sequence_steps});
    }
    // No steps is a valid request for the default order, so it must not reach the check for an
    // empty performance below.
    if (sequence.steps.empty()) return {};

    const detail::SectionIndex sections = detail::index_sections(song);
    std::unordered_set<std::string_view> seen_ids;
    seen_ids.reserve(sequence.steps.size());
    std::uint64_t parts = 0;
    std::uint64_t length = 0;
    for (const PerformanceStep& step : sequence.steps) {
        if (auto checked = check_step(step, sections, seen_ids, parts, length); !checked) {
            return checked;
        }
    }
    // As each step repeats at least once, a length of 0 means that the played sections all span no
    // ticks.
    if (length == 0) return fail({.kind = Error::Kind::EmptyPerformance});
    return {};
}

// For sections A and B this gives the steps `linear:A` and `linear:B`, so the ids stay the same as
// long as the section ids do.
PerformanceSequence default_performance_sequence(const Song& song) {
    PerformanceSequence sequence;
    for (const Section* section : sections_in_time_order(song)) {
        sequence.steps.push_back({
            .id = "linear:" + section->id,
            .section_reference = section->id,
            .repeat_count = 1,
        });
    }
    return sequence;
}

// Returns a copy in either case. Step ids given by the caller are kept, and generated ones appear
// only when there were no steps.
PerformanceSequence resolve_performance_sequence(const PerformanceSequence& sequence, const Song& song) {
    if (!sequence.steps.empty()) return sequence;
    return default_performance_sequence(song);
}

// Step ids do not matter here. For sections A and B in time order, the steps A, B are an identity,
// while B, A or a doubled A are not. Gaps between sections are not looked at, so A, B stays an
// identity even if the two do not touch.
bool is_identity_sequence(const PerformanceSequence& sequence, const Song& song) {
    if (sequence.steps.empty()) return true;
    const std::vector<const Section*> order = sections_in_time_order(song);
    // Also keeps the loop below from reading past the last step.
    if (sequence.steps.size() != order.size()) return false;
    for (std::size_t i = 0; i < order.size(); ++i) {
        const PerformanceStep& step = sequence.steps[i];
        if (step.section_reference != order[i]->id || step.repeat_count != 1) return false;
    }
    return true;
}

}  // namespace tarvel::sequencer
