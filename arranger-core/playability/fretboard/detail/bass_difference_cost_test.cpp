/*
 * Pins down the price of a single note pair through a table, then the way a caller sums pairs over
 * two lines. The expected numbers are written out, so changing a cost constant means changing them
 * too.
 */
#include "arranger-core/playability/fretboard/detail/bass_difference_cost.hpp"

#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace tarvel::arranger {
namespace {

BassEvent note(std::uint8_t pitch, std::uint64_t duration, std::uint8_t kind = bass_kind_pitched) {
    BassEvent event;
    event.pitch = pitch;
    event.duration_ticks = duration;
    event.kind = kind;
    event.velocity = 100;
    return event;
}

TEST(BassDifferenceCost, WeighsOmissionPitchAndLostDuration) {
    // Same pitch, duration and kind as the reference but different in the other fields set below,
    // so any cost it earned would come from a field that should not be weighed.
    BassEvent moved = note(40, 480);
    moved.start_tick = 960;
    moved.accent = 1;
    moved.role = BassNoteRole::Approach;
    moved.articulation = BassArticulation::Legato;
    moved.level = 3;
    moved.velocity = 5;
    moved.chord_id = "other";

    struct Case {
        const char* name;
        BassEvent reference;
        std::optional<BassEvent> candidate;
        std::uint64_t added;
    };
    // In the mixed row the unpitched note weighs as pitch 0, giving 40 semitones and 40000; its
    // written pitch of 77 plays no part.
    const Case cases[] = {
        {"omitting a note of velocity 100", note(40, 480), std::nullopt, 110000},
        {"120 ticks shorter", note(40, 480), note(40, 360), 120},
        {"5000 ticks shorter is capped", note(40, 6000), note(40, 1000), 999},
        {"longer costs nothing", note(40, 480), note(40, 960), 0},
        {"three semitones", note(40, 480), note(43, 480), 3000},
        {"pitched against unpitched", note(40, 480), note(77, 480, 0), 40000},
        {"unpitched against unpitched", note(40, 480, 0), note(77, 480, 0), 0},
        {"other fields play no part", note(40, 480), moved, 0},
    };
    for (const Case& c : cases) {
        // Starting from 7 shows that the cost is added to the total passed in.
        EXPECT_EQ(bass_note_difference_cost(7, c.reference, c.candidate), 7 + c.added) << c.name;
    }
    EXPECT_EQ(bass_note_difference_cost(std::numeric_limits<std::uint64_t>::max() - 5, note(40, 1), std::nullopt),
              std::numeric_limits<std::uint64_t>::max());
}

TEST(BassDifferenceCost, PairsCountUpToTheShorterLine) {
    const std::vector<BassEvent> reference = {note(40, 480), note(41, 480), note(42, 480), note(43, 480),
                                              note(44, 480)};
    const std::vector<std::optional<BassEvent>> candidate = {note(40, 480), std::nullopt, note(43, 480)};
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < std::min(reference.size(), candidate.size()); ++i) {
        total = bass_note_difference_cost(total, reference[i], candidate[i]);
    }
    // The first pair is free, the omitted second costs 100000 + 100 x 100, and 42 against 43 adds
    // 1000. The last two reference notes have no partner and add nothing.
    EXPECT_EQ(total, 110000u + 1000u);
}

}  // namespace
}  // namespace tarvel::arranger
