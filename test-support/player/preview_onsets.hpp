#pragma once
// Checks that rendered audio is the score it was rendered from: onsets found in the audio (short
// windows whose energy rises sharply over the recent past) against the frames where the score's
// notes start.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "player-core/parts/score/prepared_score.hpp"

namespace tarvel::test_support {

// The first frames of the 1 ms windows whose energy is at least 4 times that of the loudest window
// of the previous 20 ms and above a floor 30 dB under the loudest window, at most one every 20 ms.
[[nodiscard]] std::vector<std::size_t> find_onsets(std::span<const float> interleaved_stereo,
                                                   std::uint32_t sample_rate);

struct NoteStart {
    std::size_t frame = 0;
    std::uint8_t key = 0;
    std::uint8_t velocity = 0;
};

// Where the score's notes start in the first `frames` frames of playback from its beginning,
// looping, at the score's tempo.
[[nodiscard]] std::vector<NoteStart> note_start_frames(const player::PreparedScore& score, std::uint32_t sample_rate,
                                                       std::size_t frames);

// The onsets farther than `tolerance` frames from every note start.
[[nodiscard]] std::vector<std::size_t> onsets_away_from_notes(std::span<const std::size_t> onsets,
                                                              std::span<const NoteStart> notes, std::size_t tolerance);

// The loud note starts (velocity at least `min_velocity`, the first start at least 25 ms after the
// previous one) that have no onset within `tolerance` frames.
[[nodiscard]] std::vector<NoteStart> loud_notes_without_onset(std::span<const std::size_t> onsets,
                                                              std::span<const NoteStart> notes,
                                                              std::uint8_t min_velocity, std::size_t tolerance,
                                                              std::uint32_t sample_rate);

}  // namespace tarvel::test_support
