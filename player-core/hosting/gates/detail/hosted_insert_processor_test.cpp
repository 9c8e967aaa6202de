/*
 * Runs the insert processor against small fixture plug-ins and checks what comes out of the block
 * and what the plug-in was given. make() loads a fixture, prepares an instance and hands it to a
 * processor, keeping a handle of its own; block() then refills both channels and sends them
 * through with the test's context. The fixture's control object sets up misbehaviour, while
 * contexts() and events() give back what the plug-in recorded. The context, the flags and the
 * processor's note gate live on between blocks, so the order of the blocks within a test matters.
 */
#include "player-core/hosting/gates/hosted_insert_processor.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

#include "test-support/heap/heap_counter.hpp"
#include "test-support/vst3-fixtures/fixture_test.hpp"

namespace tarvel::player {
namespace {

using vst3fixture::FixturePlugInTest;

std::vector<std::uint8_t> level_state(double level) {
    std::vector<std::uint8_t> bytes(sizeof level);
    std::memcpy(bytes.data(), &level, sizeof level);
    return bytes;
}

class InsertStageTest : public FixturePlugInTest {
protected:
    // A processor over a fresh instance of the fixture; the gain fixture at `level` (gain 2 x level).
    std::unique_ptr<HostedInsertProcessor> make(const std::string& fixture, InstanceAccess access, double level = 0.5) {
        use(fixture);
        vst3host::PrepareRequest request{48000, 512, access == InstanceAccess::wait};
        auto instance = vst3host::create_instance_with_state(loaded.module, loaded.descriptor, "Tarvel", request,
                                                             loaded.descriptor.uid,
                                                             vst3host::InstanceStateBytes{level_state(level), {}});
        EXPECT_TRUE(instance) << instance.error().display();
        if (!instance) return nullptr;
        insert = vst3host::share_instance(std::move(*instance));
        // The processor gets copies of the handle and the flags, but the flags hold shared
        // pointers, so a test that stores to flags.bypass still reaches the processor.
        return std::make_unique<HostedInsertProcessor>(*insert, flags, 48000, access);
    }

    std::expected<void, InsertBlockError> block(InsertProcessor& processor, float value = 1.0f,
                                                std::size_t frames = 512) {
        // Filled anew each time because processing happens in place; otherwise a second block
        // would start from the first one's output.
        left.assign(frames, value);
        right.assign(frames, value);
        return processor.process_insert_block(*context, left.data(), frames, right.data(), frames);
    }

    std::optional<vst3host::HostedInsert> insert;
    InsertFlags flags;
    // Not cleared between blocks: events pushed for one block are sent again with the next unless
    // the test assigns a fresh InsertContext.
    std::unique_ptr<InsertContext> context = std::make_unique<InsertContext>();
    std::vector<float> left, right;
};

TEST_F(InsertStageTest, BlockLengthsOutsideOneTo512AreRefusedUntouched) {
    auto processor = make("fixture_gain", InstanceAccess::try_lock, 0.25);
    struct Case {
        std::size_t left, right;
        bool ok;
    };
    // Both limits and unequal channels: 0 and 513 are refused, while 512 beside 600 passes, which
    // fits a rule on the shorter side. The longer channel must not cause a refusal by itself.
    const Case cases[] = {{0, 512, false}, {513, 513, false}, {1, 1, true}, {512, 600, true}, {600, 512, true}};
    for (const Case& c : cases) {
        std::vector<float> l(c.left, 1.0f), r(c.right, 1.0f);
        auto result = processor->process_insert_block(*context, l.data(), c.left, r.data(), c.right);
        EXPECT_EQ(result.has_value(), c.ok) << c.left << " " << c.right;
        if (!c.ok) {
            EXPECT_EQ(result.error(), InsertBlockError::unexpected_block_length);
            EXPECT_EQ(insert_block_error_text(result.error()), "Unexpected insert block length");
            for (float s : l) ASSERT_EQ(s, 1.0f);
        } else {
            EXPECT_FLOAT_EQ(l[0], 0.5f);
        }
    }
}

TEST_F(InsertStageTest, BypassFadesOutOver240FramesAndThenLeavesThePlugInAlone) {
    auto processor = make("fixture_gain", InstanceAccess::try_lock, 0.25);  // the plug-in halves the signal
    ASSERT_TRUE(block(*processor));
    EXPECT_FLOAT_EQ(left[511], 0.5f);

    flags.bypass->store(true);
    ASSERT_TRUE(block(*processor));
    // The fade has already moved one step at frame 0: the dry share is 1/240, giving 0.5 +
    // 0.5/240, about 0.5021. At frame 119 it is 120/240, halfway between 0.5 and 1.0, hence 0.75.
    EXPECT_NEAR(left[0], 0.5f + 0.5f / 240, 1e-5);
    EXPECT_NEAR(left[119], 0.75f, 1e-4);
    for (std::size_t i = 1; i < 512; ++i) ASSERT_GE(left[i], left[i - 1]) << i;
    for (std::size_t i = 240; i < 512; ++i) ASSERT_EQ(left[i], 1.0f) << i;
    EXPECT_EQ(left, right);

    const std::size_t calls = contexts().size();
    ASSERT_TRUE(block(*processor, 0.3f));
    EXPECT_EQ(contexts().size(), calls);  // not called once faded out
    EXPECT_EQ(left[0], 0.3f);

    // Coming back starts from fully dry, so the first frame holds 1/240 of the wet signal: 1 -
    // 0.5/240, about 0.9979.
    flags.bypass->store(false);
    ASSERT_TRUE(block(*processor));
    EXPECT_NEAR(left[0], 1.0f - 0.5f / 240, 1e-5);
    for (std::size_t i = 240; i < 512; ++i) ASSERT_FLOAT_EQ(left[i], 0.5f) << i;
}

TEST_F(InsertStageTest, ABypassedInstrumentGetsItsNoteOffsThenIsNoLongerCalled) {
    auto processor = make("fixture_instrument", InstanceAccess::try_lock);
    push_insert_event(*context, {10, 9, InsertEventKind::note_on, 60, 127});
    push_insert_event(*context, {10, 9, InsertEventKind::note_on, 64, 127});
    ASSERT_TRUE(block(*processor, 0.0f));
    EXPECT_NE(left[300], 0.0f);  // the plug-in's tone replaces the silent dry block

    *context = InsertContext{};
    // The context was emptied first so the note-ons do not arrive again. The plug-in is still
    // called for this block, since the fade needs its sound, and the inactive gate sends a
    // note-off at offset 0 for each of the two keys.
    flags.bypass->store(true);
    control->clear_records();
    ASSERT_TRUE(block(*processor, 0.0f));
    auto seen = events();
    ASSERT_EQ(seen.size(), 2u);
    for (const vst3::Event& e : seen) {
        EXPECT_EQ(e.type, vst3::kNoteOffEvent);
        EXPECT_EQ(e.sampleOffset, 0);
    }
    for (std::size_t i = 240; i < 512; ++i) ASSERT_EQ(left[i], 0.0f);

    control->clear_records();
    ASSERT_TRUE(block(*processor, 0.0f));
    EXPECT_TRUE(contexts().empty());

    // Still held: leaving bypass brings the keys back at the next block.
    flags.bypass->store(false);
    ASSERT_TRUE(block(*processor, 0.0f));
    seen = events();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, vst3::kNoteOnEvent);
    EXPECT_EQ(seen[0].sampleOffset, 0);
    // The gate kept the velocity while the keys were closed: 127 / 127 gives 1.0.
    EXPECT_FLOAT_EQ(seen[0].noteOn.velocity, 1.0f);
}

TEST_F(InsertStageTest, FailuresAndNonFiniteOutputRaiseTheErrorFlag) {
    for (const InstanceAccess access : {InstanceAccess::try_lock, InstanceAccess::wait}) {
        auto processor = make("fixture_gain", access, 0.25);
        control->misbehave.process_result = vst3::kResultFalse;
        auto failed = block(*processor);
        ASSERT_FALSE(failed);
        EXPECT_EQ(insert_block_error_text(failed.error()), "Plug-in processing failed");
        // Reads and clears in one step, as a status poll would, so the next check sees just what
        // its own block raised.
        EXPECT_TRUE(flags.error->exchange(false));
        EXPECT_EQ(left[0], 1.0f);  // as rendered

        control->misbehave.process_result = vst3::kResultOk;
        control->misbehave.nan_output = true;
        // Bad samples are not a failed call: the block succeeds and must hold finite values, yet
        // the flag goes up.
        ASSERT_TRUE(block(*processor));
        EXPECT_TRUE(flags.error->exchange(false));
        for (float s : left) ASSERT_TRUE(std::isfinite(s));

        control->misbehave.nan_output = false;
        ASSERT_TRUE(block(*processor));
        EXPECT_FALSE(flags.error->load());
    }
}

TEST_F(InsertStageTest, ABusyInstanceLeavesTheBlockDryAndItsNotesForLater) {
    auto processor = make("fixture_instrument", InstanceAccess::try_lock);
    std::atomic<bool> held{false}, release{false};
    // Another thread holds the instance's lock for the length of one block, which makes the
    // processor's attempt fail. held is set once the lock is taken, so the block cannot run too
    // early.
    std::thread editor([&] {
        auto guard = insert->cell->mutex.lock();
        held = true;
        while (!release) std::this_thread::yield();
    });
    while (!held) std::this_thread::yield();
    push_insert_event(*context, {100, 9, InsertEventKind::note_on, 60, 100});
    ASSERT_TRUE(block(*processor, 0.25f));
    release = true;
    editor.join();
    for (float s : left) ASSERT_EQ(s, 0.25f);
    EXPECT_TRUE(contexts().empty());

    *context = InsertContext{};
    ASSERT_TRUE(block(*processor, 0.0f));
    auto seen = events();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, vst3::kNoteOnEvent);
    // The note was pushed at offset 100, but its block was never committed. The gate still
    // remembers the hand, so the key opens at the start of the next block instead.
    EXPECT_EQ(seen[0].sampleOffset, 0);
}

TEST_F(InsertStageTest, ThePlugInHearsTheBlocksTransport) {
    auto processor = make("fixture_instrument", InstanceAccess::try_lock);
    ASSERT_TRUE(block(*processor, 0.0f));  // a context without tempo or position
    context->valid = 1;
    context->position = 8;
    context->tempo_present = 1;
    context->tempo = 96;
    context->playing = 1;
    ASSERT_TRUE(block(*processor, 0.0f));
    auto seen = contexts();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].context.tempo, 120);
    EXPECT_EQ(seen[0].context.projectTimeSamples, 0);
    EXPECT_EQ(seen[0].context.state & vst3::kPlaying, 0u);
    EXPECT_EQ(seen[1].context.tempo, 96);
    EXPECT_EQ(seen[1].context.projectTimeMusic, 8);
    // 8 quarter notes at 96 BPM last 8 x 60 / 96 = 5 seconds, and 5 x 48000 = 240000 samples.
    EXPECT_EQ(seen[1].context.projectTimeSamples, 240000);
    EXPECT_NE(seen[1].context.state & vst3::kPlaying, 0u);
    EXPECT_EQ(seen[1].context.timeSigNumerator, 4);
    EXPECT_EQ(seen[1].context.timeSigDenominator, 4);
}

TEST_F(InsertStageTest, TheExportsProcessorIsMadeAgainForItsRateAndWaits) {
    // Needed to fill insert, from which the recipe is described; the export processor is a second
    // instance with flags of its own.
    auto realtime = make("fixture_gain", InstanceAccess::try_lock, 0.25);
    control->misbehave.latency = 64;
    auto recipe = vst3host::describe_instance(*insert);
    ASSERT_TRUE(recipe);
    auto processor = create_insert_processor(*recipe, 44100);
    ASSERT_TRUE(processor) << processor.error();
    EXPECT_EQ((*processor)->insert_latency(), 64u);
    ASSERT_TRUE(block(**processor));
    EXPECT_FLOAT_EQ(left[0], 0.5f);  // the recipe carried the state
    const auto seen = contexts();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().context.sampleRate, 44100);
    EXPECT_EQ(seen.back().process_mode, vst3::kOffline);

    recipe = vst3host::describe_instance(*insert);
    // An identifier the module does not offer makes creation fail, and the hosting error's text
    // has to come through unchanged.
    recipe->descriptor.uid = "0123456789abcdef0123456789abcdef";
    auto failed = create_insert_processor(*recipe, 44100);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "VST3 ABI call `createInstance(IComponent)` failed with status 2");
}

TEST(InsertBlockClock, SamplesFollowPositionAndTempoAndSaturate) {
    struct Case {
        bool valid;
        double position;
        bool tempo_present;
        double tempo;
        double expected_tempo;
        std::int64_t samples;
    };
    constexpr double inf = std::numeric_limits<double>::infinity();
    constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // Samples are position x 60 / tempo x rate: 4 at 90 BPM is 4 x 60 / 90 x 48000 = 128000, and 1
    // at the default 120 is 24000. NaN gives 0, while infinity and 1e300 are held at the largest
    // 64-bit value, because converting them to an integer directly would be undefined.
    const Case cases[] = {
        {false, 7, false, 0, 120, 0},           {true, 4, true, 90, 90, 128000},  {true, 1, false, 0, 120, 24000},
        {true, NAN, true, 120, 120, 0},         {true, inf, true, 120, 120, max}, {true, 1e300, true, 120, 120, max},
        {true, 2.0 / 3, true, 120, 120, 16000},
    };
    for (const Case& c : cases) {
        InsertContext context;
        context.valid = c.valid;
        context.position = c.position;
        context.tempo_present = c.tempo_present;
        context.tempo = c.tempo;
        const vst3host::FixedClock clock = insert_block_clock(context, 48000);
        EXPECT_EQ(clock.tempo, c.expected_tempo) << c.position;
        EXPECT_EQ(clock.project_samples, c.samples) << c.position;
        EXPECT_EQ(clock.sample_rate, 48000);
    }
}

// The real-time form allocates, frees and locks nothing on the audio thread, notes and fades included.
TEST_F(InsertStageTest, TheRealTimeProcessorNeitherAllocatesNorLocks) {
    for (const char* fixture : {"fixture_gain", "fixture_instrument"}) {
        SCOPED_TRACE(fixture);
        auto processor = make(fixture, InstanceAccess::try_lock, 0.25);
        control->misbehave.quiet = true;  // the fixture's own records take a lock
        // A half wet mix brings in the extra dry copies, so that path is measured too.
        insert->wet_mix->store(0.5f);
        left.assign(512, 0.1f);
        right.assign(512, 0.1f);
        test_support::reset_armed_counts();
        for (int round = 0; round < 8; ++round) {
            *context = InsertContext{};
            push_insert_event(*context, {0, 9, InsertEventKind::note_on, 60, 100});
            push_insert_event(*context, {300, 9, InsertEventKind::note_off, 60, 0});
            // Rounds 3 and 7 are bypassed, so the run covers a fade out, a fade back in at round 4
            // and steady blocks between.
            flags.bypass->store(round % 4 == 3);
            insert->cell->instance->handler->performEdit(0, 0.3);  // edits arrive from the window thread
            // Counting is armed around the one call, so preparing the context and the edit above
            // stay out of the figures.
            test_support::arm_thread_counting();
            auto result = processor->process_insert_block(*context, left.data(), 512, right.data(), 512);
            test_support::disarm_thread_counting();
            ASSERT_TRUE(result);
        }
        EXPECT_EQ(test_support::armed_heap_calls(), 0u);
        EXPECT_EQ(test_support::armed_lock_calls(), 0u);
    }
}

}  // namespace
}  // namespace tarvel::player
