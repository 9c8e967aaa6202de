/*
 * Builds the display text of generation failures, including the drum failures nested in them. The
 * formatter visits the error's variant: message alternatives get a prefix of their own, while
 * style, bass and drum alternatives hand over to their own formatters and add nothing. The
 * to_string overloads forward to the format functions, so both spellings give the same text.
 */
#include "arranger-core/style/id_and_errors/generation_error.hpp"

#include <fmt/format.h>

namespace tarvel::arranger {

namespace {

// Joins several lambdas into one visitor by inheriting their call operators; the using line makes
// them one overload set, from which the alternative's type picks.
template <typename... Visitors>
struct Overloaded : Visitors... {
    using Visitors::operator()...;
};
// Clang 16 deduces no template arguments for the aggregate from its initialiser list.
template <typename... Visitors>
Overloaded(Visitors...) -> Overloaded<Visitors...>;

}  // namespace

std::string format_drum_generation_error(const DrumGenerationError& error) {
    switch (error.kind) {
        case DrumGenerationError::Kind::InvalidTiming:
            return "invalid drum timing";
        case DrumGenerationError::Kind::NoEvents:
            return "no drum events generated";
        case DrumGenerationError::Kind::InvalidInput:
            // The message is not checked for being empty, so an empty one leaves "invalid drum
            // input: " with its trailing space.
            return fmt::format("invalid drum input: {}", error.message);
    }
    return "invalid drum timing";
}

std::string to_string(const DrumGenerationError& error) { return format_drum_generation_error(error); }

// Wraps plain text as InvalidOptions. The text is copied, so the caller's buffer may go away
// afterwards.
GenerationError message_error(std::string_view text) {
    return GenerationError{GenerationError::InvalidOptions{std::string(text)}};
}

std::string format_generation_error(const GenerationError& error) {
    using E = GenerationError;
    // There is no catch-all lambda, so a new alternative that none of these accepts fails to
    // compile here.
    return std::visit(
        Overloaded{
            [](const E::InvalidSong& e) { return fmt::format("invalid song model: {}", e.message); },
            [](const E::InvalidChord& e) { return fmt::format("invalid chord: {}", e.message); },
            [](const E::InvalidOptions& e) { return fmt::format("invalid generation options: {}", e.message); },
            [](const E::LockedIncompatible& e) {
                return fmt::format("locked accompaniment is incompatible: {}", e.message);
            },
            [](const E::Style& e) { return format_style_registry_error(e.error); },
            [](const E::Bass& e) { return to_string(e.error); },
            [](const E::Drums& e) { return format_drum_generation_error(e.error); },
        },
        error.value);
}

std::string to_string(const GenerationError& error) { return format_generation_error(error); }

}  // namespace tarvel::arranger
