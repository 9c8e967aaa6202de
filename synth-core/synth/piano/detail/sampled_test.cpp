/*
 * Plays flat, synthetic recordings through the sampled piano voice and checks its pitch, envelope
 * stages, length, pan and memory accounting. Helpers build on one another, from a buffer to a bank
 * to a bank with one recording at root key 60. The voice tests share one path: create a voice,
 * strike it with `sampled_note`, step `render_sampled_voice` where time has to pass, then read the
 * voice's state or frames. The last two tests go through a complete piano, where the voice pool
 * chooses the voices.
 */
#include "synth-core/synth/piano/sampled.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "synth-core/synth/piano/piano_synth.hpp"

namespace tarvel::synth {
namespace {

// Both channels hold one constant, so the tests can reason about length, rate and level alone. The
// reservation moves into the buffer, whose lifetime then decides when the budget gets it back.
std::shared_ptr<const SampleBuffer> recording(std::size_t frames, std::uint32_t rate, float value = 0.5f,
                                              std::optional<dsp::SynthesisReservation> reservation = std::nullopt) {
    return std::make_shared<const SampleBuffer>(std::vector<float>(frames, value), std::vector<float>(frames, value),
                                                rate, std::move(reservation));
}

// A bank of the given recordings where every key and velocity plays `entry`.
PianoSampleBank bank_of(std::vector<PianoSample> samples, std::uint16_t entry = 0) {
    // The result is dereferenced without a check, so callers must pass at least one recording and
    // an `entry` below their number.
    return *make_piano_sample_bank(std::move(samples), std::vector<std::uint16_t>(piano_layer_entries, entry));
}

// With the default rate, a voice at 48000 Hz moves 0.91875 source frames per output frame on key
// 60, so 48000 frames last about 52,245 output frames.
PianoSampleBank one_recording(std::size_t frames = 48000, std::uint32_t rate = 44100) {
    return bank_of({{recording(frames, rate), 0.0f, 1.0f, 60}});
}

TEST(MakePianoSampleBank, RefusesWhatTheVoiceCouldReadOutOfBounds) {
    struct Case {
        const char* name;
        std::size_t samples, layers;
        std::uint16_t entry;
        std::optional<PianoBankError> error;
    };
    // Accepted and refused values sit side by side: with two recordings, entry 1 is the last valid
    // one and entry 2 the first refused. With no recordings, entry 0 is out of range as well, so
    // that case also fixes which error is reported first.
    constexpr Case cases[] = {
        {"complete", 2, piano_layer_entries, 1, std::nullopt},
        {"no recordings", 0, piano_layer_entries, 0, PianoBankError::NoRecordings},
        {"short layer table", 1, piano_layer_entries - 1, 0, PianoBankError::ShortLayerTable},
        {"entry past the recordings", 2, piano_layer_entries, 2, PianoBankError::LayerPastRecordings},
    };
    for (const Case& c : cases) {
        std::vector<PianoSample> samples(c.samples, PianoSample{recording(4, 48000), 0.0f, 1.0f, 60});
        auto bank = make_piano_sample_bank(samples, std::vector<std::uint16_t>(c.layers, c.entry));
        EXPECT_EQ(bank.has_value(), !c.error) << c.name;
        // `error()` may only be called on a result that holds no value, so a wrongly accepted bank
        // fails the check above and stops there.
        if (c.error && !bank) {
            EXPECT_EQ(bank.error(), *c.error) << c.name;
            EXPECT_FALSE(display(bank.error()).empty());
        }
    }
}

TEST(SampledNote, PicksTheLayerAndThePitch) {
    // 0.6 × 127 is 76.2, which rounds to byte 76, and 60 × 128 + 76 is 7756.
    EXPECT_EQ(layer_index(60, 0.6f), 7756u) << "velocity byte 76";
    struct Case {
        const char* name;
        std::uint8_t key;
        float detune;
        float fine_tune;
        double step;
    };
    const double ratio = 44100.0 / 48000.0;
    // The expected step is the rate ratio times 2^(cents / 1200), where cents sums 100 per key
    // above the root, the detune and the fine tune. Key 127 gives 6700 + 1200 + 2000 = 9900 cents,
    // which is held at 9600: eight octaves, a factor of 256.
    const Case cases[] = {
        {"an octave up", 72, 0.0f, 0.0f, 1.8375},
        {"root key", 60, 0.0f, 0.0f, ratio},
        {"detune of 5,000 cents acts as 1,200", 60, 5000.0f, 0.0f, ratio * 2.0},
        {"pitch offset above 9,600 cents", 127, 1200.0f, 2000.0f, ratio * 256.0},
        {"fine tune adds", 60, 0.0f, -1200.0f, ratio / 2.0},
    };
    for (const Case& c : cases) {
        SampledVoice v =
            new_sampled_voice(48000.0f, bank_of({{recording(100, 44100), c.fine_tune, 1.0f, 60}}), PianoModel{});
        sampled_note(v, c.key, c.detune, 0.8f);
        // The tolerance scales with the step because the cases run from about 0.46 to 235.
        EXPECT_NEAR(v.step, c.step, 1e-9 * c.step) << c.name;
    }
}

TEST(SampledNote, VelocityZeroReleasesOnlyASoundingVoice) {
    SampledVoice v = new_sampled_voice(48000.0f, one_recording(), PianoModel{});
    sampled_note(v, 60, 0.0f, 0.0f);
    EXPECT_EQ(v.envelope.stage, EnvelopeStage::Idle);
    sampled_note(v, 60, 0.0f, 0.8f);
    EXPECT_EQ(v.envelope.stage, EnvelopeStage::Attack);
    sampled_note(v, 60, 0.0f, 0.0f);
    EXPECT_EQ(v.envelope.stage, EnvelopeStage::Release);
}

TEST(RenderSampledVoice, AReleaseFromFullLevelEndsAfterAboutNinetyTwoPercentOfTheReleaseTime) {
    // 200000 source frames last about 217,687 output frames, far longer than this test renders, so
    // the envelope ends the voice and not the end of the recording.
    SampledVoice v = new_sampled_voice(48000.0f, one_recording(200000), PianoModel{});
    sampled_note(v, 60, 0.0f, 1.0f);
    // 480 frames are 10 ms, ample for an attack of 0.5 ms, and the sustain of 1.0 keeps the level
    // there.
    for (int i = 0; i < 480; ++i) (void)render_sampled_voice(v);
    ASSERT_NEAR(v.envelope.level, 1.0f, 0.01f);
    release_sampled_voice(v);
    std::size_t frames = 0;
    while (v.envelope.stage != EnvelopeStage::Idle) {
        (void)render_sampled_voice(v);
        ++frames;
    }
    // The release time is the model's 650 ms, not the envelope's own default of 250 ms. That is
    // 31,200 frames, of which 28,850 are about 92.5 percent.
    EXPECT_NEAR(static_cast<double>(frames), 28850.0, 300.0);
}

TEST(RenderSampledVoice, EndsAtTheEndOfItsRecordingInAnyStage) {
    SampledVoice v = new_sampled_voice(48000.0f, one_recording(100, 48000), PianoModel{});
    sampled_note(v, 60, 0.0f, 1.0f);
    // Equal rates and the root key make the step exactly 1, so these calls read positions 0 to 99
    // and the next one finds position 100, past the end.
    for (int i = 0; i < 100; ++i) (void)render_sampled_voice(v);
    EXPECT_NE(v.envelope.stage, EnvelopeStage::Idle);
    const StereoFrame past_end = render_sampled_voice(v);
    EXPECT_EQ(v.envelope.stage, EnvelopeStage::Idle);
    EXPECT_EQ(past_end.left, 0.0f);
    EXPECT_EQ(past_end.right, 0.0f);
}

TEST(NewSampledEnvelope, DefaultsAndClamps) {
    const SampledEnvelope defaults = new_sampled_envelope(NAN, NAN, NAN, NAN, NAN);
    EXPECT_EQ(defaults.sample_rate, 48000.0f);
    EXPECT_EQ(defaults.attack_ms, 5.0f);
    EXPECT_EQ(defaults.decay_ms, 150.0f);
    EXPECT_EQ(defaults.sustain, 0.7f);
    EXPECT_EQ(defaults.release_ms, 250.0f);
    // An attack of 0.1 ms is finite, so it is raised to the lower limit instead of being replaced
    // by the default.
    EXPECT_EQ(new_sampled_envelope(48000.0f, 0.1f, 1.0f, 1.0f, 100.0f).attack_ms, 0.5f);
}

TEST(SampledPanGains, CentreEdgeAndMono) {
    struct Case {
        std::uint8_t key;
        float spread, left, right;
    };
    // The gains for key 127 square to about 0.8016 and 1.1984, which sum to 2, the same power as
    // two gains of 1.
    constexpr Case cases[] = {{64, 0.72f, 1.0f, 1.0f}, {127, 0.72f, 0.8953f, 1.0947f}, {0, 0.0f, 1.0f, 1.0f}};
    for (const Case& c : cases) {
        const StereoFrame gains = sampled_pan_gains(c.key, c.spread);
        EXPECT_NEAR(gains.left, c.left, 1e-4) << int{c.key};
        EXPECT_NEAR(gains.right, c.right, 1e-4) << int{c.key};
    }
    PianoModel mono;
    mono.spread = 0.0f;
    auto bank = bank_of(
        {{std::make_shared<const SampleBuffer>(std::vector<float>(64, 0.9f), std::vector<float>(64, -0.3f), 48000),
          0.0f, 1.0f, 60}});
    SampledVoice v = new_sampled_voice(48000.0f, bank, mono);
    // Key 100 lies off the centre key 64 and the two channels differ, so any remaining pan or
    // stereo width would make the sides unequal.
    sampled_note(v, 100, 0.0f, 1.0f);
    for (int i = 0; i < 40; ++i) {
        const StereoFrame f = render_sampled_voice(v);
        EXPECT_EQ(f.left, f.right) << "spread 0 is mono and centred";
    }
}

TEST(SampledPiano, RepeatedKeysSoundOnTwoVoicesAndOneNoteOffReleasesBoth) {
    auto piano = build_piano_synth(48000.0f, 4, one_recording(), PianoModel{});
    piano_note(*piano, 60, 0.0f, 0.8f);
    piano_note(*piano, 60, 0.0f, 0.8f);
    EXPECT_TRUE(piano_voice_active(piano->pool.voices[0]));
    EXPECT_TRUE(piano_voice_active(piano->pool.voices[1]));
    // Both voices still hold key 60, so the release has to visit every match and not stop at the
    // first.
    piano_note(*piano, 60, 0.0f, 0.0f);
    EXPECT_TRUE(piano_voice_releasing(piano->pool.voices[0]));
    EXPECT_TRUE(piano_voice_releasing(piano->pool.voices[1]));
}

TEST(SampleBuffer, GivesItsReservationBackWhenTheLastHolderLetsGo) {
    auto budget = std::make_shared<dsp::SynthesisBudget>();
    // 800 bytes are 100 frames × 2 channels × 4 bytes per float. This local copy outlives the
    // piano, so the zeros at the end show that the buffer's destruction returns the budget.
    const dsp::SynthesisReservation reservation{budget, 800, 1};
    ASSERT_TRUE(dsp::take_synthesis_reservation(reservation));
    {
        auto piano = build_piano_synth(
            48000.0f, 2, bank_of({{recording(100, 48000, 0.5f, reservation), 0.0f, 1.0f, 60}}), PianoModel{});
        piano_note(*piano, 60, 0.0f, 0.8f);
        EXPECT_EQ(budget->reserved_bytes, 800u) << "held by the piano and its voices";
    }
    EXPECT_EQ(budget->reserved_bytes, 0u);
    EXPECT_EQ(budget->reserved_count, 0u);
}

}  // namespace
}  // namespace tarvel::synth
