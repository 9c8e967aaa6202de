/*
 * Checks how controller events become parameter changes, through a real plug-in fixture and
 * through the chunk helpers alone. A fixture test builds an instance, calls prepare_midi_mapping
 * on it and then renders a block with events; rendering before that call is itself one of the
 * tested errors. What the plug-in received is read back from the records behind points(), while
 * failures are compared by their exact text. The last test needs no plug-in and feeds hand-made
 * changes to the splitting and writing functions.
 */
#include "vst3-host-core/runtime/midi_mapping.hpp"

#include <gtest/gtest.h>

#include "test-support/vst3-fixtures/error_text.hpp"
#include "test-support/vst3-fixtures/fixture_test.hpp"
#include "vst3-host-core/runtime/render.hpp"

namespace tarvel::vst3host {
namespace {

constexpr ControllerKey cc7{.kind = 0, .controller = 7};

class MidiMappingTest : public vst3fixture::FixturePlugInTest {
protected:
    void SetUp() override { use("fixture_instrument"); }
    // Clears the control's records after building, so that whatever the plug-in recorded during
    // construction does not mix with what a test provokes later. A failed build is reported
    // without ending the test and yields a null pointer.
    std::unique_ptr<Vst3Instance> create() {
        auto instance = build_instance(loaded.module, loaded.descriptor, "Tarvel", {}, {}, {},
                                       std::vector<std::uint32_t>{0}, std::nullopt);
        EXPECT_TRUE(instance) << instance.error().display();
        control->clear_records();
        return instance ? std::move(*instance) : nullptr;
    }
    std::expected<ProcessedBlock, Vst3HostError> run(Vst3Instance& instance, std::span<const ControllerEvent> events,
                                                     std::size_t room = 64) {
        std::vector<float> left(512);
        std::vector<float> right(512);
        // Assigning a new vector drops the storage of an earlier run. Clearing would keep a
        // capacity of 64, and a later run with room 1 would then not meet its limit.
        scratch = std::vector<MappedChange>();  // the capacity is the block's limit
        scratch.reserve(room);
        BlockRequest request;
        request.controllers = events;
        request.controller_scratch = &scratch;
        request.clock = FixedClock{48000, 120, 0, 0, 4, 4, 1};
        return render_chunks(instance, 512, request, BlockBuffers{std::nullopt, left, right});
    }

    std::vector<MappedChange> scratch;
};

TEST_F(MidiMappingTest, PreparesFromEitherMappingInterface) {
    struct Case {
        std::string name;
        bool mapping2;
        vst3::tresult mapping1_result;
        std::uint64_t limit;
        std::string error;
        std::size_t assignments;
    };
    const Case cases[] = {
        {"MIDI 2 interface", true, vst3::kResultOk, 16, "", 3},
        {"over the limit", true, vst3::kResultOk, 2, "VST3 MIDI controller mappings exceed the configured limit of 2",
         0},
        {"MIDI 1 interface", false, vst3::kResultOk, 16, "", 1},
        {"not implemented", false, vst3::kNotImplemented, 16, "", 0},
        {"generic failure", false, vst3::kInternalError, 16,
         "VST3 ABI call `getMidiControllerAssignment` failed with status 4", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The switches are set before create(), so they hold both while the instance is built and
        // while the mapping is prepared. Each case gets its own instance, so no mapping carries
        // over from the case before.
        control->misbehave.midi_mapping2 = c.mapping2;
        control->misbehave.midi_mapping_result = c.mapping1_result;
        auto instance = create();
        auto prepared = prepare_midi_mapping(*instance, MidiMappingConfig{{0}, c.limit});
        EXPECT_EQ(prepared ? "" : prepared.error().display(), c.error);
        // A mapping that was not stored counts as 0 assignments, which lets the failing cases
        // share this check. With limit 2 the three assignments are refused as a whole, not cut
        // down to two.
        EXPECT_EQ(instance->midi_mapping ? instance->midi_mapping->assignments.size() : 0u, c.assignments);
    }
    // A negative count is read as no assignments, not as a failure.
    control->misbehave.midi_mapping2 = true;
    control->misbehave.midi1_assignment_count = -1;
    auto negative = create();
    EXPECT_EQ(vst3fixture::error_text(prepare_midi_mapping(*negative, MidiMappingConfig{{0}, 1})), "");
    // One assignment is left and the limit is 1, so reaching the limit exactly is allowed.
    EXPECT_EQ(negative->midi_mapping->assignments.size(), 1u);
    control->misbehave.reset();

    auto instance = create();
    // Repeating an entry and naming one the fixture does not offer both end in the same error.
    EXPECT_EQ(vst3fixture::error_text(prepare_midi_mapping(*instance, MidiMappingConfig{{0, 0}, 16})),
              "the VST3 MIDI controller mapping configuration or assignment is invalid");
    EXPECT_EQ(vst3fixture::error_text(prepare_midi_mapping(*instance, MidiMappingConfig{{4}, 16})),
              "the VST3 MIDI controller mapping configuration or assignment is invalid");
}

TEST_F(MidiMappingTest, ControllerEventsBecomeSteppedParameterChanges) {
    auto instance = create();
    ASSERT_TRUE(prepare_midi_mapping(*instance, MidiMappingConfig{{0}, 16}));
    // Each event starts with its position and value, and the number after the key is the input
    // bus. The two events at 50 test that only the later one, 0.7, survives.
    const ControllerEvent events[] = {
        {0, 0.1, cc7, 0, 0},
        {50, 0.2, cc7, 0, 0},
        {50, 0.7, cc7, 0, 0},
        {100, 0.9, cc7, 0, 0},
    };
    ASSERT_TRUE(run(*instance, events));
    // Both mapped parameters, each: the start value, a hold before each later step, the last value
    // of a position winning.
    const std::vector<std::pair<std::int32_t, double>> expected = {
        {0, 0.1}, {49, 0.1}, {50, 0.7}, {99, 0.7}, {100, 0.9}};
    // Ten points are expected: indexes 0 to 4 belong to parameter 10 and 5 to 9 to parameter 11.
    // The hold at 49 repeats 0.1 just before 0.7 at 50, so a plug-in that interpolates between
    // points sees a step and not a ramp from 0.
    const auto seen = points();
    ASSERT_EQ(seen.size(), 2 * expected.size());
    for (std::size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].id, i < expected.size() ? 10u : 11u);
        EXPECT_EQ(seen[i].offset, expected[i % expected.size()].first);
        EXPECT_EQ(seen[i].value, expected[i % expected.size()].second);
    }
}

TEST_F(MidiMappingTest, BlockFailures) {
    auto instance = create();
    const ControllerEvent one[] = {{100, 0.5, cc7, 0, 0}};
    EXPECT_EQ(vst3fixture::error_text(run(*instance, one)),
              "prepare the VST3 MIDI controller mapping before delivering controllers");
    ASSERT_TRUE(prepare_midi_mapping(*instance, MidiMappingConfig{{0}, 16}));
    struct Case {
        std::string name;
        ControllerEvent event;
        std::string error;
    };
    const Case cases[] = {
        {"value above 1",
         {100, 1.5, cc7, 0, 0},
         "VST3 controller event 1 has an invalid address, value or block offset"},
        {"position at the block end",
         {512, 0.5, cc7, 0, 0},
         "VST3 controller event 1 has an invalid address, value or block offset"},
        {"bus without events", {10, 0.5, cc7, 3, 0}, "invalid VST3 event for input bus 3 at block offset 10"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The valid event in front gives the bad one index 1, which proves that the message counts
        // from zero and names the offending event.
        const ControllerEvent events[] = {{0, 0.5, cc7, 0, 0}, c.event};
        EXPECT_EQ(vst3fixture::error_text(run(*instance, events)), c.error);
    }
    // One event drives two parameters, so it needs two mapped changes and cannot fit into room for
    // 1.
    EXPECT_EQ(vst3fixture::error_text(run(*instance, one, 1)),
              "the VST3 MIDI controller block exceeds its limit of 1 mapped changes");
    // After this notice the prepared mapping counts as stale: rendering with events is refused
    // until the mapping is prepared again, and then works on the same instance.
    instance->handler->restartComponent(vst3::kMidiCCAssignmentChanged);
    EXPECT_EQ(vst3fixture::error_text(run(*instance, one)),
              "the VST3 MIDI controller mapping changed and needs preparation");
    ASSERT_TRUE(prepare_midi_mapping(*instance, MidiMappingConfig{{0}, 16}));
    EXPECT_TRUE(run(*instance, one));
}

TEST(MappedChunks, SeventeenStepsOfOneParameterSplitTheChunk) {
    std::vector<MappedChange> changes;
    // The changes sit at 0, 2, up to 32. The sixteen from 0 to 30 fit into one chunk, so the chunk
    // ends at 32, where the seventeenth starts the next one.
    for (std::int64_t i = 0; i < 17; ++i) changes.push_back({2 * i, 0.5, std::uint64_t(i), 4});
    const MappedBlock mapped{true, 0, changes};
    EXPECT_EQ(mapped_chunk_end(mapped, 0, 512), 32u);
    EXPECT_EQ(mapped_chunk_end(mapped, 32, 512), 512u);
    // The hold for the step at 40 would fall on 39, where the parameter already has its own point.
    // Just two points must come out, with no second one at offset 39.
    const MappedChange neighbours[] = {{39, 0.1, 0, 4}, {40, 0.2, 1, 4}};
    auto changes_object = InputParameterChanges::create(4);
    ASSERT_EQ(write_mapped_changes(MappedBlock{true, 0, neighbours}, *changes_object, 0, 512).value(), 1u);
    auto* queue = static_cast<InputParamQueue*>(changes_object->getParameterData(0));
    EXPECT_EQ(queue->points(), (std::vector<std::pair<std::int32_t, double>>{{39, 0.1}, {40, 0.2}}));
}

}  // namespace
}  // namespace tarvel::vst3host
