#pragma once
// The drum scorer: every composed hit becomes one General MIDI drum note with a seeded sample
// variant that never repeats a drum's sample layer on consecutive hits; choke hits sound nothing
// and instead stop the cymbal or drum they grab.

#include <cstdint>
#include <vector>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "player-core/parts/drum_takes/detail/take_cursor.hpp"
#include "player-core/parts/score/prepared_score.hpp"

namespace tarvel::player {

// The sample layer a variant 0..=3 of a note plays at a velocity.
[[nodiscard]] std::uint16_t drum_layer_key(std::uint8_t note, std::uint8_t velocity, std::uint8_t variant);

// Whether an articulation-6 hit is a choke under the law its section was composed with.
[[nodiscard]] bool is_choke_hit(const arranger::AccompanimentPlan& plan, const arranger::DrumHit& hit);

// The seeded variant 0..=3 of a hit; updates the memory so the next hit avoids the chosen layer.
std::uint8_t pick_drum_hit_variant(DrumVariantMemory& memory, const arranger::DrumHit& hit, std::uint64_t seed);

// Appends the plan's drum notes.
void build_drum_events(const arranger::AccompanimentPlan& plan, std::vector<NoteEvent>& events);

}  // namespace tarvel::player
