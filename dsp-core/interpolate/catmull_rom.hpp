#pragma once
// Four-point Catmull-Rom reading of a recording at a fractional position: the sampled piano reads
// its recordings at the note's pitch with it. Beyond either end the edge sample repeats, so a read
// never leaves the sequence.

#include <span>

namespace tarvel::dsp {

// The uniform Catmull-Rom spline through the samples around `position`, in single precision;
// 0 for an empty sequence or a position that is not finite.
[[nodiscard]] float catmull_rom_at(std::span<const float> samples, double position);

}  // namespace tarvel::dsp
