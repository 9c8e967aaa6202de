#pragma once
// The line-section bass: the notes of one span of the engine bass, cut into steps at the style's
// note rate, each step given a role by the style's step pattern (root, fifth, octave, third, ninth,
// leading tone, ghost), placed on the neck near the chord's bass note and swung by the feel.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <vector>

#include "arranger-core/generate/shared/bass_profile.hpp"
#include "arranger-core/generate/shared/line_note.hpp"
#include "arranger-core/style/id_and_errors/bass_line_error.hpp"

namespace tarvel::arranger {

// One span of the engine bass: a chord symbol over a stretch of seconds.
struct LineSpan {
    std::string label;   // the chord symbol text
    float start = 0.0f;  // seconds
    float end = 0.0f;    // seconds

    bool operator==(const LineSpan&) const = default;
};

// The span's notes in step order, or the first failure; `text` and `level` are copied into every
// note. Style 7 walks the span (seed 0); style 6 plays a two-beat root-fifth grid. An empty result
// is not an error here.
[[nodiscard]] std::expected<std::vector<LineNote>, BassLineError> compose_line_section(
    const LineSpan& span, const BassProfile& profile, const std::optional<std::string>& text, std::uint8_t level);

// Orders notes by start seconds, then end seconds, keeping the order of equal notes.
void sort_line_notes(std::vector<LineNote>& notes);

}  // namespace tarvel::arranger
