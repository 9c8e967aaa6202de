/*
 * Checks the exact display text of generation errors, both those with a prefix and those that show
 * a nested error's text. One table feeds both formatting functions, and a last check compares the
 * value that message_error builds.
 */
#include "arranger-core/style/id_and_errors/generation_error.hpp"

#include <gtest/gtest.h>

namespace tarvel::arranger {
namespace {

// The style, bass and drum rows expect the nested text alone, for example "unknown style id
// `polka`" with no generation prefix before it.
TEST(GenerationError, DisplaysPrefixOrNestedText) {
    using E = GenerationError;
    struct Case {
        GenerationError error;
        std::string_view display;
    };
    const Case cases[] = {
        {E{E::InvalidSong{"tempo 10 must be finite and in 20..=320 BPM"}},
         "invalid song model: tempo 10 must be finite and in 20..=320 BPM"},
        {E{E::InvalidChord{"chord-1: invalid root: H7"}}, "invalid chord: chord-1: invalid root: H7"},
        {message_error("Unknown player scene"), "invalid generation options: Unknown player scene"},
        {E{E::LockedIncompatible{"bass lock needs a previous plan"}},
         "locked accompaniment is incompatible: bass lock needs a previous plan"},
        {E{E::Style{unknown_style_id_error("polka")}}, "unknown style id `polka`"},
        {E{E::Bass{BassLineError{BassLineError::Kind::NoEvents, ""}}}, "no bass line events generated"},
        {E{E::Drums{DrumGenerationError{DrumGenerationError::Kind::NoEvents, ""}}}, "no drum events generated"},
        {E{E::Drums{DrumGenerationError{DrumGenerationError::Kind::InvalidTiming, ""}}}, "invalid drum timing"},
        {E{E::Drums{DrumGenerationError{DrumGenerationError::Kind::InvalidInput, ""}}}, "invalid drum input: "},
        {E{E::Drums{DrumGenerationError{DrumGenerationError::Kind::InvalidInput, "empty grid"}}},
         "invalid drum input: empty grid"},
        {message_error(""), "invalid generation options: "},
    };
    // Both spellings are held to the same literal, so neither can drift away from the other.
    for (const Case& c : cases) {
        EXPECT_EQ(format_generation_error(c.error), c.display);
        EXPECT_EQ(to_string(c.error), c.display);
    }
    // Equality on the whole value shows that the message lands in InvalidOptions, not in another
    // alternative that happens to print alike.
    EXPECT_EQ(message_error("x"), (E{E::InvalidOptions{"x"}}));
}

}  // namespace
}  // namespace tarvel::arranger
