#pragma once
// The controlled lane: a song whose comping instructions strike, hold or suppress the guitar is
// re-cut so that every strike starts on a concrete chord of its own, and the strike instructions
// rebuild the stroke lists of the lane's chords. The instructions are set aside for the record.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "arranger-core/strum/catalog/score/strokes.hpp"
#include "arranger-core/style/id_and_errors/guitar_error.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// At most this many lane chords.
inline constexpr std::size_t max_lane_chords = 4096;

// A copy of the song with re-cut chords and only its kind-3 instructions, the normalised comping
// controls, and each lane chord's written chord id.
struct ControlledLane {
    sequencer::Song song;
    std::vector<sequencer::PlaybackInstruction> controls;
    std::map<std::string, std::string> chord_origin;
};

// The lane of a song with played comping controls; refuses holds without their strike, strikes
// without concrete harmony and strikes over "N.C.".
[[nodiscard]] std::expected<ControlledLane, GuitarError> build_controlled_lane(const sequencer::Song& song);

// The span's strokes outside every control, plus an anchored downstroke at the start of every
// kind-1 or kind-4 control that starts inside the lane chord; sorted, one event per tick.
[[nodiscard]] std::vector<StrokeEvent> lane_stroke_list(const ControlledLane& lane,
                                                        const sequencer::ChordEvent& span_chord,
                                                        const std::vector<StrokeEvent>& strokes);

}  // namespace tarvel::arranger
