/*
 * Checks the note for each drum kind in the table, with articulations inside and outside the
 * ranges that change it, and the fallback for kinds beyond the table.
 */
#include "sequencer-core/timing/drum_notes.hpp"

#include <gtest/gtest.h>

namespace tarvel::sequencer {
namespace {

TEST(DrumKindToGmNote, MapsEveryKindAndOnlyItsOwnArticulations) {
    struct Case {
        const char* name;
        // A raw number, so that the table can also hold 10 and 255, which name no drum.
        std::uint8_t kind;
        std::uint8_t articulation;
        std::uint8_t note;
    };
    // Rows sit on both sides of each range: the snare changes for 3 and 4 but not for 2 or 5, the
    // ride for 5 but not for 4 or 6.
    const Case cases[] = {
        {"kick", 0, 0, 36},
        {"side stick leaves the kick", 0, 4, 36},
        {"snare side stick", 1, 3, 37},
        {"snare side stick, second form", 1, 4, 37},
        {"snare plain", 1, 0, 38},
        {"snare ghost", 1, 1, 38},
        {"snare accent", 1, 2, 38},
        {"bell leaves the snare", 1, 5, 38},
        {"closed hi-hat", 2, 0, 42},
        {"bell leaves the hi-hat", 2, 5, 42},
        {"open hi-hat", 3, 0, 46},
        {"pedal hi-hat", 4, 0, 44},
        {"ride", 5, 0, 51},
        {"side stick leaves the ride", 5, 4, 51},
        {"ride bell", 5, 5, 53},
        {"ride, articulation past the bell", 5, 6, 51},
        {"crash", 6, 6, 49},
        {"low tom", 7, 0, 45},
        {"mid tom", 8, 0, 47},
        {"high tom", 9, 3, 50},
        {"first kind outside the kit", 10, 0, 36},
        {"last byte", 255, 255, 36},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(drum_kind_to_gm_note(static_cast<DrumKind>(c.kind), c.articulation), c.note) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::sequencer
