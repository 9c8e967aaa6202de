/*
 * Checks the modal voice frame by frame, without a pool or a synth around it. Most tests strike a
 * voice through the struck helper, then read its partials directly or render until it ends. The
 * expected numbers follow from the formulas in modal_note and from the default model. Loops that
 * wait for silence have a frame limit, so a voice that never ends fails the test instead of
 * hanging it.
 */
#include "synth-core/synth/piano/modal.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tarvel::synth {
namespace {

ModalVoice struck(float rate, std::uint8_t key, float velocity = 0.8f) {
    ModalVoice v = new_modal_voice(rate, PianoModel{});
    modal_note(v, key, 0.0f, velocity);
    return v;
}

// Partials must lie below 0.45 of the rate. Key 127 is near 12544 Hz, so at 48 kHz its second
// partial passes the 21600 Hz limit; key 108 is near 4186 Hz, already above the 3600 Hz limit at 8
// kHz.
TEST(ModalNote, PartialsStopBelowTheLimitOfTheRate) {
    struct Case {
        const char* name;
        float rate;
        std::uint8_t key;
        unsigned partials;
    };
    constexpr Case cases[] = {
        {"key 127 at 48 kHz keeps its fundamental only", 48000.0f, 127, 1},
        {"key 100 at 8 kHz keeps its fundamental only", 8000.0f, 100, 1},
        {"key 108 at 8 kHz has no partial", 8000.0f, 108, 0},
        {"middle C at 48 kHz has all twenty", 48000.0f, 60, 20},
    };
    for (const Case& c : cases) EXPECT_EQ(struck(c.rate, c.key).partial_count, c.partials) << c.name;
}

TEST(ModalNote, AVoiceWithoutPartialsSoundsOnlyItsHammer) {
    ModalVoice v = struck(8000.0f, 108);
    ASSERT_TRUE(v.active);
    std::uint32_t frames = 0;
    float loudest = 0.0f;
    while (v.active && frames < 8000) {
        loudest = std::max(loudest, std::fabs(render_modal_voice(v).left));
        ++frames;
    }
    EXPECT_GT(loudest, 0.0f);
    // 13 ms at 8 kHz is 104 frames, and with no partials there is no tail after the burst.
    EXPECT_LT(frames, 200u) << "the burst lasts 8.5 to 13 ms";
}

TEST(ModalNote, RestrikesAddEnergyUpToAFixedCeiling) {
    ModalVoice v = struck(48000.0f, 30, 1.0f);
    for (int strike = 0; strike < 3; ++strike) {
        for (int frame = 0; frame < 10; ++frame) (void)render_modal_voice(v);
        // Nothing is rendered between this strike and the checks, so the stages are read before
        // any decay.
        modal_note(v, 30, 0.0f, 1.0f);
        EXPECT_LE(v.partials[0].first_stage, 0.884f);
        EXPECT_LE(v.partials[0].second_stage, 0.676f);
    }
    EXPECT_FLOAT_EQ(v.partials[0].first_stage, 0.884f) << "a hard low note reaches the ceiling";
}

TEST(ModalNote, VelocityZeroReleasesOnlyASoundingVoice) {
    ModalVoice idle = new_modal_voice(48000.0f, PianoModel{});
    modal_note(idle, 60, 0.0f, 0.0f);
    EXPECT_FALSE(idle.active);
    EXPECT_FALSE(idle.releasing);
    ModalVoice sounding = struck(48000.0f, 60);
    modal_note(sounding, 60, 0.0f, 0.0f);
    // The release only sets a flag; the voice stays active until rendering has let it die away.
    EXPECT_TRUE(sounding.active);
    EXPECT_TRUE(sounding.releasing);
    modal_note(sounding, 60, 0.0f, 0.5f);
    EXPECT_FALSE(sounding.releasing) << "a strike clears the release";
}

TEST(ModalNote, TheFundamentalOfMiddleCReleasesInAboutPointSevenTwoSeconds) {
    const ModalVoice v = struck(48000.0f, 60);
    // Solves factor^frames = 0.00001 for the frame count and converts it to seconds: 0.65 * 1.10
    // is about 0.72.
    const double seconds = std::log(0.00001) / std::log(double{v.partials[0].release_factor}) / 48000.0;
    EXPECT_NEAR(seconds, 0.65 * (1.3 - 0.42 * 60.0 / 127.0), 0.005);
}

TEST(RenderModalVoice, DecaysToSilenceAndEndsItself) {
    ModalVoice v = struck(48000.0f, 96);
    release_modal_voice(v);
    std::size_t frames = 0;
    while (v.active && frames < 10 * 48000) {
        (void)render_modal_voice(v);
        ++frames;
    }
    EXPECT_FALSE(v.active);
    EXPECT_EQ(v.partial_count, 0u) << "ended voices are cut";
    // A cut voice can still be rendered and gives a zero frame.
    EXPECT_EQ(render_modal_voice(v).left, 0.0f);
}

}  // namespace
}  // namespace tarvel::synth
