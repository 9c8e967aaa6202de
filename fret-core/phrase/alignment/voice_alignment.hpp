#pragma once
// How the voices of one voicing move to the next: an edit-distance alignment of the two sounding
// note lists (by pitch) that matches, drops or adds voices, never breaking a held string's note.

#include <array>
#include <cstdint>
#include <limits>
#include <vector>

#include "fret-core/phrase/tables/candidate_tables.hpp"

namespace tarvel::fret {

inline constexpr std::uint64_t unreachable_cost = std::numeric_limits<std::uint64_t>::max();

// Which step led into an alignment cell.
enum class AlignmentStep : std::uint8_t { None = 0, Match = 1, Dropped = 2, Added = 3 };

// One cell of the alignment table.
struct AlignmentCell {
    std::uint64_t cost = unreachable_cost;
    std::uint16_t voice_semitones = 0;
    std::uint8_t added_voices = 0;
    std::uint8_t dropped_voices = 0;
    AlignmentStep predecessor = AlignmentStep::None;

    bool operator==(const AlignmentCell&) const = default;
};

// Rows 0..=n over A's notes, columns 0..=m over B's; the final cell is (n, m).
struct VoiceAlignment {
    std::array<std::array<AlignmentCell, six_strings + 1>, six_strings + 1> cells{};
    std::size_t rows = 0;     // n, A's note count
    std::size_t columns = 0;  // m, B's note count

    [[nodiscard]] const AlignmentCell& final_cell() const { return cells[rows][columns]; }
};

using HeldStrings = std::array<bool, six_strings>;

// A string is held when both voicings sound the same pitch on it the same way.
[[nodiscard]] HeldStrings held_strings(const SoundedVoicing& a, const SoundedVoicing& b);

// The cheapest alignment of A's notes onto B's under the voice-motion and unmatched weights.
[[nodiscard]] VoiceAlignment align_voices(const std::vector<SoundingNote>& a, const std::vector<SoundingNote>& b,
                                          const HeldStrings& held, const TransitionWeights& weights);

}  // namespace tarvel::fret
