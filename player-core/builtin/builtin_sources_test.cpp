/*
 * Plays the built-in sources through the same instrument builder and renderer for drums and keys
 * and checks that sound comes out, then drives the piano directly with stray note-offs. The checks
 * look for finite, non-zero samples rather than exact values.
 */
#include "player-core/builtin/builtin_sources.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace tarvel::player {
namespace {

// Renders a played note for a while; true when every sample is finite and some are not zero.
bool sounds(PartInstrument& instrument, const PlayedNote& note) {
    part_note(instrument, note, true);
    std::vector<float> left(512), right(512);
    bool heard = false;
    // 16 blocks of 512 frames are 8192 frames, about 170 ms at 48 kHz, which leaves a slow attack
    // time to be heard.
    for (int block = 0; block < 16; ++block) {
        render_part_instrument(instrument, left.data(), left.size(), right.data(), right.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (!std::isfinite(left[i]) || !std::isfinite(right[i])) return false;
            // Sound in the left channel is enough; the right one is only checked for being finite.
            heard = heard || left[i] != 0.0f;
        }
    }
    return heard;
}

TEST(BuiltinSources, EveryPartSoundsAt48kHz) {
    struct Case {
        PartRole part;
        PlayedNote note;
    };
    const Case cases[] = {
        {PartRole::Drums, {38, 38, 100, 0, false, 0}},
        {PartRole::Keys, {60, 1, 100, 0, false, 0}},
    };
    const InstrumentSources sources = builtin_instrument_sources();
    for (const Case& c : cases) {
        auto instrument = build_part_instrument(c.part, 48000, Sound{}, sources);
        ASSERT_TRUE(instrument) << instrument.error();
        EXPECT_TRUE(sounds(*instrument, c.note)) << static_cast<int>(c.part);
    }
}

TEST(BuiltinSources, ThePianoIgnoresANoteOffForAKeyItDoesNotHold) {
    auto instrument = build_part_instrument(PartRole::Keys, 48000, Sound{}, builtin_instrument_sources());
    ASSERT_TRUE(instrument);
    // Key 61 is released twice: once with no key down, and once while 60 is held, which must not
    // silence 60.
    instrument->piano->note_off(61);
    instrument->piano->note_on(60, 0.8f);
    instrument->piano->note_off(61);
    std::vector<float> left(4096), right(4096);
    instrument->piano->render(left.data(), right.data(), left.size());
    float peak = 0.0f;
    for (float sample : left) peak = std::max(peak, std::fabs(sample));
    EXPECT_GT(peak, 0.0f) << "the held key still sounds";
}

}  // namespace
}  // namespace tarvel::player
