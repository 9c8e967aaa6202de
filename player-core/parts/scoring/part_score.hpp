#pragma once
// Part scoring: one composed plan and its song become the prepared score of one part. The clock
// is checked, the chord spans copied, the part's scorer writes the notes, each section's own
// expression shaping is applied, and the score is finalised.

#include <cstdint>
#include <expected>
#include <string>

#include "arranger-core/keys/keyboard_part.hpp"
#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "player-core/parts/score/prepared_score.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::player {

// Scores one part (the PartRole byte) of a plan; the song is optional (no segments, no bass
// positions without it). `release` lets the bass scorer use the fretboard release.
[[nodiscard]] std::expected<PreparedScore, std::string> build_part_score(const sequencer::Song* song,
                                                                         const arranger::AccompanimentPlan& plan,
                                                                         std::uint8_t part, bool release);

// Each section's own shaping: its pedal presses dropped when its ring lifts the pedal, then its
// balance and ring applied to the notes that start in it.
void apply_section_controls(const arranger::AccompanimentPlan& plan, PartRole part, PreparedScore& score);

// The keys scorer: notes by hand, a pedal press per damper span and one all-sound-off at the start
// of each hard silence.
void score_keyboard_performance(const arranger::KeyboardPerformance& performance, PreparedScore& score);

// The guitar scorer: the grips of the harmonic spans and the notes with their seeded round-robin
// choices and accent lanes. Errors: "No guitar in this performance", "Unknown grip setup",
// "Invalid guitar string".
[[nodiscard]] std::expected<void, std::string> score_guitar_part(const arranger::AccompanimentPlan& plan,
                                                                 PreparedScore& score);

}  // namespace tarvel::player
