/*
 * Tests the whole piano through its public calls: building, notes and pedal, block rendering, fast
 * fades and heap use. The synths here have no sample bank, so their voices are modal. Several
 * tests look into the pool to see which voice took a key and whether it is releasing or fading.
 * The render tests start from non-zero buffers where they need to prove that output is added and
 * not written over.
 */
#include "synth-core/synth/piano/piano_synth.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "test-support/heap/heap_counter.hpp"

namespace tarvel::synth {
namespace {

bool any_voice_active(const PianoSynth& piano) { return std::ranges::any_of(piano.pool.voices, piano_voice_active); }

TEST(NewPianoSynth, ClampsVoicesRateAndModel) {
    struct Case {
        float rate;
        std::size_t voices, expected_voices;
        float expected_rate;
    };
    // Zero voices become 1 and 200 become 64; a rate that is not finite falls back to 48 kHz
    // instead of a bound.
    constexpr Case cases[] = {{48000.0f, 0, 1, 48000.0f},
                              {48000.0f, 200, 64, 48000.0f},
                              {100.0f, 24, 24, 8000.0f},
                              {NAN, 24, 24, 48000.0f},
                              {INFINITY, 1, 1, 48000.0f}};
    for (const Case& c : cases) {
        const auto piano = new_piano_synth(c.rate, c.voices);
        EXPECT_EQ(piano->pool.voices.size(), c.expected_voices);
        EXPECT_EQ(piano->sample_rate, c.expected_rate);
        EXPECT_FLOAT_EQ(piano->output_level, 0.9f);
    }
    // NaN brightness and infinite spread take the defaults 0.62 and 0.72, while finite values out
    // of range go to the nearest bound, such as a release of 1 ms to 20 ms.
    const PianoModel wild{NAN, -1.0f, 2.0f, INFINITY, 1.0f, 500.0f, 9.0f};
    const PianoModel tame = normalized_piano_model(wild);
    EXPECT_EQ(tame, (PianoModel{0.62f, 0.0f, 1.0f, 0.72f, 20.0f, 100.0f, 4.0f}));
}

TEST(PianoNote, KeysVelocitiesAndThePedal) {
    auto piano = new_piano_synth(48000.0f, 8);
    // 0.003 * 127 is 0.381.
    piano_note(*piano, 60, 0.0f, 0.003f);  // rounds to velocity byte 0: a note-off of a key not down
    EXPECT_FALSE(any_voice_active(*piano));

    piano_note(*piano, 200, 0.0f, 0.8f);
    EXPECT_TRUE(piano->keys_down.test(127)) << "key 200 plays key 127";
    EXPECT_EQ(piano->pool.keys[0], 127);

    // Key 127 holds voice 0, so this note lands in voice 1, which the checks below rely on.
    piano_note(*piano, 60, 0.0f, 0.8f);
    piano_set_sustain(*piano, true);
    piano_set_sustain(*piano, true);  // the same value twice is one change
    // The key goes up while the pedal is down, so the release has to wait for the pedal.
    piano_note(*piano, 60, 0.0f, 0.0f);
    EXPECT_FALSE(piano_voice_releasing(piano->pool.voices[1])) << "the pedal keeps the note sounding";
    piano_set_sustain(*piano, false);
    EXPECT_TRUE(piano_voice_releasing(piano->pool.voices[1])) << "lifting the pedal releases it";
    EXPECT_FALSE(piano_voice_releasing(piano->pool.voices[0])) << "key 127 is still down";
}

TEST(RenderPianoBlock, AddsInChunksAndLeavesTheLongerBufferAlone) {
    auto chunked = new_piano_synth(48000.0f, 4), whole = new_piano_synth(48000.0f, 4);
    for (auto* piano : {chunked.get(), whole.get()}) piano_note(*piano, 64, 0.0f, 0.9f);
    std::vector<float> left(1000, 0.25f), right(600, 0.25f);
    render_piano_block(*chunked, left, right);
    // Only the first 600 frames, the length of the shorter buffer, may change.
    EXPECT_TRUE(std::all_of(left.begin() + 600, left.end(), [](float s) { return s == 0.25f; }));

    std::vector<float> reference_left(600, 0.25f), reference_right(600, 0.25f);
    // A second synth with the same note renders the same 600 frames in three calls. The samples
    // must match exactly, because the voice state carries on from one call to the next.
    for (std::size_t at : {0u, 256u, 512u}) {
        const std::size_t n = std::min<std::size_t>(256, 600 - at);
        render_piano_block(*whole, std::span(reference_left).subspan(at, n), std::span(reference_right).subspan(at, n));
    }
    EXPECT_TRUE(std::equal(reference_left.begin(), reference_left.end(), left.begin())) << "256, 256 and 88 frames";
    EXPECT_EQ(reference_right, right);
    EXPECT_NE(left[300], 0.25f) << "the piano adds to what was there";

    auto silent = new_piano_synth(48000.0f, 4);
    std::vector<float> untouched(64, 0.5f);
    // No note was played, so the block must come back unchanged.
    render_piano_block(*silent, untouched, untouched);
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](float s) { return s == 0.5f; }));
}

TEST(PoolFadeAll, SilencesWithinThreeMillisecondsAtAnyRate) {
    for (float rate : {8000.0f, 22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        auto piano = new_piano_synth(rate, 8);
        for (std::uint8_t key : {40, 52, 64, 76}) piano_note(*piano, key, 0.0f, 1.0f);
        std::vector<float> left(256), right(256);
        // Renders past the attack first, so that the fade starts from sounding voices.
        render_piano_block(*piano, left, right);
        pool_fade_all(piano->pool);
        // At 48 kHz this is 144 + 1 = 145 frames. The gain is almost exactly at the 0.001 floor
        // after 144 steps, where rounding decides the side, so one more frame is allowed.
        const auto limit = static_cast<std::size_t>(std::ceil(0.003 * rate)) + 1;
        std::vector<float> fade_left(limit), fade_right(limit);
        render_piano_block(*piano, fade_left, fade_right);
        EXPECT_FALSE(any_voice_active(*piano)) << rate;
        // This covers the voices that never played as well as the four that did.
        for (const PianoVoice& voice : piano->pool.voices) {
            EXPECT_FALSE(voice.fading) << rate;
            EXPECT_EQ(voice.fade_gain, 1.0f) << "a cut voice is ready for its next note at " << rate;
        }
    }
}

TEST(PianoSynth, PlayingAndRenderingAllocateNothing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer owns malloc";
#endif
    auto piano = new_piano_synth(48000.0f, 24);
    std::vector<float> left(1024), right(1024);
    // Counting starts after the synth and the buffers exist, so their own allocations are not
    // included.
    const test_support::HeapCallCounter counter;
    // The steps of five from 36 to 91 give 12 notes, which fit in the 24 voices.
    for (std::uint8_t key = 36; key < 96; key += 5) {
        piano_note(*piano, key, 0.0f, 0.7f);
        render_piano_block(*piano, left, right);
    }
    piano_set_sustain(*piano, true);
    // These note-offs arrive under the pedal, so the release work happens when it is lifted on the
    // next line.
    for (std::uint8_t key = 36; key < 96; key += 5) piano_note(*piano, key, 0.0f, 0.0f);
    piano_set_sustain(*piano, false);
    pool_release_all(piano->pool);
    render_piano_block(*piano, left, right);
    pool_fade_all(piano->pool);
    render_piano_block(*piano, left, right);
    EXPECT_EQ(counter.calls(), 0u);
}

}  // namespace
}  // namespace tarvel::synth
