/*
 * Checks the conversion of a playback-instruction result into one that fails with a guitar error.
 * A failure must become SongInput holding the sequencer's own text, and a success must come
 * through unchanged, both with a value and for void.
 */
#include "arranger-core/style/id_and_errors/guitar_instruction_error.hpp"

#include <gtest/gtest.h>

namespace tarvel::arranger {
namespace {

using sequencer::PlaybackInstruction;
using sequencer::PlaybackInstructionError;

TEST(GuitarInstructionError, FailureBecomesTheGuitarSongError) {
    const PlaybackInstructionError error{.kind = PlaybackInstructionError::Kind::EmptyTimeline};
    std::expected<std::vector<PlaybackInstruction>, PlaybackInstructionError> failed = std::unexpected(error);
    auto converted = guitar_error_from_instruction_error(std::move(failed));
    // Stops the test here on a success, because reading error() from a result that holds a value
    // is undefined.
    ASSERT_FALSE(converted.has_value());
    EXPECT_EQ(converted.error(), (GuitarError{GuitarError::SongInput{sequencer::to_string(error)}}));
    EXPECT_EQ(to_string(converted.error()), "guitar song: " + sequencer::to_string(error));
}

TEST(GuitarInstructionError, SuccessPassesThrough) {
    std::vector<PlaybackInstruction> instructions(2);
    // Makes the two elements differ, so swapped or reset elements would fail the comparison.
    instructions[1].start_tick = 10;
    std::expected<std::vector<PlaybackInstruction>, PlaybackInstructionError> ok = instructions;
    // The argument is moved from, so the result is compared with instructions, which ok was copied
    // from.
    auto converted = guitar_error_from_instruction_error(std::move(ok));
    ASSERT_TRUE(converted.has_value());
    EXPECT_EQ(*converted, instructions);

    auto checked = guitar_error_from_instruction_error(std::expected<void, PlaybackInstructionError>{});
    EXPECT_TRUE(checked.has_value());
}

}  // namespace
}  // namespace tarvel::arranger
