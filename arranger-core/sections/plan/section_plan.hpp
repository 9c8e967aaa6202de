#pragma once
// The section stage for chart songs and slow practice: drums and bass composed once per source
// section (locked sections kept from the previous plan), one bass per section proved playable at
// every occurrence at the fastest clock any section needs, and the drums laid out and relabelled
// along the performance. The result is one validated plan with its occurrences and settings.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/records/drum_hit.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "sequencer-core/model/song.hpp"
#include "sequencer-core/timing/compiled_performance.hpp"
#include "sequencer-core/timing/performance_sequence.hpp"

namespace tarvel::arranger {

// Which section composition the stage runs: chart sources, or slow practice (practice requested or
// not).
struct SectionPlanMode {
    bool practice = false;
    bool chart = false;
};

// The drum recovery times every laid-out drum part must admit (hands, feet).
inline constexpr std::uint16_t section_hand_recovery_ms = 55;
inline constexpr std::uint16_t section_foot_recovery_ms = 70;

// The performance's drums-and-bass plan from one composition per source section; locked sections
// take their parts from the previous plan's segment of that section.
[[nodiscard]] std::expected<AccompanimentPlan, GenerationError> plan_section_arrangement(
    const sequencer::Song& song, const sequencer::PerformanceSequence& sequence, const BandSettingsMap& settings,
    const std::optional<AccompanimentPlan>& previous, SectionPlanMode mode);

// The performed song's parts as the plan's occurrences.
[[nodiscard]] std::vector<SectionOccurrence> performed_occurrences(const sequencer::PerformedSong& performed);

// A drummer can play the hits at `tempo`: a recovery witness is found and verified.
[[nodiscard]] std::expected<void, GenerationError> verify_drum_recovery_at(std::span<const DrumHit> hits,
                                                                           const sequencer::Song& song, float tempo);

}  // namespace tarvel::arranger
