#pragma once
// The keyboard comping part a plan may hold. Only what the plan itself reads is declared here (the
// occurrence copy, the comping instructions, the clock and the schema the part stands on); the plan
// validation refuses a keyboard part until its projection checks are wired in.

#include <cstdint>
#include <vector>

#include "arranger-core/accompaniment/records/section_occurrence.hpp"
#include "sequencer-core/timing/entry/playback_instructions.hpp"

namespace tarvel::arranger {

// The comped keyboard of a plan, on the performed song's timeline.
struct KeyboardPart {
    std::vector<SectionOccurrence> occurrences;
    std::vector<sequencer::PlaybackInstruction> instructions;  // comping target, normalized
    std::uint64_t length = 0;
    std::uint32_t previous_schema = 1;  // the plan's schema before the keyboard was added
    std::uint16_t resolution = 960;

    bool operator==(const KeyboardPart&) const = default;
};

}  // namespace tarvel::arranger
