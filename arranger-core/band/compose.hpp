#pragma once
// The one call from a song, its performance sequence and a style to the whole band accompaniment:
// the section stage composes drums and bass, the parts stage adds played controls, guitar and
// keyboard, and every plan that leaves has been validated. The result is the plan or one text for
// the user; nothing is kept between calls.

#include <expected>
#include <optional>
#include <string>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "sequencer-core/model/song.hpp"
#include "sequencer-core/timing/compiled_performance.hpp"
#include "sequencer-core/timing/performance_sequence.hpp"

namespace tarvel::arranger {

// Composes the whole accompaniment; a previous plan steers it through the options' track locks.
[[nodiscard]] std::expected<AccompanimentPlan, std::string> compose_band_accompaniment(
    const sequencer::Song& song, const sequencer::PerformanceSequence& sequence,
    const sequencer::PerformedSong& performed, StyleManifest manifest, const GenerationOptions& options,
    const std::optional<AccompanimentPlan>& previous);

// The previous plan prepared for the section stage: its ordinary parts back when it carries played
// controls, else stripped of everything beyond drums and bass.
[[nodiscard]] std::expected<AccompanimentPlan, std::string> rebase_previous_plan(const AccompanimentPlan& previous);

// A copy without keyboard and captured guitar, on the schema what remains stands on, and with the
// guitar and keyboard off in every options copy.
[[nodiscard]] AccompanimentPlan strip_plan_to_section_stage(const AccompanimentPlan& plan);

// The caller's options as the section stage composes with them: no guitar, keyboard off, the
// guitar and keyboard locks cleared; everything else kept.
[[nodiscard]] GenerationOptions section_stage_options(const GenerationOptions& options);

}  // namespace tarvel::arranger
