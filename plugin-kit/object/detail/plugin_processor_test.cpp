#include "plugin-kit/object/detail/plugin_processor.hpp"

#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <cmath>
#include <latch>
#include <map>
#include <random>
#include <thread>

#include "base-core/invariant.hpp"
#include "plugin-kit/com/entry_guard.hpp"
#include "test-support/heap/heap_counter.hpp"
#include "test-support/scores/test_scores.hpp"
#include "test-support/vst_plugin/plugin_harness.hpp"

namespace tarvel::vst {
namespace {

using test_support::HostClock;
using test_support::PluginUnderTest;
using test_support::ProcessBlock;
using test_support::QueuePoints;
using test_support::RecordingEvents;
using test_support::ScriptedChanges;

// At 120 BPM and 48 kHz the test groove's eighth notes are 12000 frames apart: hi-hats (key 42), with
// a kick (key 36) instead every second beat; the first kick starts at frame 0 and lasts 3000 frames.
constexpr std::int32_t eighth_frames = 12000;

struct ProcessTest : ::testing::Test {
    PluginUnderTest plugin;
    vst3host::ComPtr<RecordingEvents> events = RecordingEvents::create();

    void SetUp() override { ASSERT_TRUE(plugin.start()); }
    void TearDown() override { set_entry_fault_hook(nullptr); }

    vst3::tresult run(ProcessBlock& block) {
        block.data.outputEvents = events.get();
        return plugin.processor->process(block.data);
    }
    // Note-ons as (offset, key).
    std::vector<std::pair<std::int32_t, std::int16_t>> note_ons() const {
        std::vector<std::pair<std::int32_t, std::int16_t>> out;
        for (const vst3::Event& e : events->events) {
            if (e.type == vst3::kNoteOnEvent) out.emplace_back(e.sampleOffset, e.noteOn.pitch);
        }
        return out;
    }
};

// A host written in C passes a null pointer where the interface takes a reference; C++ cannot form
// that reference, so the call goes through the method table as such a host makes it.
vst3::tresult process_without_data(vst3::IAudioProcessor& processor) {
    using ProcessEntry = vst3::tresult (*)(vst3::IAudioProcessor*, vst3::ProcessData*);
    constexpr std::size_t process_slot = 9;  // FUnknown's three, then the processor's seventh
    void** table = *reinterpret_cast<void***>(&processor);
    return reinterpret_cast<ProcessEntry>(table[process_slot])(&processor, nullptr);
}

bool silent_with_flags(const ProcessBlock& block) {
    const auto zero = [](float s) { return s == 0.0f; };
    return std::all_of(block.left.begin(), block.left.end(), zero) &&
           std::all_of(block.right.begin(), block.right.end(), zero) && block.bus.silenceFlags == 3;
}

bool untouched(const ProcessBlock& block) {
    const auto poison = [](float s) { return s == 7.0f; };
    return std::all_of(block.left.begin(), block.left.end(), poison) && block.bus.silenceFlags == 0;
}

TEST_F(ProcessTest, RefusesBlocksItCannotRenderAndWritesNothing) {
    struct Case {
        const char* name;
        void (*spoil)(ProcessBlock& block);
    };
    const Case cases[] = {
        {"negative frames", [](ProcessBlock& b) { b.data.numSamples = -1; }},
        {"more than the set-up's block", [](ProcessBlock& b) { b.data.numSamples = 4097; }},
        {"two output buses", [](ProcessBlock& b) { b.data.numOutputs = 2; }},
        {"one channel", [](ProcessBlock& b) { b.bus.numChannels = 1; }},
        {"64-bit samples", [](ProcessBlock& b) { b.data.symbolicSampleSize = vst3::kSample64; }},
        {"no bus array", [](ProcessBlock& b) { b.data.outputs = nullptr; }},
        {"no channel array", [](ProcessBlock& b) { b.bus.channelBuffers32 = nullptr; }},
        {"a missing channel", [](ProcessBlock& b) { b.channels[1] = nullptr; }},
        {"overlapping channels", [](ProcessBlock& b) { b.channels[1] = b.channels[0] + 100; }},
        {"a misaligned channel",
         [](ProcessBlock& b) { b.channels[1] = reinterpret_cast<float*>(reinterpret_cast<char*>(b.channels[1]) + 2); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProcessBlock block(512);
        block.poison_buffers();
        c.spoil(block);
        EXPECT_EQ(run(block), vst3::kInvalidArgument);
        block.channels[0] = block.left.data();
        block.channels[1] = block.right.data();
        EXPECT_TRUE(untouched(block));
    }
    EXPECT_EQ(process_without_data(*plugin.processor), vst3::kInvalidArgument);
    EXPECT_TRUE(events->events.empty());
}

TEST_F(ProcessTest, ABlockOfNoFramesOnlyTakesTheVolumeAtOffsetZero) {
    plugin.component->setActive(0);  // whatever the activation state
    auto changes = ScriptedChanges::of({QueuePoints{0, {{0, 0.3}, {0, 0.9}}}});
    ProcessBlock block(0);
    block.data.numOutputs = 0;
    block.data.inputParameterChanges = changes.get();
    EXPECT_EQ(run(block), vst3::kResultOk);
    EXPECT_FLOAT_EQ(plugin.control->level->target_gain(), 0.3f);  // only the first point qualifies
}

TEST_F(ProcessTest, VolumePointsAreTakenInOrderFromTheFirstVolumeQueue) {
    struct Case {
        const char* name;
        std::vector<std::optional<QueuePoints>> queues;
        float target;
    };
    std::vector<std::optional<QueuePoints>> many(64, QueuePoints{5, {{0, 0.1}}});
    many.push_back(QueuePoints{0, {{0, 0.2}}});  // the 65th queue is never looked at
    const Case cases[] = {
        {"two points", {QueuePoints{0, {{64, 0.5}, {128, 1.0}}}}, 1.0f},
        {"past the block", {QueuePoints{0, {{64, 0.5}, {300, 1.0}}}}, 0.5f},
        {"behind a taken point", {QueuePoints{0, {{128, 0.5}, {64, 1.0}}}}, 0.5f},
        {"negative offset", {QueuePoints{0, {{-1, 0.5}}}}, 0.85f},
        {"not finite", {QueuePoints{0, {{10, 0.4}, {20, std::nan("")}}}}, 0.4f},
        {"clamped", {QueuePoints{0, {{10, 3.0}}}}, 1.0f},
        {"points the host fails to give", {QueuePoints{0, {{10, 0.4}}, vst3::kResultFalse}}, 0.85f},
        {"only the first Volume queue",
         {std::nullopt, QueuePoints{4, {{0, 0.1}}}, QueuePoints{0, {{0, 0.6}}}, QueuePoints{0, {{0, 0.7}}}},
         0.6f},
        {"at most 64 queues", many, 0.85f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        plugin.control->level->set_target_gain(0.85f);
        auto changes = ScriptedChanges::of(c.queues);
        ProcessBlock block(256);
        block.data.inputParameterChanges = changes.get();
        EXPECT_EQ(run(block), vst3::kResultOk);
        EXPECT_FLOAT_EQ(plugin.control->level->target_gain(), c.target);
    }
}

TEST_F(ProcessTest, InactiveOrStoppedGivesSilence) {
    ProcessBlock block(512);
    plugin.processor->setProcessing(0);
    block.poison_buffers();
    EXPECT_EQ(run(block), vst3::kResultOk);
    EXPECT_TRUE(silent_with_flags(block));
    plugin.component->setActive(0);
    block.poison_buffers();
    EXPECT_EQ(run(block), vst3::kResultOk);
    EXPECT_TRUE(silent_with_flags(block));
    EXPECT_TRUE(events->events.empty());
}

TEST_F(ProcessTest, NotesGoToTheEventOutputOnTheHostsGrid) {
    ProcessBlock block(4096);
    block.set_clock({.tempo = 120.0, .quarter_notes = 0.0});
    EXPECT_EQ(run(block), vst3::kResultOk);
    EXPECT_EQ(block.bus.silenceFlags, 0u);
    ASSERT_EQ(note_ons(), (std::vector<std::pair<std::int32_t, std::int16_t>>{{0, 36}}));
    const vst3::Event& kick = events->events[0];
    EXPECT_EQ(kick.busIndex, 0);
    EXPECT_EQ(kick.flags, 0);
    EXPECT_EQ(kick.noteOn.channel, 9);  // the drum channel
    EXPECT_EQ(kick.noteOn.noteId, -1);
    EXPECT_FLOAT_EQ(kick.noteOn.velocity, 100.0f / 127.0f);

    // Half a beat later, two blocks on: the hi-hat lands where the host's position says.
    events->events.clear();
    ProcessBlock later(4096);
    const double start_beats = 11000.0 / 24000.0;
    later.set_clock({.tempo = 120.0, .quarter_notes = start_beats});
    EXPECT_EQ(run(later), vst3::kResultOk);
    ASSERT_FALSE(note_ons().empty());
    EXPECT_EQ(note_ons().front(), (std::pair<std::int32_t, std::int16_t>{eighth_frames - 11000, 42}));
    const vst3::Event* hat = &events->events.back();
    for (const vst3::Event& e : events->events)
        if (e.type == vst3::kNoteOnEvent) hat = &e;
    EXPECT_DOUBLE_EQ(hat->ppqPosition, start_beats + 1000.0 / 24000.0);
}

TEST_F(ProcessTest, WithoutProjectTimeEveryEventHasPositionZero) {
    ProcessBlock block(4096);
    block.set_clock({.tempo = 120.0, .position_valid = false});
    for (int i = 0; i < 4; ++i) ASSERT_EQ(run(block), vst3::kResultOk);
    ASSERT_FALSE(events->events.empty());
    for (const vst3::Event& e : events->events) EXPECT_EQ(e.ppqPosition, 0.0);
}

TEST_F(ProcessTest, AStopAndRestartEndsTheSoundingNotesAtOffsetZero) {
    ProcessBlock block(512);
    ASSERT_EQ(run(block), vst3::kResultOk);
    events->events.clear();
    plugin.processor->setProcessing(0);
    plugin.processor->setProcessing(1);
    block.set_clock({.tempo = 120.0, .quarter_notes = 512.0 / 24000.0});
    ASSERT_EQ(run(block), vst3::kResultOk);
    ASSERT_FALSE(events->events.empty());
    EXPECT_EQ(events->events[0].type, vst3::kNoteOffEvent);
    EXPECT_EQ(events->events[0].sampleOffset, 0);
    EXPECT_EQ(events->events[0].noteOff.pitch, 36);
}

TEST_F(ProcessTest, BusSwitchesSilenceTheAudioOrDropTheEvents) {
    plugin.component->activateBus(vst3::kAudio, vst3::kOutput, 0, 0);
    ProcessBlock block(512);
    EXPECT_EQ(run(block), vst3::kResultOk);
    EXPECT_TRUE(silent_with_flags(block));
    EXPECT_EQ(note_ons().size(), 1u);  // rendered all the same

    plugin.component->activateBus(vst3::kAudio, vst3::kOutput, 0, 1);
    plugin.component->activateBus(vst3::kEvent, vst3::kOutput, 0, 0);
    events->events.clear();
    ProcessBlock next(4096);
    next.set_clock({.tempo = 120.0, .quarter_notes = 512.0 / 24000.0});
    for (int i = 0; i < 4; ++i) EXPECT_EQ(run(next), vst3::kResultOk);
    EXPECT_TRUE(events->events.empty());
}

TEST_F(ProcessTest, TheFollowFlagDecidesWhoseTransportPlays) {
    struct Case {
        const char* name;
        std::uint8_t follow;
        bool player_playing;
        bool host_playing;
        std::int32_t mode;
        bool notes;
        bool level_playing_after;
    };
    const Case cases[] = {
        {"following a playing host", 1, false, true, vst3::kRealtime, true, true},
        {"following a stopped host", 1, true, false, vst3::kRealtime, false, false},
        {"the player's own play, real time", 0, true, false, vst3::kRealtime, true, true},
        {"the player's own play, offline", 0, true, true, vst3::kOffline, false, true},
        {"the player stopped", 0, false, true, vst3::kRealtime, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PluginUnderTest fresh;
        ASSERT_TRUE(fresh.start());
        fresh.control->follow->store(c.follow);
        fresh.control->level->set_playing(c.player_playing);
        auto list = RecordingEvents::create();
        ProcessBlock block(512);
        block.set_clock({.tempo = 120.0, .quarter_notes = 0.0, .playing = c.host_playing});
        block.data.processMode = c.mode;
        block.data.outputEvents = list.get();
        EXPECT_EQ(fresh.processor->process(block.data), vst3::kResultOk);
        EXPECT_EQ(!list->events.empty(), c.notes);
        EXPECT_EQ(fresh.control->level->playing(), c.level_playing_after);
    }
}

TEST_F(ProcessTest, WithoutOutputsThePartStillAdvances) {
    ProcessBlock block(4096);
    block.data.numOutputs = 0;
    block.data.outputs = nullptr;
    block.set_clock({.tempo = 120.0, .position_valid = false});
    for (int i = 0; i < 6; ++i) ASSERT_EQ(run(block), vst3::kResultOk);
    // 24576 frames: the kick at 0, hi-hats at 12000 and 24000, each reported within its own block
    EXPECT_EQ(note_ons(),
              (std::vector<std::pair<std::int32_t, std::int16_t>>{{0, 36}, {12000 - 8192, 42}, {24000 - 20480, 42}}));
    EXPECT_GT(plugin.control->level->peak(), 0.0f);
}

TEST_F(ProcessTest, AllocatesLocksAndLeavesTheHostsControlWordAsItWas) {
    ProcessBlock block(512);
    auto changes = ScriptedChanges::of({QueuePoints{0, {{64, 0.5}, {128, 1.0}}}});
    block.data.inputParameterChanges = changes.get();
    ASSERT_EQ(run(block), vst3::kResultOk);  // the first block takes the rack and score
    // The control bits (rounding, masks, flush modes); the low six are sticky exception flags that
    // any inexact operation, the test's own included, may raise.
    constexpr unsigned control_bits = ~0x3Fu;
    const unsigned host_word = _mm_getcsr() & control_bits;
    test_support::reset_armed_counts();
    for (int i = 0; i < 64; ++i) {
        block.set_clock({.tempo = 120.0, .quarter_notes = (i + 1) * 512.0 / 24000.0});
        test_support::arm_thread_counting();
        const vst3::tresult result = run(block);
        test_support::disarm_thread_counting();
        ASSERT_EQ(result, vst3::kResultOk);
        for (float s : block.left) ASSERT_TRUE(std::isfinite(s) && std::fpclassify(s) != FP_SUBNORMAL);
    }
    EXPECT_EQ(_mm_getcsr() & control_bits, host_word);
    if (test_support::counts_heap_calls) {
        EXPECT_EQ(test_support::armed_heap_calls(), 0u);
    }
    if (test_support::counts_lock_calls) {
        EXPECT_EQ(test_support::armed_lock_calls(), 0u);
    }
}

// A host that calls process while set-up holds the processor gets one block of silence.
TEST_F(ProcessTest, ABusyProcessorGivesSilenceAndFalse) {
    static std::latch* inside = nullptr;
    static std::latch* release = nullptr;
    std::latch entered(1), let_go(1);
    inside = &entered;
    release = &let_go;
    set_entry_fault_hook([](std::string_view entry) {
        if (entry != "IAudioProcessor::process") return;
        set_entry_fault_hook(nullptr);
        inside->count_down();
        release->wait();
    });
    std::jthread holder([&] {
        ProcessBlock held(512);
        plugin.processor->process(held.data);
    });
    entered.wait();
    ProcessBlock block(512);
    block.poison_buffers();
    EXPECT_EQ(run(block), vst3::kResultFalse);
    EXPECT_TRUE(silent_with_flags(block));
    let_go.count_down();
}

TEST_F(ProcessTest, AFaultWhileRenderingPoisonsTheProcessor) {
    set_entry_fault_hook([](std::string_view entry) {
        if (entry == "IAudioProcessor::process") base::invariant_failure("test fault");
    });
    ProcessBlock block(512);
    block.poison_buffers();
    EXPECT_EQ(run(block), vst3::kResultFalse);
    EXPECT_TRUE(silent_with_flags(block));
    set_entry_fault_hook(nullptr);
    block.poison_buffers();
    EXPECT_EQ(run(block), vst3::kResultFalse);  // poisoned from now on
    EXPECT_TRUE(silent_with_flags(block));
    plugin.component->setActive(0);
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 512, 48000};
    EXPECT_EQ(plugin.processor->setupProcessing(setup), vst3::kResultFalse);
    EXPECT_EQ(plugin.controller->getParamNormalized(0), 0.85f);  // the rest answers on
}

// What a fresh plug-in sends over a run of blocks: both channels end to end, and every event with
// its frame from the start of the run.
struct Take {
    std::vector<float> left;
    std::vector<float> right;
    std::vector<std::tuple<std::int64_t, std::uint32_t, std::int16_t, double>> events;  // frame, type, pitch, ppq
};

template <class Clock>
Take play_take(Clock clock_of_block, int blocks, std::int32_t frames,
               std::shared_ptr<const player::PreparedScore> score = nullptr) {
    auto control = std::make_shared<test_support::TestEngineControl>();
    control->score = std::move(score);
    PluginUnderTest plugin(control);
    EXPECT_TRUE(plugin.start());
    Take take;
    for (int i = 0; i < blocks; ++i) {
        auto list = RecordingEvents::create();
        ProcessBlock block(frames);
        block.set_clock(clock_of_block(i));
        block.data.outputEvents = list.get();
        EXPECT_EQ(plugin.processor->process(block.data), vst3::kResultOk);
        take.left.insert(take.left.end(), block.left.begin(), block.left.end());
        take.right.insert(take.right.end(), block.right.begin(), block.right.end());
        for (const vst3::Event& e : list->events) {
            const std::int16_t pitch = e.type == vst3::kNoteOnEvent ? e.noteOn.pitch : e.noteOff.pitch;
            take.events.emplace_back(std::int64_t(i) * frames + e.sampleOffset, e.type, pitch, e.ppqPosition);
        }
    }
    return take;
}

std::size_t sounding(const std::vector<float>& samples) {
    return static_cast<std::size_t>(std::ranges::count_if(samples, [](float s) { return s != 0.0f; }));
}

// A host that counts beats but gives no tempo we can use: its beats cannot be placed on our frames,
// so the part plays from its own clock, exactly as when the host gives no position at all.
TEST(HostTransport, APositionWithoutAUsableTempoPlaysAsNoPositionAtAll) {
    constexpr std::int32_t frames = 1000;
    constexpr int blocks = 288;  // six seconds
    const Take reference = play_take(
        [](int) { return HostClock{.tempo = 120.0, .tempo_valid = false, .position_valid = false}; }, blocks, frames);
    ASSERT_GT(sounding(reference.left), reference.left.size() / 4);
    struct Case {
        const char* name;
        double tempo;
        bool flagged;
    };
    const Case cases[] = {
        {"missing", 0.0, false},
        {"zero", 0.0, true},
        {"NaN", std::nan(""), true},
        {"1000 BPM", 1000.0, true},
        {"not flagged valid", 120.0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The host's beats run at 97 BPM from beat 3.3, off our own clock from the first block.
        const Take take = play_take(
            [&](int i) {
                return HostClock{.tempo = c.tempo,
                                 .quarter_notes = 3.3 + double(i) * frames * 97.0 / (60.0 * 48000.0),
                                 .tempo_valid = c.flagged};
            },
            blocks, frames);
        EXPECT_EQ(take.left, reference.left);
        EXPECT_EQ(take.right, reference.right);
        EXPECT_EQ(take.events, reference.events);
    }
}

// The stretches of sound between silences, as (first frame, length).
std::vector<std::pair<std::size_t, std::size_t>> sounding_stretches(const std::vector<float>& samples) {
    std::vector<std::pair<std::size_t, std::size_t>> out;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (samples[i] == 0.0f) continue;
        if (out.empty() || out.back().first + out.back().second != i) out.emplace_back(i, 0);
        ++out.back().second;
    }
    return out;
}

// A sixteenth on every beat, four keys in turn, in a one-bar loop: even at 240 BPM each hit has died
// away before the next, so every stretch of sound is one note.
std::shared_ptr<const player::PreparedScore> hit_on_every_beat() {
    std::vector<player::NoteEvent> hits;
    constexpr std::uint8_t keys[] = {36, 38, 42, 46};
    for (std::uint64_t beat = 0; beat < 4; ++beat)
        hits.push_back(test_support::note_event(beat * 480, beat * 480 + 120, keys[beat]));
    return std::make_shared<const player::PreparedScore>(
        test_support::finalized_score(player::PartRole::Drums, std::move(hits), {.length_ticks = 1920}));
}

// What real hosts send, block by block: the musical position is rounded, jittered, counted at a
// slightly different tempo, or follows a tempo map that ramps while each block carries its start
// tempo. Each take must sound as the same groove does under a host whose position is exactly our
// own extrapolation of its tempo: every note its full length, none doubled or dropped, every onset on
// the host's beat.
TEST(HostTransport, RealHostClocksAreFollowedWithoutCuts) {
    constexpr double rate = 48000.0;
    struct Case {
        const char* name;
        double (*tempo)(double seconds);
        double (*beats)(double seconds, int block);  // what the host says at the block's start
    };
    const Case cases[] = {
        {"positions in 1/1920-beat steps", [](double) { return 120.0; },
         [](double t, int) { return std::round(2.0 * t * 1920.0) / 1920.0; }},
        {"a jitter of 0.001 beat after the start", [](double) { return 120.0; },
         [](double t, int block) {
             std::mt19937 draw(static_cast<std::uint32_t>(block));
             return 2.0 * t + (block > 0 ? std::uniform_real_distribution(-0.001, 0.001)(draw) : 0.0);
         }},
        {"beats counted at 120.5 BPM, tempo 120", [](double) { return 120.0; },
         [](double t, int) { return t * 120.5 / 60.0; }},
        {"a ramp of +10 BPM/s", [](double t) { return 120.0 + 10.0 * t; },
         [](double t, int) { return 2.0 * t + t * t / 12.0; }},
        {"a ramp of +30 BPM/s", [](double t) { return 120.0 + 30.0 * t; },
         [](double t, int) { return 2.0 * t + t * t / 4.0; }},
    };
    const auto score = hit_on_every_beat();
    for (const Case& c : cases) {
        for (const std::int32_t frames : {256, 1024, 4096}) {
            SCOPED_TRACE(::testing::Message() << c.name << ", " << frames << "-frame blocks");
            const int blocks = int(4.0 * rate) / frames;
            const auto seconds = [&](int block) { return double(block) * frames / rate; };
            std::vector<double> exact{0.0};  // each block's start, extrapolated from the one before
            for (int i = 0; i < blocks; ++i)
                exact.push_back(exact.back() + c.tempo(seconds(i)) * frames / (60.0 * rate));
            const Take reference = play_take(
                [&](int i) { return HostClock{.tempo = c.tempo(seconds(i)), .quarter_notes = exact[std::size_t(i)]}; },
                blocks, frames, score);
            const Take take = play_take(
                [&](int i) { return HostClock{.tempo = c.tempo(seconds(i)), .quarter_notes = c.beats(seconds(i), i)}; },
                blocks, frames, score);

            std::map<long, int> strikes;  // beat → note-ons on it
            for (const auto& [frame, type, pitch, ppq] : take.events) {
                if (type != vst3::kNoteOnEvent) continue;
                ++strikes[std::lround(ppq)];
                const double three_ms = c.tempo(double(frame) / rate) * 0.003 / 60.0;
                EXPECT_NEAR(ppq, std::round(ppq), three_ms) << "onset off the host's beat at frame " << frame;
            }
            const double last_beat = c.beats(seconds(blocks), blocks);
            ASSERT_FALSE(strikes.empty());
            EXPECT_EQ(strikes.begin()->first, 0);
            EXPECT_GE(strikes.rbegin()->first, long(std::floor(last_beat)) - 1) << "notes dropped at the end";
            EXPECT_EQ(long(strikes.size()), strikes.rbegin()->first + 1) << "a beat without its note";
            for (const auto& [beat, count] : strikes) EXPECT_EQ(count, 1) << "beat " << beat;

            const auto heard = sounding_stretches(take.left);
            const auto expected = sounding_stretches(reference.left);
            EXPECT_EQ(heard.size(), strikes.size()) << "every note one stretch of sound";
            constexpr std::size_t two_ms = 96;
            for (std::size_t i = 0; i + 1 < std::min(heard.size(), expected.size()); ++i) {
                const std::size_t a = heard[i].second, b = expected[i].second;
                EXPECT_LE(a > b ? a - b : b - a, two_ms) << "note " << i << " sounds " << a << " frames, not " << b;
            }
        }
    }
}

// Ardour 7 sends a tempo ramp's starting tempo all through the ramp while its position ramps: the
// host runs ahead of the tempo it states, by three quarters of each block at the end of this ramp. Each
// beat's note sounds once and whole: as long as at the stated tempo, or as short as at the host's
// own pace (a cut would end it at a block's start).
TEST(HostTransport, AHostRunningAheadOfItsStatedTempoIsFollowedWithoutCuts) {
    constexpr std::int32_t frames = 1024;
    constexpr int blocks = 141;  // three seconds, from 120 to 210 BPM
    const auto seconds = [](int block) { return double(block) * frames / 48000.0; };
    const Take take = play_take(
        [&](int i) {
            const double t = seconds(i);
            return HostClock{.tempo = 120.0, .quarter_notes = 2.0 * t + t * t / 4.0};
        },
        blocks, frames, hit_on_every_beat());
    std::vector<long> struck;
    for (const auto& [frame, type, pitch, ppq] : take.events) {
        if (type == vst3::kNoteOnEvent) struck.push_back(std::lround(ppq));
    }
    EXPECT_EQ(struck, (std::vector<long>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    const auto heard = sounding_stretches(take.left);
    ASSERT_EQ(heard.size(), struck.size());
    const auto at = [](double tempo) { return 120.0 / tempo * 6000.0 + 4800.0; };  // a sixteenth and its release
    for (std::size_t i = 0; i + 1 < heard.size(); ++i) {
        EXPECT_GE(double(heard[i].second), at(210.0) - 96.0) << "note " << i;
        EXPECT_LE(double(heard[i].second), at(120.0) + 96.0) << "note " << i;
    }
}

// A host that says it plays while its position stands still on a beat, then moves on from there:
// each beat's note is struck once, not once a block.
TEST(HostTransport, AStalledPositionStrikesEachNoteOnce) {
    constexpr std::int32_t frames = 500;  // 1/48 beat at 120 BPM
    constexpr int blocks = 288;           // two beats moving, two seconds standing on beat 2, two beats on
    const Take take = play_take(
        [](int i) {
            const int moved = i < 96 ? i : i < 192 ? 96 : i - 96;
            return HostClock{.tempo = 120.0, .quarter_notes = moved / 48.0};
        },
        blocks, frames, hit_on_every_beat());
    std::vector<long> struck;
    for (const auto& [frame, type, pitch, ppq] : take.events) {
        if (type == vst3::kNoteOnEvent) struck.push_back(std::lround(ppq));
    }
    EXPECT_EQ(struck, (std::vector<long>{0, 1, 2, 3}));
}

}  // namespace
}  // namespace tarvel::vst
