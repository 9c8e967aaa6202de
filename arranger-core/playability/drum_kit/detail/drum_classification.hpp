#pragma once
// Which strokes of a drum part must sound and which a simplified part may leave out. Choke
// controls, accents, downbeats and loud strokes carry the groove; soft ghost and fill strokes are
// ornaments.

#include <cstdint>
#include <expected>
#include <string>

#include "arranger-core/playability/drum_kit/drummer_setup.hpp"
#include "arranger-core/records/drum_hit.hpp"
#include "sequencer-core/model/clock.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// Whether a valid hit must be played or may be omitted.
enum class DrumHitClass : std::uint8_t { Required = 0, Optional = 1 };

// Checks one hit (at `index` of the caller's list) against the song's bounds and classifies it.
// The error text names the index, or is the clock's own text when the start cannot be placed.
[[nodiscard]] std::expected<DrumHitClass, std::string> classify_drum_hit(const DrumHit& hit, std::uint64_t index,
                                                                         const sequencer::Song& song,
                                                                         const sequencer::Clock& clock,
                                                                         const DrummerSetup& setup);

}  // namespace tarvel::arranger
