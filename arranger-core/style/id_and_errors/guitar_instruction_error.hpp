#pragma once
// The strum planner reads a song's playback instructions through the same normalisation as the
// engine; a failure there is a song the guitar cannot read, reported as the planner's song error.

#include <expected>
#include <type_traits>
#include <utility>

#include "arranger-core/style/id_and_errors/guitar_error.hpp"
#include "sequencer-core/model/playback_instructions.hpp"

namespace tarvel::arranger {

// Success passes through; a failure becomes GuitarError::SongInput with the instruction error's
// display text.
template <typename T>
[[nodiscard]] std::expected<T, GuitarError> guitar_error_from_instruction_error(
    std::expected<T, sequencer::PlaybackInstructionError> result) {
    if (!result) {
        return std::unexpected(GuitarError{GuitarError::SongInput{sequencer::to_string(result.error())}});
    }
    if constexpr (std::is_void_v<T>) {
        return {};
    } else {
        return std::move(*result);
    }
}

}  // namespace tarvel::arranger
