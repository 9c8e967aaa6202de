#pragma once
// The generation errors the section stage builds from its own fixed texts, by kind.

#include <string>

#include "arranger-core/style/id_and_errors/generation_error.hpp"

namespace tarvel::arranger {

[[nodiscard]] inline GenerationError invalid_song_error(std::string text) {
    return GenerationError{GenerationError::InvalidSong{std::move(text)}};
}
[[nodiscard]] inline GenerationError locked_incompatible_error(std::string text) {
    return GenerationError{GenerationError::LockedIncompatible{std::move(text)}};
}

}  // namespace tarvel::arranger
