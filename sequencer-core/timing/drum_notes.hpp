#pragma once
// The one mapping from a composed drum hit (drum kind, articulation) to the General MIDI
// percussion key that the score plays and exports.

#include <cstdint>

#include "sequencer-core/timing/drum_kind.hpp"

namespace tarvel::sequencer {

// The General MIDI channel-10 key of a drum kind played with an articulation. Total: kinds outside
// the kit fall back to the kick's note.
[[nodiscard]] std::uint8_t drum_kind_to_gm_note(DrumKind kind, std::uint8_t articulation);

}  // namespace tarvel::sequencer
