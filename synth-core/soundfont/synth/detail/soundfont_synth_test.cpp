#include "synth-core/soundfont/synth/soundfont_synth.hpp"

#include <gtest/gtest.h>
#include <malloc.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "synth-core/soundfont/file/load_bank.hpp"
#include "synth-core/soundfont/synth/detail/synth_state.hpp"
#include "test-support/soundfont/fixture_kit.hpp"

namespace tarvel::synth {
namespace {

constexpr std::uint8_t drum_channel = 9;

std::shared_ptr<const SoundFontBank> fixture_bank() {
    static const auto bank = *load_soundfont_bank(test_support::fixture_soundfont());
    return bank;
}

SoundFontSynth make_synth(std::int32_t rate, std::uint32_t voices = 16) {
    auto synth = new_soundfont_synth(fixture_bank(), rate, voices);
    if (!synth) throw std::runtime_error(display(synth.error()));
    return std::move(*synth);
}

struct Stereo {
    std::vector<float> left, right;
};

Stereo render(SoundFontSynth& synth, std::size_t frames, std::size_t block = 256) {
    Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
    for (std::size_t at = 0; at < frames; at += block) {
        const std::size_t n = std::min(block, frames - at);
        render_soundfont_synth(synth, std::span(out.left).subspan(at, n), std::span(out.right).subspan(at, n));
    }
    return out;
}

float peak(const std::vector<float>& samples) {
    float p = 0.0f;
    for (float s : samples) p = std::max(p, std::fabs(s));
    return p;
}

TEST(NewSoundFontSynth, ChecksRateAndPolyphony) {
    struct Case {
        const char* name;
        std::int32_t rate;
        std::uint32_t voices;
        bool builds;
    };
    constexpr Case cases[] = {
        {"16 voices at 48 kHz", 48000, 16, true}, {"4 voices", 48000, 4, false},     {"8 voices", 48000, 8, true},
        {"256 voices", 48000, 256, true},         {"257 voices", 48000, 257, false}, {"15,999 Hz", 15999, 16, false},
        {"16,000 Hz", 16000, 16, true},           {"192,000 Hz", 192000, 16, true},  {"192,001 Hz", 192001, 16, false},
        {"negative rate", -48000, 16, false},
    };
    for (const Case& c : cases) {
        auto synth = new_soundfont_synth(fixture_bank(), c.rate, c.voices);
        EXPECT_EQ(synth.has_value(), c.builds) << c.name;
        if (!synth) {
            EXPECT_TRUE(std::holds_alternative<synth_error::InvalidInput>(synth.error())) << c.name;
        }
    }
}

// A process may drop every synthesizer and build again (a new device rate, a plug-in set up anew).
// FluidSynth's DLS loader starts a library with the first live synthesizer and stops it with the
// last, and each restart left that library's tables some kilobytes larger: reachable, so no leak
// check saw it, and growing with every rebuild. The heap in use must come back to about where it
// was (a restart cost some 3 KB a rebuild; what stays now is a few bytes of allocator noise).
TEST(NewSoundFontSynth, RebuildingAfterTheLastSynthIsGoneHoldsNoMoreHeap) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "the sanitizer's allocator keeps no glibc heap counts";
#endif
    const auto build_and_drop = [] { (void)make_synth(48000); };
    build_and_drop();  // whatever FluidSynth sets up once per process
    const std::size_t before = mallinfo2().uordblks;
    constexpr int rebuilds = 20;
    for (int n = 0; n < rebuilds; ++n) build_and_drop();
    const std::size_t after = mallinfo2().uordblks;
    EXPECT_LE(after, before + 256 * rebuilds) << "grew by " << (after - before) / rebuilds << " bytes per rebuild";
}

TEST(RenderSoundFontSynth, FillsTheCommonLengthAndSilencesTheRest) {
    SoundFontSynth synth = make_synth(48000);
    soundfont_note_on(synth, drum_channel, 0, 38, 120);
    std::vector<float> left(256, 7.0f), right(200, 7.0f);
    render_soundfont_synth(synth, left, right);
    EXPECT_GT(peak(std::vector(left.begin(), left.begin() + 200)), 0.0f) << "the hit sounds";
    EXPECT_TRUE(std::all_of(left.begin() + 200, left.end(), [](float s) { return s == 0.0f; }));
    EXPECT_TRUE(std::none_of(right.begin(), right.end(), [](float s) { return s == 7.0f; }));
}

TEST(SoundFontNoteOn, DropsNotesOutsideMidiRanges) {
    struct Case {
        const char* name;
        std::uint8_t channel, program, key, velocity;
        bool sounds;
    };
    constexpr Case cases[] = {
        {"snare on the drum channel", 9, 0, 38, 100, true},
        {"channel 16", 16, 0, 38, 100, false},
        {"key 128", 9, 0, 128, 100, false},
        {"velocity 128", 9, 0, 38, 128, false},
        {"program 128", 9, 128, 38, 100, false},
        {"velocity 0 is a note-off", 9, 0, 38, 0, false},
    };
    for (const Case& c : cases) {
        SoundFontSynth synth = make_synth(48000);
        soundfont_note_on(synth, c.channel, c.program, c.key, c.velocity);
        EXPECT_EQ(peak(render(synth, 4800).left) > 0.0f, c.sounds) << c.name;
    }
}

// Whatever the blocks, and whether the synthesizer's engine was made ahead of its build (the first)
// or by it (the second).
TEST(SoundFontSynth, SameNotesGiveTheSameSamplesBitForBit) {
    warm_soundfont_synthesis(44100, 16, 1);
    SoundFontSynth first = make_synth(44100), second = make_synth(44100);
    for (SoundFontSynth* synth : {&first, &second}) {
        soundfont_note_on(*synth, drum_channel, 1, 36, 110);
        soundfont_note_on(*synth, drum_channel, 2, 42, 90);
    }
    const Stereo a = render(first, 20000, 300), b = render(second, 20000, 77);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

// FluidSynth started and a bank's voice plan made on other threads, while synthesizers are built on
// that bank (a fresh one, which nothing has planned yet): each build sounds as one on a bank that
// was never planned ahead.
TEST(SoundFontSynth, StartAndPlanAheadOnOtherThreadsGiveTheSameSamples) {
    const auto played = [](const std::shared_ptr<const SoundFontBank>& bank) {
        auto synth = new_soundfont_synth(bank, 48000, 16);
        if (!synth) throw std::runtime_error(display(synth.error()));
        soundfont_note_on(*synth, drum_channel, 0, 38, 120);
        soundfont_note_on(*synth, drum_channel, 3, 46, 70);
        return render(*synth, 12000);
    };
    const Stereo expected = played(fixture_bank());
    ASSERT_GT(peak(expected.left), 0.0f);
    const std::shared_ptr<const SoundFontBank> fresh = *load_soundfont_bank(test_support::fixture_soundfont());
    std::vector<Stereo> heard(4);
    {
        std::thread start(start_soundfont_synthesis);
        std::thread plan([&] { plan_soundfont_voices(fresh); });
        std::vector<std::thread> builds;
        for (Stereo& h : heard) builds.emplace_back([&] { h = played(fresh); });
        for (std::thread& build : builds) build.join();
        plan.join();
        start.join();
    }
    plan_soundfont_voices(fresh);  // planned again: the plan it has
    plan_soundfont_voices(nullptr);
    heard.push_back(played(fresh));
    for (const Stereo& h : heard) {
        EXPECT_EQ(h.left, expected.left);
        EXPECT_EQ(h.right, expected.right);
    }
}

// Synthesizers on one bank share its zone tables: one playing beside another, and going on after
// the other is dropped mid-note, sounds as it does alone.
TEST(SoundFontSynth, SynthesizersOnOneBankPlayAsIfAlone) {
    const auto play = [](SoundFontSynth& synth) {
        soundfont_note_on(synth, drum_channel, 0, 38, 120);
        soundfont_note_on(synth, drum_channel, 3, 46, 70);
    };
    constexpr std::size_t half = 6000;
    SoundFontSynth alone = make_synth(48000);
    play(alone);
    const Stereo expected = render(alone, 2 * half);

    SoundFontSynth kept = make_synth(48000);
    auto dropped = std::make_optional(make_synth(48000));
    play(kept);
    play(*dropped);
    soundfont_note_on(*dropped, drum_channel, 1, 36, 127);
    Stereo heard = render(kept, half);
    (void)render(*dropped, half);
    dropped.reset();
    const Stereo rest = render(kept, half);
    heard.left.insert(heard.left.end(), rest.left.begin(), rest.left.end());
    heard.right.insert(heard.right.end(), rest.right.begin(), rest.right.end());
    ASSERT_GT(peak(expected.left), 0.0f);
    EXPECT_EQ(heard.left, expected.left);
    EXPECT_EQ(heard.right, expected.right);
}

TEST(SoundFontNotesOff, ImmediateSilencesAtOnceAndReleaseLetsVoicesDecay) {
    SoundFontSynth cut = make_synth(48000), released = make_synth(48000);
    for (SoundFontSynth* synth : {&cut, &released}) {
        soundfont_note_on(*synth, drum_channel, 0, 49, 127);  // a long crash
        (void)render(*synth, 4800);
    }
    soundfont_notes_off(cut, true);
    soundfont_notes_off(released, false);
    const Stereo after_cut = render(cut, 4800);
    EXPECT_EQ(peak(after_cut.left), 0.0f);
    EXPECT_EQ(peak(after_cut.right), 0.0f);
    EXPECT_GT(peak(render(released, 480).left), 0.0f) << "a released voice still rings for a moment";
}

// Above 96 kHz FluidSynth runs at half the rate: every other output frame is the half-rate frame
// delayed by the upsampler, so a 192 kHz synthesizer and a 96 kHz one agree sample for sample there.
TEST(SoundFontSynth, AboveNinetySixKilohertzUpsamplesAHalfRateSynth) {
    SoundFontSynth full = make_synth(192000), half = make_synth(96000);
    soundfont_note_on(full, drum_channel, 0, 38, 110);
    soundfont_note_on(half, drum_channel, 0, 38, 110);
    const Stereo up = render(full, 19200, 100), base = render(half, 9600, 64);
    constexpr std::size_t delay = 16;  // half-rate frames of the filter's centre
    for (std::size_t m = delay; m < 9600; ++m) {
        ASSERT_EQ(up.left[2 * m], base.left[m - delay]) << m;
        ASSERT_EQ(up.right[2 * m], base.right[m - delay]) << m;
    }
    const float base_peak = peak(base.left), up_peak = peak(up.left);
    EXPECT_NEAR(up_peak, base_peak, 0.1f * base_peak) << "the interpolated frames stay in scale";
}

// The upsampled frames come a half-rate step at a time; however the host's blocks cut through
// those steps (single frames, odd sizes, more than a step), the samples are the same.
TEST(SoundFontSynth, AboveNinetySixKilohertzBlockSizesGiveTheSameSamples) {
    const auto played = [](std::size_t block) {
        SoundFontSynth synth = make_synth(192000);
        soundfont_note_on(synth, drum_channel, 0, 38, 110);
        soundfont_note_on(synth, drum_channel, 1, 42, 90);
        return render(synth, 4000, block);
    };
    const Stereo whole = played(4000);
    for (const std::size_t block : {1u, 77u, 128u, 129u, 300u}) {
        const Stereo cut = played(block);
        EXPECT_EQ(cut.left, whole.left) << "block " << block;
        EXPECT_EQ(cut.right, whole.right) << "block " << block;
    }
}

// FluidSynth asked for every frame through a synthesizer's own FluidSynth objects (and, above
// 96 kHz, the same upsampler in whole half-rate steps): what a synthesizer that never passes over
// silence hands out.
class EveryFrame {
public:
    explicit EveryFrame(SoundFontSynth& synth) : s_(synth.state()) {}
    void render(std::span<float> left, std::span<float> right) {
        if (!s_.half_rate) {
            fluid_synth_write_float(s_.synth, static_cast<int>(left.size()), left.data(), 0, 1, right.data(), 0, 1);
            return;
        }
        for (std::size_t i = 0; i < left.size(); ++i) {
            if (read_ == full_left_.size()) {
                fluid_synth_write_float(s_.synth, static_cast<int>(half_left_.size()), half_left_.data(), 0, 1,
                                        half_right_.data(), 0, 1);
                upsampler_.process(half_left_, half_right_, full_left_, full_right_);
                read_ = 0;
            }
            left[i] = full_left_[read_];
            right[i] = full_right_[read_++];
        }
    }

private:
    detail::SoundFontSynthState& s_;
    detail::HalfBandUpsampler upsampler_;
    std::array<float, detail::fluid_step_frames> half_left_{}, half_right_{};
    std::array<float, 2 * detail::fluid_step_frames> full_left_{}, full_right_{};
    std::size_t read_ = full_left_.size();
};

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// Hits, releases and both kinds of notes-off with rests long enough for every voice to die, in
// blocks of random sizes, half of them first offered to rest: the synthesizer that passes over its
// silences (written or not) hands out the same bits (signed zeros included) as FluidSynth
// rendering every frame, so its notes land on the same frames; it only rests when a render would
// have written silence. Mixed into buffers that already hold sound, each sample is what they held
// plus that frame, one float addition, and silence leaves them as they were.
struct PassingOverSilenceCase {
    std::int32_t rate;
    bool mixed;
};

class PassingOverSilence : public testing::TestWithParam<PassingOverSilenceCase> {};

TEST_P(PassingOverSilence, GivesTheSamplesOfRenderingEveryFrame) {
    const auto [rate, mixed] = GetParam();
    SoundFontSynth skipping = make_synth(rate), reference = make_synth(rate);
    EveryFrame every_frame(reference);
    std::mt19937 draw(41);
    const std::size_t total = static_cast<std::size_t>(rate) * 12;
    // What a mix lands on: another source's sound, with runs of silence between. (Its zeros are
    // +0.0, which adding a frame of silence of either sign leaves as it is.)
    Stereo before{std::vector<float>(total), std::vector<float>(total)};
    if (mixed) {
        for (std::size_t i = 0; i < total; ++i) {
            const float tone = (i / 4096) % 3 == 0 ? 0.0f : 0.3f * std::sin(static_cast<float>(i) * 0.01f);
            before.left[i] = tone;
            before.right[i] = tone == 0.0f ? 0.0f : -tone;
        }
    }
    Stereo ours = before;
    Stereo theirs{std::vector<float>(total), std::vector<float>(total)};
    std::size_t silent_blocks = 0, rested_blocks = 0;
    for (std::size_t at = 0; at < total;) {
        const int action = std::uniform_int_distribution<int>(0, 9)(draw);
        const auto key = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(35, 59)(draw));
        const auto program = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(0, 3)(draw));
        const auto velocity = static_cast<std::uint8_t>(std::uniform_int_distribution<int>(20, 127)(draw));
        const bool immediate = draw() % 2 == 0;
        for (SoundFontSynth* synth : {&skipping, &reference}) {
            if (action < 5) soundfont_note_on(*synth, drum_channel, program, key, velocity);
            else if (action < 7) soundfont_note_off(*synth, drum_channel, key);
            else if (action == 7) soundfont_notes_off(*synth, immediate);
        }
        // Mostly short blocks, now and then a rest of up to a second and a half.
        std::size_t frames = std::uniform_int_distribution<std::size_t>(1, 700)(draw);
        if (action >= 8)
            frames = std::uniform_int_distribution<std::size_t>(1, static_cast<std::size_t>(rate) * 3 / 2)(draw);
        frames = std::min(frames, total - at);
        for (std::size_t done = 0; done < frames;) {
            const std::size_t block = std::min<std::size_t>(frames - done, 512);
            const auto left = std::span(ours.left).subspan(at + done, block),
                       right = std::span(ours.right).subspan(at + done, block);
            const auto left_before = std::span(before.left).subspan(at + done, block);
            if (draw() % 2 == 0 && rest_soundfont_synth(skipping, block)) {
                ++rested_blocks;  // its frames stay as they were
            } else if (!(mixed ? mix_soundfont_synth(skipping, left, right)
                               : render_soundfont_synth(skipping, left, right))) {
                ++silent_blocks;
                const auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
                EXPECT_TRUE(std::ranges::equal(left, left_before, {}, bits, bits));
            }
            every_frame.render(std::span(theirs.left).subspan(at + done, block),
                               std::span(theirs.right).subspan(at + done, block));
            done += block;
        }
        at += frames;
    }
    EXPECT_GT(silent_blocks, 5u) << "rests were passed over";
    EXPECT_GT(rested_blocks, 5u) << "rests were let pass unwritten";
    EXPECT_GT(peak(theirs.left), 0.0f);
    if (mixed) {
        for (std::size_t i = 0; i < total; ++i) {
            theirs.left[i] += before.left[i];
            theirs.right[i] += before.right[i];
        }
    }
    EXPECT_TRUE(same_bits(ours.left, theirs.left));
    EXPECT_TRUE(same_bits(ours.right, theirs.right));
}

INSTANTIATE_TEST_SUITE_P(Rates, PassingOverSilence,
                         testing::Values(PassingOverSilenceCase{44100, false}, PassingOverSilenceCase{48000, false},
                                         PassingOverSilenceCase{192000, false}, PassingOverSilenceCase{44100, true},
                                         PassingOverSilenceCase{48000, true}, PassingOverSilenceCase{192000, true}),
                         [](const testing::TestParamInfo<PassingOverSilenceCase>& info) {
                             return std::to_string(info.param.rate) + (info.param.mixed ? "Mixed" : "Rendered");
                         });

// A bank of one looped zone over a 64-point sample: the header, its generators and modulators vary.
struct EarlyBoundsCase {
    const char* name;
    SoundFontSampleHeader header;
    std::vector<SoundFontGenerator> generators;
    std::vector<SoundFontModulator> modulators;
};

std::shared_ptr<const SoundFontBank> one_zone_bank(const EarlyBoundsCase& c) {
    auto bank = std::make_shared<SoundFontBank>();
    bank->samples.resize(c.header.end);
    for (std::size_t i = 0; i < bank->samples.size(); ++i)
        bank->samples[i] = static_cast<std::int16_t>(i % 2 ? 12000 : -12000);
    bank->sample_headers = {c.header};
    SoundFontZone zone{c.generators, c.modulators};
    zone.generators.push_back({54, 1});  // loops until its end
    zone.generators.push_back({generator::sample_id, 0});
    bank->instruments = {{"early", {zone}}};
    bank->presets = {{"early", 0, 0, 0, 0, 0, {{{{generator::instrument, 0}}, {}}}}};
    return bank;
}

SoundFontSampleHeader header(std::uint32_t start, std::uint32_t loop_start, std::uint32_t loop_end, std::uint32_t rate,
                             std::uint8_t root = 10) {
    return {"early", start, 64, loop_start, loop_end, rate, root, 0, 0, 1};
}

// Loops and ends at a sample's first points, from the header, from offset generators or from a
// velocity modulator on the loop's end, played at the top key: the voices sound for a second,
// nothing reads past the sample and every frame is finite.
TEST(SoundFontSynth, LoopsAndEndsAtTheFirstPointsOfASamplePlayWithinIt) {
    const auto offset = [](std::uint16_t oper, int points) {
        return SoundFontGenerator{oper, static_cast<std::uint16_t>(points)};
    };
    const EarlyBoundsCase cases[] = {
        {"header loop on the first two points", header(1, 0, 3, 44100), {}, {}},
        {"loop moved there by its offsets", header(0, 20, 40, 44100), {offset(2, -20), offset(3, -38)}, {}},
        {"end moved onto the second point", header(0, 20, 40, 44100), {offset(1, -62), {54, 0}}, {}},
        {"loop end moved there by velocity", header(0, 2, 40, 44100), {}, {{2, 3, -100, 0, 0}}},
    };
    for (const EarlyBoundsCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto synth = new_soundfont_synth(one_zone_bank(c), 48000, 16);
        ASSERT_TRUE(synth) << display(synth.error());
        for (const std::uint8_t key : {60, 127}) soundfont_note_on(*synth, 0, 0, key, 127);
        const Stereo out = render(*synth, 48000);
        EXPECT_TRUE(std::ranges::all_of(out.left, [](float s) { return std::isfinite(s); }));
        EXPECT_TRUE(std::ranges::all_of(out.right, [](float s) { return std::isfinite(s); }));
    }
}

}  // namespace
}  // namespace tarvel::synth

namespace tarvel::synth {
namespace {

// Up to the highest rate recordings are made at a header plays; above it, as at rate 0, it is
// damaged and its zones start nothing.
TEST(SoundFontSynth, SampleRatesAboveAnyRecordingsAreUnplayable) {
    const struct {
        std::uint32_t rate;
        bool sounds;
    } cases[] = {{400, true}, {768000, true}, {768001, false}, {1685024105, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        auto synth = new_soundfont_synth(one_zone_bank({"rate", header(0, 8, 40, c.rate), {}, {}}), 48000, 16);
        ASSERT_TRUE(synth) << display(synth.error());
        soundfont_note_on(*synth, 0, 0, 60, 127);
        std::vector<float> left(512), right(512);
        EXPECT_EQ(render_soundfont_synth(*synth, left, right), c.sounds);
    }
}

}  // namespace
}  // namespace tarvel::synth

namespace tarvel::synth {
namespace {

// A looped zone keeps sounding a second on; one whose tuning steps over its 32-point loop dozens
// of times a frame (where FluidSynth would wrap it back once a pass) plays through to its end.
TEST(SoundFontSynth, AZoneThatStepsOverItsLoopPlaysThroughToItsEnd) {
    const struct {
        const char* name;
        std::vector<SoundFontGenerator> generators;
        bool sounds_on;
    } cases[] = {
        {"at its own pitch", {}, true},
        {"an octave up", {{51, 12}}, true},
        {"ten octaves up", {{51, 120}}, false},
        {"twelve octaves a key", {{56, 1200}}, false},
        {"a pitch envelope of ten octaves", {{7, 12000}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto synth =
            new_soundfont_synth(one_zone_bank({c.name, header(0, 8, 40, 44100, 60), c.generators, {}}), 48000, 16);
        ASSERT_TRUE(synth) << display(synth.error());
        soundfont_note_on(*synth, 0, 0, 61, 127);
        render(*synth, 48000);
        std::vector<float> left(512), right(512);
        EXPECT_EQ(render_soundfont_synth(*synth, left, right), c.sounds_on);
    }
}

}  // namespace
}  // namespace tarvel::synth
