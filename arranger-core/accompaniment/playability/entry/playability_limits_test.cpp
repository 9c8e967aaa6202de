/*
 * Pins down the edges of the tempo ceiling check and of the two millisecond conversions, using
 * tables of named cases.
 */
#include "arranger-core/accompaniment/playability/entry/playability_limits.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace tarvel::arranger {
namespace {

// The full text as `to_string` renders it, including the prefix that precedes the check's own
// message.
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
    // Both limits are inclusive. `nextafter` gives the largest float below 120, so even the
    // smallest shortfall must be refused.
    const Case cases[] = {
        {"exactly the song tempo", 120.0f, 120.0f, true},
        {"exactly 320", 120.0f, 320.0f, true},
        {"just below the song tempo", 120.0f, std::nextafter(120.0f, 0.0f), false},
        {"above 320", 120.0f, 320.5f, false},
        {"not a number", 120.0f, nan, false},
        {"infinite", 120.0f, inf, false},
    };
    for (const Case& c : cases) {
        // Only the tempo is set, because the check reads nothing else from the song.
        sequencer::Song song;
        song.tempo = c.song_tempo;
        const auto result = check_playability_tempo_ceiling(song, c.ceiling);
        EXPECT_EQ(result.has_value(), c.passes) << c.name;
        if (!result) {
            EXPECT_EQ(to_string(result.error()), ceiling_text) << c.name;
        }
    }
}

TEST(PlayabilityLimits, MillisecondsBecomeTicksRoundedUpAndSaturated) {
    struct Case {
        const char* name;
        double ms;
        float ceiling;
        std::uint16_t ticks_per_quarter;
        std::uint64_t up;
        std::uint64_t down;
    };
    // 500 ms at 120 BPM is exactly one quarter, so both roundings must agree on 960. 1e300 keeps
    // the product finite in a double yet far beyond 64 bits, which tests the saturating cast and
    // not infinity.
    const Case cases[] = {
        {"57.6 ticks", 30.0, 120.0f, 960, 58, 57},
        {"an exact tick count stays", 500.0, 120.0f, 960, 960, 960},
        {"zero", 0.0, 320.0f, 9600, 0, 0},
        {"negative gives zero", -5.0, 120.0f, 960, 0, 0},
        {"not a number gives zero", std::nan(""), 120.0f, 960, 0, 0},
        {"too large saturates", 1e300, 320.0f, 9600, std::numeric_limits<std::uint64_t>::max(),
         std::numeric_limits<std::uint64_t>::max()},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ms_to_ticks(c.ms, c.ceiling, c.ticks_per_quarter), c.up) << c.name;
        // Both directions run on the same input, so a mix-up of ceil and floor shows in the 57.6
        // case.
        EXPECT_EQ(ms_to_ticks_rounded_down(c.ms, c.ceiling, c.ticks_per_quarter), c.down) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::arranger
