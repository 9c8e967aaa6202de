#pragma once
// A plan stores its guitar together with the canonical sources it was composed from. Before a
// stored plan's chart clock is trusted again, the stored part must be exactly what those sources
// compose to for the current performed song, by the same road that produced it.

#include <expected>
#include <string>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

// The captured source validates and its sources compose again to the stored part, field by field.
[[nodiscard]] std::expected<void, std::string> verify_captured_guitar_performance(
    const CapturedGuitarSource& source, const sequencer::Song& performed_song);

}  // namespace tarvel::arranger
