#pragma once
// The fuzz target's judgement of one input, shared with the unit test that replays hand-made hostile
// frames: every processor level must draw the same bytes, skip, or stop with one of the renderer's
// fatal texts at the same frame; anything else (another text, different bytes, a write outside the
// target) is a fault.

#include <cstdint>
#include <span>
#include <string>

namespace tarvel::test_support {

struct FrameCheckReport {
    bool decoded = false;  // inputs that are not a frame sequence are not judged
    std::string fault;     // empty when the sequence behaved
    std::string stop;      // the fatal text the levels stopped with, if they did
};

[[nodiscard]] FrameCheckReport check_frame_sequence(std::span<const std::uint8_t> bytes);

}  // namespace tarvel::test_support
