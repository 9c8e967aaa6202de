#pragma once
// The parts stage of band composition: the drums-and-bass plan of the section stage gets the played
// bass and drum controls of the song, and the guitar and keyboard the caller's options ask for.
// Every error is a finished text for the user.

#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "sequencer-core/model/song.hpp"
#include "sequencer-core/timing/compiled_performance.hpp"
#include "sequencer-core/timing/performance_sequence.hpp"

namespace tarvel::arranger {

// check_guitar_lock's verdict that the plan still needs its guitar part.
struct GuitarNeeded {};

// The finished plan, guitar needed, or an error text.
using GuitarLockOutcome = std::variant<AccompanimentPlan, GuitarNeeded, std::string>;

// Completes the stage-1 plan for the caller's options.
[[nodiscard]] std::expected<AccompanimentPlan, std::string> compose_band_parts(
    const sequencer::Song& song, const sequencer::PerformanceSequence& sequence, const BandSettings& global,
    const BandSettingsMap& settings, const std::optional<AccompanimentPlan>& previous, AccompanimentPlan plan);

// Whether any occurrence needs a guitar; without one, the plan is finished (its seeds captured
// against a previous plan that carries them).
[[nodiscard]] GuitarLockOutcome check_guitar_lock(const sequencer::PerformedSong& performed, const BandSettings& global,
                                                  const BandSettingsMap& settings,
                                                  const std::optional<AccompanimentPlan>& previous,
                                                  AccompanimentPlan plan);

}  // namespace tarvel::arranger
