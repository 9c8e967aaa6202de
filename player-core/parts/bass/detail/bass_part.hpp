#pragma once
// The bass scorer: the plan's bass line as score notes with fretboard positions from the bass
// solvers (all or none: a line the solvers cannot place exactly as written is scored without
// positions), the fretting hand's release marked, palm mutes and ghosts cut to their physical
// length, and a round-robin sample choice per pitch band.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "arranger-core/plan/section_arrangement/accompaniment_plan.hpp"
#include "player-core/parts/score/prepared_score.hpp"
#include "sequencer-core/model/song.hpp"

namespace tarvel::player {

// Where the solver placed one bass event: string counted from 1, and where the hand lets it go.
struct BassPosition {
    std::optional<std::uint64_t> released;
    std::uint8_t string = 0;
    std::uint8_t fret = 0;

    bool operator==(const BassPosition&) const = default;
};

// One position per plan bass event, or none when the line cannot be placed as written. `release`
// lets the phrase-release solve and the widened leap limit help.
[[nodiscard]] std::optional<std::vector<BassPosition>> solve_bass_positions(const sequencer::Song& song,
                                                                            const arranger::AccompanimentPlan& plan,
                                                                            bool release);

// A new round-robin choice for a pitch band that differs from the band's last one; stores it.
// A band above 9 or a count outside 2..=4 gives 0 and changes nothing.
std::uint8_t pick_other_choice(std::array<std::uint8_t, 10>& choices, std::uint64_t seed, std::uint64_t tick,
                               std::uint8_t band, std::uint8_t count);

// Appends the plan's bass notes.
void score_bass_events(const sequencer::Song* song, const arranger::AccompanimentPlan& plan, bool release,
                       std::vector<NoteEvent>& events);

}  // namespace tarvel::player
