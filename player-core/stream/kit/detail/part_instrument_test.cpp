/*
 * Holds the per-part instruments to their contract, from the build checks to the bits that reach
 * the output. The fixture's sources write the calls they get into one shared log, so a test builds
 * an instrument, plays notes or renders, and then reads back the log, the ramp state or the
 * buffers. Two local sources serve the kit tests: one wraps a test source and hides when it rests,
 * the other sounds nothing but negative zeros. Both exist to compare output bit for bit, since a
 * skipped or shortcut channel must not change a sample.
 */
#include "player-core/stream/kit/part_instrument.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "test-support/test_instruments/test_instruments.hpp"

namespace tarvel::player {
namespace {

using test_support::CallLog;
using test_support::RecordedCall;
using test_support::SourceCall;

// The log is declared before the sources because members are initialized in declaration order and
// the sources are made from it.
struct InstrumentFixture : ::testing::Test {
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    InstrumentSources sources = test_support::test_instrument_sources(log);

    PartInstrument build(PartRole part, std::uint32_t rate = 48000, Sound sound = {}) {
        auto instrument = build_part_instrument(part, rate, sound, sources);
        EXPECT_TRUE(instrument) << (instrument ? "" : instrument.error());
        return std::move(*instrument);
    }
};

TEST_F(InstrumentFixture, SampleRateBounds) {
    // One step outside each end of the range must fail; the loop further down takes the ends
    // themselves, which must pass.
    for (std::uint32_t rate : {15999u, 192001u}) {
        auto instrument = build_part_instrument(PartRole::Drums, rate, {}, sources);
        ASSERT_FALSE(instrument);
        EXPECT_EQ(instrument.error(), "Unsupported audio clock");
    }
    for (std::uint32_t rate : {16000u, 192000u}) EXPECT_TRUE(build_part_instrument(PartRole::Drums, rate, {}, sources));
    Sound loud;
    // The rate is good here, so the refusal comes from the channel level of 13 dB. A bad sound and
    // a bad rate share one error text.
    loud.kit.channels[2].db = 13;
    EXPECT_EQ(build_part_instrument(PartRole::Drums, 48000, loud, sources).error(), "Unsupported audio clock");
}

TEST_F(InstrumentFixture, AnInvalidProgramNameIsAnInvalidSound) {
    // The sound check comes first and already holds the name rule, so the program request's own
    // text is never the one a build reports.
    Sound named;
    named.patch = FactoryPatch{"Warm\tPad"};
    EXPECT_EQ(build_part_instrument(PartRole::Bass, 48000, named, sources).error(), "Unsupported audio clock");
    named.patch = FactoryPatch{"Warm Pad"};
    EXPECT_TRUE(build_part_instrument(PartRole::Bass, 48000, named, sources));
}

TEST(KitChannels, DrumKeysMapToTheirChannel) {
    struct Case {
        std::uint8_t key;
        std::uint8_t channel;
    };
    // Keys 35 and 36 share channel 0, while 34 and 81 show that keys with no channel of their own
    // fall to channel 5.
    for (const Case c : {Case{36, 0}, Case{35, 0}, Case{38, 1}, Case{42, 2}, Case{50, 3}, Case{59, 4}, Case{49, 5},
                         Case{34, 5}, Case{81, 5}}) {
        EXPECT_EQ(kit_channel_for_key(c.key), c.channel) << int(c.key);
    }
}

TEST(SoftClip, KneeAndBend) {
    // The drum gain is 6, so 0.1 becomes 0.6, which is under the 0.82 knee and passes unbent.
    EXPECT_FLOAT_EQ(soft_clip(0.1f * part_gain(PartRole::Drums)), 0.6f);
    // 0.2 becomes 1.2, which is 0.38 over the knee. Divided by the 0.16 of room left, that is
    // 2.375, and the result is about 0.977. The negative sample must mirror it.
    EXPECT_NEAR(soft_clip(0.2f * part_gain(PartRole::Drums)), 0.82 + 0.16 * std::tanh(2.375), 1e-6);
    EXPECT_NEAR(soft_clip(-0.2f * part_gain(PartRole::Drums)), -(0.82 + 0.16 * std::tanh(2.375)), 1e-6);
    EXPECT_FLOAT_EQ(soft_clip(0.1f * part_gain(PartRole::Keys)), 0.148f);
    // For a huge sample tanh reaches 1, so the output stops at 0.82 + 0.16 = 0.98.
    EXPECT_LE(soft_clip(1e9f), 0.98f);
    // Infinity is not held at the ceiling like a loud finite sample; it becomes silence, as NaN
    // does.
    EXPECT_EQ(soft_clip(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(soft_clip(std::numeric_limits<float>::quiet_NaN()), 0.0f);
}

TEST_F(InstrumentFixture, ChannelMixRampsOneChannelOverFiveMilliseconds) {
    PartInstrument kit = build(PartRole::Drums);
    for (const KitChannel& channel : kit.kit) EXPECT_EQ(channel.current, (StereoGain{1.0f, 1.0f}));
    KitMix mix;
    // Full right pan targets 0 on the left and the square root of 2 on the right, which keeps the
    // summed power of the centred 1 and 1.
    mix.channels[1].pan = 100;
    apply_channel_mix(kit, mix);
    EXPECT_EQ(kit.kit[1].ramp_remaining, 240u);
    EXPECT_EQ(kit.kit[0].ramp_remaining, 0u) << "unchanged channels do not ramp";
    apply_channel_mix(kit, mix);
    EXPECT_EQ(kit.kit[1].ramp_remaining, 240u) << "the same mix again changes nothing";
    // 5 ms at 48000 Hz is 240 frames. Rendering 239 leaves exactly one, so the next call shows the
    // ramp ending on its last frame.
    std::vector<float> left(239), right(239);
    render_part_instrument(kit, left.data(), left.size(), right.data(), right.size());
    EXPECT_EQ(kit.kit[1].ramp_remaining, 1u);
    render_part_instrument(kit, left.data(), 1, right.data(), 1);
    EXPECT_EQ(kit.kit[1].current, (StereoGain{0.0f, std::sqrt(2.0f)}));
}

TEST_F(InstrumentFixture, NotesReachTheRightSourceAndChannel) {
    PartInstrument kit = build(PartRole::Drums);
    part_note(kit, {38, 0, 90, 2, false, 0}, true);
    // The drum note goes out on channel 9, the General MIDI percussion channel counted from zero,
    // with its program and velocity unchanged.
    EXPECT_EQ(log->calls.back(), (RecordedCall{SourceCall::note_on, 9, 2, 38, 90, false}));

    // Cleared before the guitar is built, so the count of two below also requires that building
    // logs no calls.
    log->calls.clear();
    PartInstrument guitar = build(PartRole::Guitar);
    part_note(guitar, {52, 3, 100, 1, true, 4}, false);
    ASSERT_EQ(log->calls.size(), 2u);
    EXPECT_EQ(log->calls[0], (RecordedCall{SourceCall::note_off, 3, 0, 52, 0, false}));
    // Half of the played velocity 100 would be 50; 47 shows that the clamp comes before the
    // halving.
    EXPECT_EQ(log->calls[1], (RecordedCall{SourceCall::note_on, 10, 4, 52, 47, false}))
        << "string 3's release noise rings on channel 10 at half the clamped velocity";
}

TEST_F(InstrumentFixture, RenderAppliesGainClipAndZeroFillsTheLongerBuffer) {
    PartInstrument bass = build(PartRole::Bass);
    part_note(bass, {40, 0, 127, 0, false, 0}, true);
    // Both buffers start at 5.0, above the clip ceiling, so a sample the render failed to write
    // would break one of the checks below.
    std::vector<float> left(64, 5.0f), right(32, 5.0f);
    render_part_instrument(bass, left.data(), left.size(), right.data(), right.size());
    for (std::size_t i = 32; i < 64; ++i) EXPECT_EQ(left[i], 0.0f);
    for (float sample : right) EXPECT_LE(std::fabs(sample), 0.98f);
}

// A source that never says it rests, so the kit mixes every channel on every chunk.
class AlwaysMixed final : public SynthSource {
public:
    explicit AlwaysMixed(std::unique_ptr<SynthSource> inner) : inner_(std::move(inner)) {}
    void note_on(std::uint8_t c, std::uint8_t p, std::uint8_t k, std::uint8_t v) override {
        inner_->note_on(c, p, k, v);
    }
    void note_off(std::uint8_t c, std::uint8_t k) override { inner_->note_off(c, k); }
    void notes_off(bool immediate) override { inner_->notes_off(immediate); }
    bool render(float* left, float* right, std::size_t frames) override {
        (void)inner_->render(left, right, frames);
        // The inner source's own answer is dropped. Returning true makes the kit mix these buffers
        // even where it would have skipped the channel.
        return true;
    }

private:
    std::unique_ptr<SynthSource> inner_;
};

// Channels at rest are not mixed, but their gain ramps go on: with ramps started while a channel
// rests, notes landing mid-ramp, hits loud enough for the soft clip, blocks across the kit's
// chunks and channels back at unity gain (which render straight into the kit's sum), the kit gives
// the same bits as one that mixes every channel on every chunk.
TEST_F(InstrumentFixture, RestingChannelsAreNotMixedAndChangeNoSample) {
    InstrumentSources mixed_sources = test_support::test_instrument_sources(std::make_shared<CallLog>());
    // The capture copies the old factory before the assignment replaces it. Calling
    // mixed_sources.make_synth from inside the lambda would make it call itself.
    mixed_sources.make_synth = [inner = mixed_sources.make_synth](
                                   BankKind bank, std::uint32_t rate,
                                   std::uint16_t voices) -> std::expected<std::unique_ptr<SynthSource>, std::string> {
        auto source = inner(bank, rate, voices);
        if (!source) return std::unexpected(source.error());
        return std::make_unique<AlwaysMixed>(std::move(*source));
    };
    PartInstrument resting = build(PartRole::Drums);
    auto built = build_part_instrument(PartRole::Drums, 48000, {}, mixed_sources);
    ASSERT_TRUE(built);
    PartInstrument mixed = std::move(*built);
    struct Step {
        std::size_t frames;
        std::uint8_t key;  // 0: no note
        std::int8_t pan;
        std::int8_t db;
    };
    // State carries over from step to step. The one-frame third step leaves 239 frames of its
    // ramp, so key 36 lands mid-ramp, and its 517 frames cross the 512-frame chunk. Key 49 lands
    // with 190 frames of the next ramp left. From the 700-frame step on, pan and level are back at
    // 0, the unity gain case.
    constexpr Step steps[] = {{300, 0, 40, 0},  {100, 38, 40, 0},  {1, 0, -100, 12}, {517, 36, -100, 12},
                              {50, 0, 0, 12},   {4000, 49, 0, 12}, {256, 0, 0, -3},  {13, 42, 0, -3},
                              {9000, 0, 0, -3}, {700, 38, 0, 0},   {300, 36, 0, 0},  {1500, 42, 0, 0},
                              {9000, 0, 0, 0}};
    std::vector<float> a_left(9000), a_right(9000), b_left(9000), b_right(9000);
    for (const Step& step : steps) {
        KitMix mix;
        for (Channel& channel : mix.channels) channel.pan = step.pan, channel.db = step.db;
        for (PartInstrument* kit : {&resting, &mixed}) {
            // Both kits must get the same mix and note in the same order before either renders, or
            // their ramps would part for reasons the test is not about.
            apply_channel_mix(*kit, mix);
            if (step.key) part_note(*kit, {step.key, step.key, 127, 0, false, 0}, true);
        }
        render_part_instrument(resting, a_left.data(), step.frames, a_right.data(), step.frames);
        render_part_instrument(mixed, b_left.data(), step.frames, b_right.data(), step.frames);
        // Comparing bytes is stricter than comparing floats, which would take -0.0 and +0.0 as
        // equal.
        ASSERT_EQ(std::memcmp(a_left.data(), b_left.data(), step.frames * sizeof(float)), 0) << step.frames;
        ASSERT_EQ(std::memcmp(a_right.data(), b_right.data(), step.frames * sizeof(float)), 0) << step.frames;
    }
}

// A source that sounds -0.0 on every frame, as FluidSynth writes a negative sum too small for a float.
class NegativeZeros final : public SynthSource {
public:
    void note_on(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) override {}
    void note_off(std::uint8_t, std::uint8_t) override {}
    void notes_off(bool) override {}
    bool render(float* left, float* right, std::size_t frames) override {
        std::fill_n(left, frames, -0.0f);
        std::fill_n(right, frames, -0.0f);
        return true;
    }
};

// A kit sums its channels from +0.0, so a channel's -0.0 comes out +0.0, whether the channel
// renders straight into the sum (unity gain) or is mixed into it.
TEST(KitSum, AChannelsNegativeZerosComeOutPositive) {
    // make_piano stays empty, so a drum build must not call it: an empty std::function throws.
    InstrumentSources sources;
    sources.make_synth = [](BankKind, std::uint32_t,
                            std::uint16_t) -> std::expected<std::unique_ptr<SynthSource>, std::string> {
        return std::make_unique<NegativeZeros>();
    };
    for (const std::int8_t db : {0, -6}) {
        Sound sound;
        for (Channel& channel : sound.kit.channels) channel.db = db;
        auto kit = build_part_instrument(PartRole::Drums, 48000, sound, sources);
        ASSERT_TRUE(kit);
        // 700 frames cover one full chunk and a part of 188, and the 1.0 fill means a zero found
        // below was really written.
        std::vector<float> left(700, 1.0f), right(700, 1.0f);
        render_part_instrument(*kit, left.data(), left.size(), right.data(), right.size());
        for (std::size_t i = 0; i < left.size(); ++i) {
            // All bits clear is +0.0 alone, as -0.0 has its sign bit set. Adding -0.0 to +0.0
            // gives +0.0, whereas copying it over the sum would keep the sign.
            ASSERT_EQ(std::bit_cast<std::uint32_t>(left[i]), 0u) << "db " << int(db) << ", frame " << i;
            ASSERT_EQ(std::bit_cast<std::uint32_t>(right[i]), 0u) << "db " << int(db) << ", frame " << i;
        }
    }
}

}  // namespace
}  // namespace tarvel::player
