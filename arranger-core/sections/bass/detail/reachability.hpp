#pragma once
// The section plan's entry into the bass proof: the fastest clock any section must stay playable
// at, a common source-canonical bass proved there, the accepted pitches and omissions carried over
// to the bass as written and proved at the song's own tempo, touch shaped where a section asks for
// it, and the repaired bass written back into the section plans.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <vector>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "arranger-core/sections/bass/detail/admission_model.hpp"
#include "arranger-core/style/id_and_errors/generation_error.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::arranger {

using SectionPlans = std::map<std::string, AccompanimentPlan>;
using MaxClockReferences = std::map<std::string, std::vector<BassEvent>>;
// (source key, note index) → the ticks the hand needs after that note.
using BassShiftMap = std::map<SourceNote, std::uint64_t>;

// The performed bass line and the repair notes for the user.
struct SectionReachability {
    std::vector<BassEvent> bass;
    std::vector<std::string> lines;
};

// The slowest section ceiling (style maximum over its meter factor, at most 320), never below the
// song's tempo.
[[nodiscard]] float max_clock_tempo(const SectionPlans& plans, float song_tempo);

// Proves one bass per source section at the maximum clock and at the song's tempo; on success each
// section plan's bass is its repaired line.
[[nodiscard]] std::expected<SectionReachability, GenerationError> check_section_reachability(
    const sequencer::Song& song, const std::vector<SectionOccurrence>& occurrences, bool identity, SectionPlans& plans,
    const MaxClockReferences& references, float max_tempo);

// Shapes the touch of every section that asks for it, at its first occurrence.
void apply_bass_touch_shaping(const sequencer::Song& song, const std::vector<SectionOccurrence>& occurrences,
                              const SectionPlans& plans, SourceBassTable& table, const BassShiftMap& shifts);

}  // namespace tarvel::arranger
