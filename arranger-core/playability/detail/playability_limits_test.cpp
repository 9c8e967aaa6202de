/*
 * Runs the tempo ceiling check over a table of ceilings for a song at 120 BPM, comparing the
 * verdict and, on refusal, the full rendered text.
 */
#include "arranger-core/playability/playability_limits.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tarvel::arranger {
namespace {

// Includes the prefix that rendering puts before the message, so the test covers what a caller
// would print.
constexpr const char* ceiling_text =
    "invalid generation options: playability tempo ceiling must cover the song tempo and be at "
    "most 320 BPM";

TEST(PlayabilityLimits, TempoCeilingMustCoverTheSongAndStayAtMost320) {
    struct Case {
        const char* name;
        float song_tempo;
        float ceiling;
        bool passes;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Both limits are inclusive: 120 and 320 pass, while the float just below 120 and 320.5 fail.
    const Case cases[] = {
        {"exactly the song tempo", 120.0f, 120.0f, true},
        {"exactly 320", 120.0f, 320.0f, true},
        {"just below the song tempo", 120.0f, std::nextafter(120.0f, 0.0f), false},
        {"above 320", 120.0f, 320.5f, false},
        {"not a number", 120.0f, nan, false},
        {"infinite", 120.0f, inf, false},
    };
    for (const Case& c : cases) {
        sequencer::Song song;
        song.tempo = c.song_tempo;
        const auto result = check_playability_tempo_ceiling(song, c.ceiling);
        EXPECT_EQ(result.has_value(), c.passes) << c.name;
        if (!result) {
            EXPECT_EQ(to_string(result.error()), ceiling_text) << c.name;
        }
    }
}

}  // namespace
}  // namespace tarvel::arranger
