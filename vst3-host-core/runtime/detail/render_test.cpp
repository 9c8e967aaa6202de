/*
 * Renders short blocks through fixture plug-ins and compares the audio, the errors and the calls
 * the plug-in saw with worked-out values. A typical test loads a plug-in with use(), sets switches
 * in control->misbehave, builds an instance, and then renders through the in-place stereo call,
 * render_chunks or the insert wrappers. The plug-in side reports back through control, whose
 * records are read by calls(), contexts(), events() and points(). Those records and the switches
 * outlive a single render, so tests clear the records before the step they measure. Switches that
 * shape buses or activation must be set before the instance is built. Tables of cases often share
 * one instance, so row order can matter.
 */
#include "vst3-host-core/runtime/render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "test-support/vst3-fixtures/error_text.hpp"
#include "test-support/vst3-fixtures/fixture_test.hpp"
#include "vst3-host-core/runtime/detail/preparation.hpp"

namespace tarvel::vst3host {
namespace {

// Adds to the shared fixture a builder for the common case: default layout, no planar binding, and
// a build that is expected to succeed. Tests that expect the build to fail, or that need another
// layout, call build_instance themselves.
class RenderTest : public vst3fixture::FixturePlugInTest {
protected:
    // Builds from the module and descriptor that use() loaded, so use() has to come first. A
    // failed build is recorded as a test failure and yields null rather than stopping the test,
    // because a fatal assertion can't be used in a function that returns a value.
    std::unique_ptr<Vst3Instance> create(PrepareRequest request = {},
                                         std::optional<std::vector<std::uint32_t>> selection = std::nullopt,
                                         const OutputCaptureConfig& capture = {}) {
        auto instance = build_instance(loaded.module, loaded.descriptor, "Tarvel", {}, request, capture,
                                       std::move(selection), std::nullopt);
        // The streamed text is evaluated only when the check fails, so error() isn't called on a
        // result that holds an instance.
        EXPECT_TRUE(instance) << instance.error().display();
        // Building already makes plug-in calls. Clearing them here means that what a test reads
        // afterwards comes from its own actions.
        control->clear_records();
        return instance ? std::move(*instance) : nullptr;
    }
};

// Gives a 48 kHz, 4/4 context that starts at project sample 0. The two leading members stay empty;
// tests that need notes or automation assign them on the returned value, as they do for other
// clock fields.
HostBlockContext playing_at(double tempo, double quarter_notes, bool playing = true) {
    return {{}, {}, FixedClock{48000, tempo, 0, quarter_notes, 4, 4, std::uint8_t(playing)}};
}

// The lowest accepted rate here is 8000 and the highest 384000, while 7999.9 and NaN are refused.
// A block size is never refused in these rows but pulled into range: 1 becomes 64, 100000 becomes
// 8192, and 512 stays as it is.
TEST_F(RenderTest, PreparationChecksRateAndClampsTheBlock) {
    use("fixture_gain");
    auto instance = create();
    struct Case {
        double rate;
        std::uint64_t block;
        std::string error;
        // Not compared in the rows that expect an error, so the zeros there carry no meaning.
        std::uint64_t prepared_block;
    };
    const Case cases[] = {
        {7999.9, 512, "invalid audio configuration: invalid rate 7999.9", 0},
        {NAN, 512, "invalid audio configuration: invalid rate NaN", 0},
        {8000, 1, "", 64},
        {384000, 100000, "", 8192},
        {48000, 512, "", 512},
    };
    for (const Case& c : cases) {
        auto prepared = prepare_processing(*instance, c.rate, c.block);
        EXPECT_EQ(prepared ? "" : prepared.error().display(), c.error);
        if (prepared) {
            EXPECT_EQ(instance->max_block, c.prepared_block);
        }
    }
}

// The rows run in order on one instance, so what counts as a change depends on what went before.
// The default request of create() already matches 48000 Hz and 512 frames, which is why the first
// row makes no plug-in call.
TEST_F(RenderTest, RepeatedPreparationCallsThePlugInOnlyWhenSomethingChanged) {
    use("fixture_gain");
    auto instance = create();
    struct Case {
        double rate;
        std::uint64_t block;
        bool calls;
    };
    // 48000.4 counts as the same rate and 48000.5 as a new one, as rounding to whole hertz would
    // give. Asking for 256 frames after 512 also costs no call, whereas growing from 512 to 1024
    // does.
    const Case cases[] = {
        {48000, 512, false}, {48000.4, 512, false}, {48000, 256, false}, {48000.5, 512, true}, {48000.5, 1024, true}};
    for (const Case& c : cases) {
        control->clear_records();
        ASSERT_TRUE(prepare_processing(*instance, c.rate, c.block));
        EXPECT_EQ(!control->calls().empty(), c.calls) << c.rate << " " << c.block;
    }
}

TEST_F(RenderTest, AMonoPlugInHearsTheAverageAndFeedsBothSides) {
    use("fixture_gain");
    // Has to precede create(), since the channel count is settled while the instance is built. The
    // assertion on the output bus confirms that the switch took effect before any audio is judged.
    control->misbehave.mono_main_bus = true;
    auto instance = create();
    ASSERT_EQ(instance->buses.outputs[0].channels.size(), 1u);
    std::vector<float> left(64, 1.0f);
    std::vector<float> right(64, 0.0f);
    ASSERT_TRUE(process_stereo_in_place(*instance, left, right, playing_at(120, 0)));
    EXPECT_FLOAT_EQ(left[10], 0.5f);  // (1 + 0) / 2 at unity gain
    EXPECT_FLOAT_EQ(right[10], 0.5f);
}

// The plug-in asks for a restart from inside setActive, while the host is still building. The
// build must then give up and undo its work: deactivate the component and terminate it, with
// terminate as the last call.
TEST_F(RenderTest, AnIoChangeDuringActivationFailsAndLeavesItStopped) {
    use("fixture_gain");
    control->misbehave.restart_in_set_active = vst3::kIoChanged;
    // Called directly because create() would report the expected failure as a test failure, and
    // would clear the call records that are inspected below.
    auto instance = build_instance(loaded.module, loaded.descriptor, "Tarvel", {}, {}, {}, std::nullopt, std::nullopt);
    ASSERT_FALSE(instance);
    EXPECT_EQ(instance.error().display(), "the VST3 audio layout needs preparation after an I/O change");
    const auto calls = control->calls();
    EXPECT_EQ(calls.back(), "component.terminate");
    EXPECT_NE(std::find(calls.begin(), calls.end(), "setActive(0)"), calls.end());
}

// 512 frames fit the default prepared block, so the plug-in gets them in one call with the
// caller's clock passed on unchanged. Running it with the transport playing and stopped shows that
// the kPlaying bit follows the flag and that audio is processed either way.
TEST_F(RenderTest, OneCallPerBlockWithTheFixedClock) {
    use("fixture_gain");
    auto instance = create();
    for (const bool playing : {true, false}) {
        control->clear_records();
        std::vector<float> left(512, 0.25f);
        std::vector<float> right(512, 0.25f);
        HostBlockContext context = playing_at(90, 3.5, playing);
        context.clock.project_samples = 1000;
        ASSERT_TRUE(process_stereo_in_place(*instance, left, right, context));
        const auto seen = contexts();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].num_samples, 512);
        EXPECT_EQ(seen[0].context.projectTimeSamples, 1000);
        EXPECT_EQ(seen[0].context.projectTimeMusic, 3.5);
        EXPECT_EQ((seen[0].context.state & vst3::kPlaying) != 0, playing);
        EXPECT_EQ(seen[0].process_mode, vst3::kRealtime);
        EXPECT_FLOAT_EQ(left[0], 0.25f);
    }
}

// 600 frames against a prepared block of 300 give two calls, and the second must start where the
// first ended: sample 300, plus the quarter notes that passed in 300 frames.
TEST_F(RenderTest, ChunksAdvanceAClampedClock) {
    use("fixture_gain");
    auto instance = create({48000, 300, false});
    struct Case {
        double tempo;
        std::int32_t numerator;
        std::int32_t denominator;
        double reported_tempo;
        double second_chunk_quarter_notes;
    };
    // The musical position advances by tempo / 60 * frames / rate, so 120 gives 2 * 300 / 48000 =
    // 0.0125. The tempo is first held between 20 and 400, and the advance uses that held value:
    // tempo 0 moves on as 20 would, and 1000 as 400. Signature parts below 1 are reported as 1, so
    // 0/0 becomes 1/1.
    const Case cases[] = {
        {120, 4, 4, 120, 0.0125},
        {0, 0, 0, 20, 20.0 / 60 * 300 / 48000},
        {1000, 3, 8, 400, 400.0 / 60 * 300 / 48000},
    };
    for (const Case& c : cases) {
        control->clear_records();
        std::vector<float> left(600, 0.0f);
        std::vector<float> right(600, 0.0f);
        HostBlockContext context = playing_at(c.tempo, 0);
        context.clock.numerator = c.numerator;
        context.clock.denominator = c.denominator;
        ASSERT_TRUE(process_stereo_in_place(*instance, left, right, context));
        const auto seen = contexts();
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[1].context.projectTimeSamples, 300);
        EXPECT_DOUBLE_EQ(seen[1].context.projectTimeMusic, c.second_chunk_quarter_notes);
        EXPECT_EQ(seen[1].context.tempo, c.reported_tempo);
        EXPECT_EQ(seen[1].context.timeSigNumerator, std::max(c.numerator, 1));
        EXPECT_EQ(seen[1].context.timeSigDenominator, std::max(c.denominator, 1));
    }
}

TEST_F(RenderTest, ZeroFramesAndUnequalSlices) {
    use("fixture_gain");
    auto instance = create();
    std::vector<float> left(0);
    std::vector<float> right(4, 1.0f);
    // The frame count is the shorter of the two lengths, here 0. An empty block succeeds without
    // reaching the plug-in, hence no recorded context.
    ASSERT_TRUE(process_stereo_in_place(*instance, left, right, playing_at(120, 0)));
    EXPECT_TRUE(contexts().empty());

    instance->handler->performEdit(0, 1.0);  // gain x2 from the first chunk on
    std::vector<float> longer(100, 1.0f);
    std::vector<float> shorter(64, 1.0f);
    ASSERT_TRUE(process_stereo_in_place(*instance, longer, shorter, playing_at(120, 0)));
    EXPECT_FLOAT_EQ(longer[63], 2.0f);
    EXPECT_FLOAT_EQ(longer[64], 1.0f);  // past the shorter length: untouched
}

// Two kinds of bad output are told apart. A failing status makes the whole call fail and leaves
// the caller's buffers alone, while NaN samples in a successful call are replaced by zero and
// reported by a flag, so the host can go on playing.
TEST_F(RenderTest, PlugInFailuresKeepTheInputAndReportNonFiniteOutput) {
    use("fixture_gain");
    auto instance = create();
    std::vector<float> left(64, 0.5f);
    std::vector<float> right(64, 0.5f);
    // Doubles the gain so that kept input and plug-in output can't be confused: processed samples
    // would read 1.0, and the 0.5 found after the failure is the caller's own input.
    instance->handler->performEdit(0, 1.0);
    control->misbehave.process_result = vst3::kResultFalse;
    auto failed = process_stereo_in_place(*instance, left, right, playing_at(120, 0));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().display(), "VST3 ABI call `IAudioProcessor::process` failed with status 1");
    EXPECT_FLOAT_EQ(left[0], 0.5f);

    control->misbehave.process_result = vst3::kResultOk;
    control->misbehave.nan_output = true;
    auto processed = process_stereo_in_place(*instance, left, right, playing_at(120, 0));
    ASSERT_TRUE(processed);
    EXPECT_TRUE(processed->non_finite_replaced);
    EXPECT_EQ(left[0], 0.0f);
}

// The plug-in raises a restart request in the middle of process(). A layout change or a reload
// fails that block and later ones, until prepare_processing succeeds. A latency change is
// tolerated in realtime but fails an offline render.
TEST_F(RenderTest, RestartRequestsStopProcessingUntilPreparedAgain) {
    struct Case {
        std::int32_t flags;
        bool offline;
        std::string error;  // empty: the next block still runs
    };
    const Case cases[] = {
        {vst3::kIoChanged, false, "the VST3 audio layout needs preparation after an I/O change"},
        {vst3::kReloadComponent, false, "the VST3 audio layout needs preparation after an I/O change"},
        {vst3::kLatencyChanged, false, ""},
        {vst3::kLatencyChanged, true, "the VST3 processor changed its latency or audio layout during the bounce"},
    };
    use("fixture_gain");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        // The switches belong to control, not to the instance, so a row starts by clearing what
        // the previous one set, before its own instance is built.
        control->misbehave.reset();
        auto instance = create({48000, 512, c.offline});
        std::vector<float> left(64, 0.0f);
        std::vector<float> right(64, 0.0f);
        control->misbehave.restart_in_process = c.flags;
        auto first = process_stereo_in_place(*instance, left, right, playing_at(120, 0));
        EXPECT_EQ(first ? "" : first.error().display(), c.error);
        // The plug-in stops asking after the first block. An error from the second block therefore
        // comes from the state the instance remembers, not from a new request.
        control->misbehave.restart_in_process = 0;
        control->clear_records();
        auto second = process_stereo_in_place(*instance, left, right, playing_at(120, 0));
        EXPECT_EQ(second ? "" : second.error().display(), c.error);
        // A blocked instance must fail before the plug-in is called, so a recorded context is
        // expected exactly in the rows without an error.
        EXPECT_EQ(contexts().empty(), !c.error.empty());
        // Rate and block are the same as before, yet this preparation has to do real work, because
        // a pending layout change counts as a change too. Recovery is checked for the realtime
        // rows.
        if (!c.error.empty() && !c.offline) {
            ASSERT_TRUE(prepare_processing(*instance, 48000, 512));
            EXPECT_TRUE(process_stereo_in_place(*instance, left, right, playing_at(120, 0)));
        }
    }
}

TEST_F(RenderTest, ControllerEditsReachThePlugInAtTheFirstChunk) {
    use("fixture_gain");
    auto instance = create();
    std::vector<float> left(64, 0.0f);
    std::vector<float> right(64, 0.0f);
    instance->handler->performEdit(0, 0.2);
    instance->handler->performEdit(0, 0.7);
    // Together with parameter 0 this makes 129 distinct IDs for 128 queues. IDs 0 to 127 are
    // delivered and the edit of 128 is dropped; it doesn't turn up in the next block either, where
    // one point is counted.
    for (vst3::ParamID id = 1; id <= 128; ++id) instance->handler->performEdit(id, 0.5);
    ASSERT_TRUE(process_stereo_in_place(*instance, left, right, playing_at(120, 0)));
    const auto seen = points();
    ASSERT_EQ(seen.size(), 128u);  // 129 parameters were edited; the last one finds no queue
    EXPECT_EQ(seen[0].id, 0u);
    EXPECT_EQ(seen[0].offset, 0);
    EXPECT_EQ(seen[0].value, 0.7);
    EXPECT_EQ(seen.back().id, 127u);

    // An edit of a parameter that has an automation lane in the block is consumed, not delivered.
    control->clear_records();
    instance->handler->performEdit(5, 0.9);
    const AutomationPoint lane_points[] = {{0, 0.1}};
    const AutomationLane lanes[] = {{lane_points, 5}};
    HostBlockContext context = playing_at(120, 0);
    context.automation = lanes;
    ASSERT_TRUE(process_stereo_in_place(*instance, left, right, context));
    ASSERT_EQ(points().size(), 1u);
    EXPECT_EQ(points()[0].value, 0.1);
    // Nothing may stay pending: an edit left behind by the lane would otherwise jump into a later
    // block that has no automation for that parameter.
    EXPECT_EQ(instance->pending_count, 0u);
}

// With a fixed clock and no bus selection, notes are adjusted instead of refused. Offset -5 moves
// to 0, 700 moves to 511, the last of 512 frames, and velocity 1.5 becomes 1.0. The two notes that
// land on 511 must stay in the order given, note-off first, or a release could cut off the note
// that follows it.
TEST_F(RenderTest, NotesAreClampedIntoTheBlockAndKeepTheirOrder) {
    use("fixture_instrument");
    auto instance = create();
    std::vector<float> left(512, 0.0f);
    std::vector<float> right(512, 0.0f);
    const InsertNote notes[] = {
        {-5, 0.5f, 60, 0, 60, note_on_kind},
        {700, 0.0f, 60, 0, 60, note_off_kind},
        {700, 1.5f, 62, 0, 62, note_on_kind},
    };
    HostBlockContext context = playing_at(120, 0);
    context.notes = notes;
    ASSERT_TRUE(process_stereo_in_place(*instance, left, right, context));
    const auto seen = events();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].sampleOffset, 0);
    EXPECT_EQ(seen[0].type, vst3::kNoteOnEvent);
    EXPECT_EQ(seen[0].flags, vst3::kIsLive);
    EXPECT_EQ(seen[1].sampleOffset, 511);
    EXPECT_EQ(seen[1].type, vst3::kNoteOffEvent);
    EXPECT_EQ(seen[2].noteOn.velocity, 1.0f);
    EXPECT_NE(left[100], 0.0f);  // the held note sounds
}

// Choosing event buses makes note input strict: a channel outside the bus, or more notes than
// there is room for, fails the block before the plug-in runs. Without a choice the surplus is
// dropped and the block goes on.
TEST_F(RenderTest, SelectedEventInputsAreChecked) {
    use("fixture_instrument");
    std::vector<float> left(512, 0.0f);
    std::vector<float> right(512, 0.0f);
    // One more than the 256 events that the prepared list holds.
    std::vector<InsertNote> many(257, InsertNote{10, 0.5f, 60, 0, 60, note_on_kind});
    struct Case {
        std::string name;
        std::optional<std::vector<std::uint32_t>> selection;
        std::vector<InsertNote> notes;
        std::string error;
        std::size_t delivered;
    };
    const Case cases[] = {
        {"channel outside the bus",
         std::vector<std::uint32_t>{0},
         {{12, 0.5f, 1, 16, 60, note_on_kind}},
         "invalid VST3 event for input bus 0 at block offset 12",
         0},
        {"more notes than room", std::vector<std::uint32_t>{0}, many, "VST3 event input exceeds its prepared storage",
         0},
        {"no selection drops what does not fit", std::nullopt, many, "", 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto instance = create({}, c.selection);
        HostBlockContext context = playing_at(120, 0);
        context.notes = c.notes;
        auto processed = process_stereo_in_place(*instance, left, right, context);
        EXPECT_EQ(processed ? "" : processed.error().display(), c.error);
        EXPECT_EQ(events().size(), c.delivered);
    }
    // The selection itself is checked while building, so a repeated or absent bus never gives an
    // instance. These builds are made directly because they are meant to fail.
    auto repeated = build_instance(loaded.module, loaded.descriptor, "Tarvel", {}, {}, {},
                                   std::vector<std::uint32_t>{0, 0}, std::nullopt);
    ASSERT_FALSE(repeated);
    EXPECT_EQ(repeated.error().display(), "VST3 event input bus 0 is selected more than once");
    auto missing = build_instance(loaded.module, loaded.descriptor, "Tarvel", {}, {}, {}, std::vector<std::uint32_t>{3},
                                  std::nullopt);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().display(), "VST3 event input bus 3 is unavailable");
}

// A lane is a line through its points, and a chunk needs enough of them to redraw its part of that
// line. Besides the given points, a chunk gets an interpolated value at its first frame and, when
// the ramp continues past it, one at its last.
TEST_F(RenderTest, AutomationLanesBecomeQueuePointsPerChunk) {
    use("fixture_gain");
    auto instance = create({48000, 64, false});
    std::vector<float> left(128, 0.0f);
    std::vector<float> right(128, 0.0f);
    const AutomationPoint ramp[] = {{0, 0.0}, {100, 1.0}};
    const AutomationLane lanes[] = {{ramp, 3}};
    HostBlockContext context = playing_at(120, 0);
    context.automation = lanes;
    ASSERT_TRUE(process_stereo_in_place(*instance, left, right, context));
    const auto seen = points();
    ASSERT_EQ(seen.size(), 4u);
    // The ramp rises by 0.01 a frame. Chunk 0 covers frames 0 to 63 and gets 0.0 and 0.63. Chunk 1
    // starts at frame 64 with 0.64, and the point at frame 100 lands at offset 100 - 64 = 36.
    // Offsets are relative to the chunk, not to the block.
    const std::pair<std::int32_t, double> expected[] = {{0, 0.0}, {63, 0.63}, {0, 0.64}, {36, 1.0}};
    const std::uint32_t calls[] = {0, 0, 1, 1};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(seen[i].offset, expected[i].first);
        EXPECT_DOUBLE_EQ(seen[i].value, expected[i].second);
        EXPECT_EQ(seen[i].call, calls[i]);
    }
}

// Lanes must come in strictly rising ID order. Within a lane the first point sits at sample 0,
// later samples strictly rise and stay below the block length, and values are finite. No plug-in
// is needed, as these functions work on the lanes alone.
TEST(Automation, ValidationTextsAndChunkBounds) {
    const AutomationPoint good[] = {{0, 0.5}};
    const AutomationPoint late_start[] = {{1, 0.5}};
    const AutomationPoint outside[] = {{0, 0.5}, {600, 0.5}};
    const AutomationPoint repeated[] = {{0, 0.5}, {4, 0.5}, {4, 0.6}};
    const AutomationPoint not_normal[] = {{0, NAN}};
    struct Case {
        std::string name;
        std::vector<AutomationLane> lanes;
        std::string error;
    };
    const Case cases[] = {
        {"equal ids", {{good, 7}, {good, 7}}, "automation parameter 7 must follow the preceding parameter ID"},
        {"falling ids", {{good, 9}, {good, 3}}, "automation parameter 3 must follow the preceding parameter ID"},
        {"first point late", {{late_start, 2}}, "automation parameter 2 needs an initial point at sample zero"},
        {"point outside",
         {{outside, 7}},
         "automation parameter 7 has a point at sample 600 outside its 512-frame block"},
        {"repeated sample", {{repeated, 1}}, "automation parameter 1 repeats or reverses sample 4"},
        {"NaN value", {{not_normal, 1}}, "automation parameter 1 needs a finite normalized value at sample 0"},
        {"valid", {{good, 1}, {good, 2}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto valid = validate_automation(std::span<const AutomationLane>(c.lanes), 512, 128);
        EXPECT_EQ(valid ? "" : valid.error().display(), c.error);
    }
    // These lanes all share ID 0, which would also break the ID order. Getting the text about the
    // limit shows that the count is checked before the lanes are examined.
    const std::vector<AutomationLane> too_many(129, AutomationLane{good, 0});
    EXPECT_EQ(vst3fixture::error_text(validate_automation(std::span<const AutomationLane>(too_many), 512, 128)),
              "129 parameter lanes exceed the prepared limit of 128");
    // Packed lanes refer to ranges in one shared point buffer. That buffer holds a single point
    // here, so the range lies outside it and must be refused before any point is read.
    const PackedLane bad_range[] = {{2, 9, 4}};
    EXPECT_EQ(vst3fixture::error_text(validate_automation(PackedAutomation{good, bad_range}, 512, 128)),
              "automation parameter 4 has a point range outside the supplied buffer");

    // One point a sample for samples 0 to 39, more than a chunk's queue can take. The chunk is cut
    // at sample 32, and the next one needs a start value at 32 and the points 33 to 39, eight in
    // total, so it can run on to 512.
    std::vector<AutomationPoint> forty;
    for (std::uint64_t i = 0; i < 40; ++i) forty.push_back({i, double(i) / 40});
    const AutomationLane dense[] = {{forty, 1}};
    const AutomationInput input = std::span<const AutomationLane>(dense);
    EXPECT_EQ(automation_chunk_end(input, 0, 512), 32u);  // 32 points: the start value and 31 after it
    EXPECT_EQ(automation_chunk_end(input, 32, 512), 512u);
}

// The wrapper decides whether the plug-in runs at all. Bypass and a zero mix skip it, a held lock
// gives Busy, and in these three outcomes the audio keeps its dry value. Otherwise the dry 1.0 and
// the wet 2.0 are blended.
TEST_F(RenderTest, InsertWrappersSkipBusyAndMix) {
    use("fixture_gain");
    HostedInsert insert = share_instance(create());
    // Sent once, before the loop. The first three rows don't reach the plug-in, so the edit waits
    // and takes effect in the half-mix row, and the doubled gain is still in force for the rows
    // after it.
    insert.cell->instance->handler->performEdit(0, 1.0);  // gain x2
    std::vector<float> scratch_left(512);
    std::vector<float> scratch_right(512);
    struct Case {
        std::string name;
        bool bypass;
        float mix;
        bool hold_lock;
        InsertOutcome outcome;
        float sample;
    };
    // Half mix gives 0.5 * 1 + 0.5 * 2 = 1.5. A mix of 0.99995 is treated as fully wet: blending
    // would give 1.99995, which is too far from 2.0 for the float comparison to accept.
    const Case cases[] = {
        {"bypassed", true, 1.0f, false, InsertOutcome::Skipped, 1.0f},
        {"no mix", false, 0.0f, false, InsertOutcome::Skipped, 1.0f},
        {"busy", false, 1.0f, true, InsertOutcome::Busy, 1.0f},
        {"half mix", false, 0.5f, false, InsertOutcome::Processed, 1.5f},
        {"fully wet", false, 0.99995f, false, InsertOutcome::Processed, 2.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control->clear_records();
        insert.bypass->store(c.bypass);
        insert.wet_mix->store(c.mix);
        std::vector<float> left(512, 1.0f);
        std::vector<float> right(512, 1.0f);
        // Keeps the lock until the end of the row, which is after the join below. A wrapper that
        // waited for the lock instead of returning Busy would therefore hang the test.
        std::optional<PoisonMutex::Guard> held;
        if (c.hold_lock) held.emplace(insert.cell->mutex.lock());
        std::expected<InsertResult, Vst3HostError> result;
        // Runs on a second thread so that the lock is contended by someone other than its holder,
        // as between a control thread and an audio thread. The join makes the result and the
        // buffers visible here before they are read.
        std::jthread audio([&] {
            result = process_insert_with_scratch(insert, left, right, scratch_left, scratch_right, playing_at(120, 0));
        });
        audio.join();
        ASSERT_TRUE(result);
        EXPECT_EQ(result->outcome, c.outcome);
        EXPECT_FLOAT_EQ(left[0], c.sample);
        EXPECT_EQ(contexts().empty(), c.outcome != InsertOutcome::Processed);
    }
    insert.wet_mix->store(0.5f);
    std::vector<float> left(512, 1.0f);
    std::vector<float> right(512, 1.0f);
    // The variant without caller-supplied scratch buffers must blend to the same 1.5.
    ASSERT_TRUE(process_insert(insert, left, right, playing_at(120, 0)));
    EXPECT_FLOAT_EQ(left[0], 1.5f);
}

}  // namespace
}  // namespace tarvel::vst3host

namespace tarvel::vst3host {
namespace {

// A caller's transport covering `frames` per chunk (0, or more than asked, are the caller's faults);
// note positions come from `position`.
class ScriptedClock final : public ClockProvider {
public:
    std::uint64_t frames = 0;
    bool overrun = false;
    double position = 0;
    double tempo = 120;
    // Reports the block offset as the project position. With 200 frames a chunk and 512 asked for,
    // successive calls give 200, 200 and then min(200, 112) = 112. The overrun switch returns one
    // frame more than was asked and ignores the frames value.
    std::expected<ProcessClock, Vst3HostError> chunk_clock(std::uint64_t offset, std::uint64_t asked) override {
        ProcessClock clock;
        clock.tempo = tempo;
        clock.project_samples = std::int64_t(offset);
        clock.frames = overrun ? asked + 1 : std::min(frames, asked);
        return clock;
    }
    // Adds the frame offset directly to the base, so the results are easy to predict rather than
    // musically meaningful: base 4.0 at frame 10 gives 14.0, and an infinite base stays infinite.
    std::expected<double, Vst3HostError> position_at(std::uint64_t offset) override {
        return position + double(offset);
    }
};

// A provider may cover less than it was asked for, and the renderer then cuts the block there and
// asks again. Its answers are checked, not clamped: tempo 0 is an error here, although a fixed
// clock would raise it to 20.
TEST_F(RenderTest, AProviderClockCutsChunksAndPlacesNotes) {
    use("fixture_instrument");
    auto instance = create();
    std::vector<float> left(512), right(512);
    const InsertNote notes[] = {{10, 0.5f, 60, 0, 60, note_on_kind}, {300, 0.0f, 60, 0, 60, note_off_kind}};
    ScriptedClock clock;
    struct Case {
        std::string name;
        std::uint64_t frames;
        bool overrun;
        double tempo;
        double position;
        std::string error;
        std::size_t calls;
    };
    // The failing rows expect zero process calls, so a bad clock or note position is caught before
    // the plug-in gets the chunk. With an infinite base the clock itself passes, and the fault is
    // reported at offset 10, where the first note asks for its position.
    const Case cases[] = {
        {"covers 200 frames a chunk", 200, false, 120, 4.0, "", 3},
        {"covers nothing", 0, false, 120, 4.0, "invalid VST3 process clock position at block offset 0", 0},
        {"covers more than asked", 0, true, 120, 4.0, "VST3 process clock supplied 513 frames at offset 0, maximum 512",
         0},
        {"no tempo", 200, false, 0, 4.0, "invalid VST3 process clock position at block offset 0", 0},
        {"note position not finite", 200, false, 120, INFINITY,
         "invalid VST3 process clock position at block offset 10", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control->clear_records();
        clock.frames = c.frames;
        clock.overrun = c.overrun;
        clock.tempo = c.tempo;
        clock.position = c.position;
        BlockRequest request;
        request.clock = &clock;
        request.notes = notes;
        auto processed = render_chunks(*instance, 512, request, BlockBuffers{std::nullopt, left, right});
        EXPECT_EQ(vst3fixture::error_text(processed), c.error);
        EXPECT_EQ(contexts().size(), c.calls);
        if (c.calls == 3) {
            EXPECT_EQ(contexts()[1].context.projectTimeSamples, 200);
            EXPECT_EQ(contexts()[2].num_samples, 112);
            ASSERT_EQ(events().size(), 2u);
            EXPECT_EQ(events()[0].ppqPosition, 14.0);
            // Notes timed by a provider don't carry the live flag, unlike notes sent with a fixed
            // clock.
            EXPECT_EQ(events()[0].flags, 0);
            EXPECT_EQ(events()[1].sampleOffset, 100);  // frame 300 in the chunk starting at 200
        }
    }
}

// Events routed from elsewhere join the insert notes in one list, which must be ordered by offset
// before the plug-in sees it. Their positions are not clamped: 512 in a 512-frame block is an
// error, as is channel 16.
TEST_F(RenderTest, RoutedEventsAreCheckedSortedAndEmptiedAfterEachChunk) {
    use("fixture_instrument");
    auto instance = create({}, std::vector<std::uint32_t>{0});
    std::vector<float> left(512), right(512);
    // Builds a note-on with pitch 64, which no insert note uses, so the merged order can be read
    // from the pitches. The other event fields, the bus index among them, stay zero.
    const auto routed_note = [](std::int64_t position, std::int16_t channel) {
        vst3::Event event{};
        event.type = vst3::kNoteOnEvent;
        event.noteOn.channel = channel;
        event.noteOn.pitch = 64;
        return RoutedEvent{event, position};
    };
    const InsertNote notes[] = {{20, 0.5f, 60, 0, 60, note_on_kind}, {40, 0.5f, 61, 0, 61, note_on_kind}};
    struct Case {
        std::string name;
        std::vector<RoutedEvent> routed;
        std::optional<RoutingCheck> routing;
        std::string error;
    };
    // The routing check holds the expected frame count and the source rate, and both must match
    // the destination. Without one, those comparisons are skipped, but position and channel are
    // still checked.
    const Case cases[] = {
        {"merged by offset", {routed_note(5, 0), routed_note(40, 1)}, RoutingCheck{512, 48000}, ""},
        {"rates differ",
         {routed_note(5, 0)},
         RoutingCheck{512, 44100},
         "VST3 event routing needs matching rates, but the source is 44100 Hz and the destination is 48000 Hz"},
        {"block differs",
         {routed_note(5, 0)},
         RoutingCheck{256, 48000},
         "VST3 event routing expected 256 frames for the destination block, found 512"},
        {"past the block",
         {routed_note(512, 0)},
         std::nullopt,
         "invalid VST3 event for input bus 0 at block offset 512"},
        {"channel outside the bus",
         {routed_note(7, 16)},
         std::nullopt,
         "invalid VST3 event for input bus 0 at block offset 7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control->clear_records();
        BlockRequest request;
        request.clock = FixedClock{48000, 120, 0, 0, 4, 4, 1};
        request.notes = notes;
        request.routed = c.routed;
        request.routing = c.routing;
        auto processed = render_chunks(*instance, 512, request, BlockBuffers{std::nullopt, left, right});
        EXPECT_EQ(vst3fixture::error_text(processed), c.error);
        if (c.error.empty()) {
            const auto seen = events();
            ASSERT_EQ(seen.size(), 4u);
            // Routed positions 5 and 40 merge with notes at 20 and 40. The sort has to be stable:
            // at offset 40 the insert note, pitch 61, was queued before the routed one, pitch 64.
            const std::int32_t offsets[] = {5, 20, 40, 40};
            const std::int16_t pitches[] = {64, 60, 61, 64};  // at one offset the earlier arrival comes first
            for (std::size_t i = 0; i < 4; ++i) {
                EXPECT_EQ(seen[i].sampleOffset, offsets[i]);
                EXPECT_EQ(seen[i].noteOn.pitch, pitches[i]);
            }
            // Leftover events would be played again in the next chunk, so the list has to be empty
            // once the plug-in has run.
            EXPECT_EQ(instance->input_events->size(), 0u);
        }
    }
}

// By default the gain fixture has no input besides its main bus, so asking for bus 1 as the
// sidechain fails the build.
TEST_F(RenderTest, ASidechainNeedsAnAuxiliaryBus) {
    use("fixture_gain");
    auto instance = build_instance(loaded.module, loaded.descriptor, "Tarvel", StereoInsertLayout{1}, {}, {},
                                   std::nullopt, std::nullopt);
    EXPECT_EQ(vst3fixture::error_text(instance), "invalid audio configuration: no auxiliary audio input bus 1");
}

}  // namespace
}  // namespace tarvel::vst3host

namespace tarvel::vst3host {
namespace {

// Asking for nothing is valid and gives a null capture, which differs from an error. Event buses
// and room for events need each other, pools need buses, and parameter queues need room for
// points. Buses may come in any order, as {2, 0} shows, but not twice.
TEST(OutputCapture, ConfigurationsAreChecked) {
    struct Case {
        std::string name;
        OutputCaptureConfig config;
        bool valid;
        bool capture;
    };
    // The last row asks for 2^31 events, one more than the signed 32-bit counts of the VST3
    // interfaces can express.
    const Case cases[] = {
        {"nothing asked", {}, true, false},
        {"events", {{2, 0}, 8, 16, 16, 0, 0}, true, true},
        {"parameters", {{}, 0, 0, 0, 4, 64}, true, true},
        {"repeated bus", {{1, 1}, 8, 0, 0, 0, 0}, false, false},
        {"buses without room", {{1}, 0, 0, 0, 0, 0}, false, false},
        {"room without buses", {{}, 8, 0, 0, 0, 0}, false, false},
        {"pools without buses", {{}, 0, 16, 0, 0, 0}, false, false},
        {"queues without points", {{}, 0, 0, 0, 4, 0}, false, false},
        {"too many events", {{0}, 2147483648ull, 0, 0, 0, 0}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto capture = build_output_capture(c.config);
        EXPECT_EQ(vst3fixture::error_text(capture), c.valid ? "" : "invalid VST3 output capture configuration");
        if (capture) {
            EXPECT_EQ(*capture != nullptr, c.capture);
        }
    }
}

// Follows one block of plug-in output from the status codes the plug-in got back to the events and
// points the host can read. Output counts as complete only after a successful block, so reading
// fails both before the first block and after a failed one.
TEST_F(RenderTest, TheCaptureKeepsWhatThePlugInEmitsInBlockOrder) {
    use("fixture_instrument");
    control->misbehave.emit_outputs = true;
    auto instance = create({}, std::nullopt, OutputCaptureConfig{{0}, 16, 64, 0, 4, 16});
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(vst3fixture::error_text(completed_output_events(*instance->output_capture)),
              "there is no completed VST3 event output block");
    std::vector<float> left(512), right(512);
    ASSERT_TRUE(process_stereo_in_place(*instance, left, right, playing_at(120, 0)));

    // In the order of the plug-in's calls. The fifth and sixth are refused for different reasons,
    // and the last still succeeds, so a refusal doesn't end the capture. The rejected counters
    // below must show one of each.
    const vst3::tresult expected_results[] = {vst3::kResultOk, vst3::kResultOk,       vst3::kResultOk,
                                              vst3::kResultOk, vst3::kNotImplemented, vst3::kInvalidArgument,
                                              vst3::kResultOk};
    for (std::size_t i = 0; i < std::size(expected_results); ++i)
        EXPECT_EQ(control->output_results[i], expected_results[i]);
    EXPECT_EQ(control->output_event_count, 4);
    EXPECT_EQ(control->first_output_point_offset, 5);

    const auto events = completed_output_events(*instance->output_capture);
    ASSERT_TRUE(events);
    ASSERT_EQ(events->size(), 4u);
    const std::uint16_t types[] = {vst3::kDataEvent, vst3::kLegacyMIDICCOutEvent, vst3::kNoteOnEvent,
                                   vst3::kNoteOnEvent};
    // Positions are measured from the start of the block and never fall, whatever the event type.
    const std::int64_t positions[] = {0, 0, 100, 300};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ((*events)[i].event.type, types[i]);
        EXPECT_EQ((*events)[i].position, positions[i]);
    }
    EXPECT_EQ((*events)[0].event.data.bytes[1], 0x7E);  // the plug-in freed its buffer; the copy lives on
    EXPECT_EQ((*events)[1].event.midiCCOut.value2, 0);
    const RejectedCalls rejected = instance->output_capture->events->rejected();
    EXPECT_EQ(rejected.not_implemented, 1u);
    EXPECT_EQ(rejected.invalid, 1u);

    const auto points = instance->output_capture->parameters->points();
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].position, 5);
    EXPECT_EQ(points[1].position, 10);
    EXPECT_EQ(points[1].value, 0.3);

    // The first block's events must not be handed out again as if they belonged to the failed one.
    control->misbehave.process_result = vst3::kResultFalse;
    EXPECT_FALSE(process_stereo_in_place(*instance, left, right, playing_at(120, 0)));
    EXPECT_FALSE(completed_output_events(*instance->output_capture));
}

// Capture buses are looked up while building, so an absent one gives no instance. A later I/O
// change makes the prepared buses stale, and with a capture in place the error speaks of event
// outputs rather than of the audio layout.
TEST_F(RenderTest, CaptureBusesArePreparedAndGoStaleOnAnIoChange) {
    use("fixture_instrument");
    auto missing = build_instance(loaded.module, loaded.descriptor, "Tarvel", {}, {},
                                  OutputCaptureConfig{{3}, 4, 0, 0, 0, 0}, std::nullopt, std::nullopt);
    EXPECT_EQ(vst3fixture::error_text(missing), "VST3 event output bus 3 is unavailable");
    auto instance = create({}, std::nullopt, OutputCaptureConfig{{0}, 4, 0, 0, 0, 0});
    // Sent between blocks rather than from inside process(), so the request has to be remembered
    // until the next render.
    instance->handler->restartComponent(vst3::kIoChanged);
    std::vector<float> left(64), right(64);
    EXPECT_EQ(vst3fixture::error_text(process_stereo_in_place(*instance, left, right, playing_at(120, 0))),
              "the VST3 event outputs need preparation after an I/O change");
}

}  // namespace
}  // namespace tarvel::vst3host

namespace tarvel::vst3host {
namespace {

// A planar layout names the buses to bind and, optionally, the speaker arrangement wanted on them.
// Leaving the arrangement empty accepts what the plug-in reports. Such an instance can't be
// rendered through the stereo call.
TEST_F(RenderTest, PlanarLayoutsBindChosenBuses) {
    use("fixture_gain");
    struct Case {
        std::string name;
        PlanarLayout layout;
        std::string error;
    };
    // The refused row asks for mono, but the plug-in stays with stereo. The text prints both masks
    // in hexadecimal: mono is bit 19, or 80000, and stereo is left plus right, or 3.
    const Case cases[] = {
        {"main buses", {{{0, std::nullopt}}, {{0, vst3::kStereo}}}, ""},
        {"missing bus", {{{1, std::nullopt}}, {}}, "VST3 Input bus 1 is unavailable for audio"},
        {"bound twice", {{}, {{0, std::nullopt}, {0, std::nullopt}}}, "VST3 Output bus 0 is bound more than once"},
        {"refused arrangement",
         {{{0, vst3::kMono}}, {{0, std::nullopt}}},
         "invalid audio configuration: Input bus 0 requested speaker arrangement Some(80000), plugin reports Some(3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto instance =
            build_instance(loaded.module, loaded.descriptor, "Tarvel", c.layout, {}, {}, std::nullopt, std::nullopt);
        EXPECT_EQ(vst3fixture::error_text(instance), c.error);
        if (!instance) continue;
        const auto& bound = std::get<PlanarLayout>((*instance)->layout);
        EXPECT_EQ(bound.inputs[0].arrangement, std::optional<std::uint64_t>(vst3::kStereo));  // written back
        EXPECT_EQ((*instance)->buses.inputs[0].channels.size(), 2u);
        std::vector<float> left(64), right(64);
        EXPECT_EQ(vst3fixture::error_text(process_stereo_in_place(**instance, left, right, playing_at(120, 0))),
                  "use the planar audio bus entry point for this VST3 instance");
    }
}

}  // namespace
}  // namespace tarvel::vst3host

namespace tarvel::vst3host {
namespace {

// Auxiliary inputs are counted and checked while building. Up to 16 inputs are accepted, so the
// main bus plus 15 extras pass and one more fails. With two extras the buses are 0 to 2, which is
// why a sidechain on bus 3 is refused.
TEST_F(RenderTest, AuxiliaryBusesAreSwitchedOffUnlessTheyAreTheSidechain) {
    use("fixture_gain");
    struct Case {
        std::int32_t extra;
        std::optional<std::uint32_t> sidechain;
        std::string error;
    };
    const Case cases[] = {
        {15, std::nullopt, ""},
        {16, std::nullopt, "invalid audio configuration: plugin declares unsupported audio bus count (17 in, 1 out)"},
        {2, 1, ""},
        {2, 3, "invalid audio configuration: no auxiliary audio input bus 3"},
    };
    for (const Case& c : cases) {
        // Set before the build of its row, as the bus count is read there.
        control->misbehave.extra_input_buses = c.extra;
        auto instance = build_instance(loaded.module, loaded.descriptor, "Tarvel", StereoInsertLayout{c.sidechain}, {},
                                       {}, std::nullopt, std::nullopt);
        EXPECT_EQ(vst3fixture::error_text(instance), c.error);
        if (!instance) continue;
        const PreparedBuses& buses = (*instance)->buses;
        EXPECT_EQ(buses.sidechain_present, c.sidechain.has_value());
        EXPECT_FALSE(buses.inputs.back().active && !c.sidechain);
    }

    control->misbehave.extra_input_buses = 2;
    auto instance = build_instance(loaded.module, loaded.descriptor, "Tarvel", StereoInsertLayout{1}, {}, {},
                                   std::nullopt, std::nullopt);
    ASSERT_TRUE(instance);
    std::vector<float> left(64, 0.0f), right(64, 0.0f);
    const std::vector<float> side(64, 0.75f);
    BlockRequest request;
    request.clock = FixedClock{48000, 120, 0, 0, 4, 4, 1};
    ASSERT_TRUE(render_chunks(**instance, 64, request, BlockBuffers{std::nullopt, left, right}));
    // One bit per channel, so 0b11 marks both sidechain channels. The bus still takes part when
    // the caller has no signal for it, and the flags tell the plug-in that it may ignore the
    // content.
    EXPECT_EQ(control->sidechain_silence_flags, 0b11u);  // no signal given: marked silent
    // Only one side of the signal is given, yet neither channel is marked silent, and the plug-in
    // reads the supplied 0.75. The same instance and request are reused, so the silent mark from
    // the previous call must not stick.
    ASSERT_TRUE(render_chunks(**instance, 64, request, BlockBuffers{SidechainSignal{side, std::nullopt}, left, right}));
    EXPECT_EQ(control->sidechain_silence_flags, 0u);
    EXPECT_EQ(control->sidechain_first_sample, 0.75f);
}

}  // namespace
}  // namespace tarvel::vst3host
