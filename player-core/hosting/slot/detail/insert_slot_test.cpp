/*
 * Drives the slot's operations against fixture plug-ins, with scripted editors and a scripted
 * companion discovery in place of the real ones. A test calls slot_for first, since it loads the
 * fixture and gives the scripted editors the control they write to. Plug-in calls and editor
 * closings land in one journal, read through control->calls(), so tests can check their order
 * across both. Tests that need an output get a fake device whose callbacks run when the test steps
 * it, while the others pass a null output and look at the slot alone.
 */
#include "player-core/hosting/slot/insert_slot.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "base-core/base64.hpp"
#include "test-support/fake_audio/fake_audio_host.hpp"
#include "test-support/heap/heap_counter.hpp"
#include "test-support/vst3-fixtures/fixture_test.hpp"

namespace tarvel::player {
namespace {

using namespace std::chrono_literals;

// The bytes of the double in memory order, as base64. This is the form in which the gain fixture's
// component state is captured, so a test can both feed a level in and compare it afterwards.
std::string level_text(double level) {
    std::uint8_t bytes[sizeof level];
    std::memcpy(bytes, &level, sizeof level);
    return base::encode_base64(bytes);
}

// An editor that notes its closing in the plug-in's journal, so the order against teardown shows.
struct NotingEditor final : InsertEditor {
    vst3fixture::FixtureControl* control;
    // Shared, so a test can still flip the flag once the slot owns the editor; ScriptedEditors
    // keeps the other reference in last_open.
    std::shared_ptr<bool> open = std::make_shared<bool>(true);
    explicit NotingEditor(vst3fixture::FixtureControl* c) : control(c) {}
    bool is_open() override { return *open; }
    // Only notes the call and leaves the flag alone: is_open() turns false when a test writes to
    // it.
    void close() override { control->note("editor.close"); }
};

struct ScriptedEditors final : InsertEditorHost {
    vst3fixture::FixtureControl* control = nullptr;
    bool embedded_works = false;
    bool native_works = true;
    // Holds one entry for each native attempt, failed ones included, because the scale is pushed
    // before native_works is looked at. Its size therefore also shows whether the native form was
    // tried at all.
    std::vector<float> native_scales;
    std::vector<std::string> titles;
    std::shared_ptr<bool> last_open;
    std::unique_ptr<InsertEditor> make() {
        auto editor = std::make_unique<NotingEditor>(control);
        // Only the newest editor's flag is kept; an earlier one can no longer be reached from
        // here.
        last_open = editor->open;
        return editor;
    }
    std::unique_ptr<InsertEditor> open_embedded(const vst3host::HostedInsert&, float) override {
        return embedded_works ? make() : nullptr;
    }
    std::unique_ptr<InsertEditor> open_native(const vst3host::HostedInsert&, std::string_view title,
                                              float scale) override {
        native_scales.push_back(scale);
        titles.emplace_back(title);
        return native_works ? make() : nullptr;
    }
};

struct ScriptedJob final : CompanionLoadJob {
    // The discovery's own result object, not a copy, so a test decides what a job reports after
    // the job has started.
    std::shared_ptr<LoadPoll> next;
    LoadPoll poll() override { return *next; }
};

struct ScriptedDiscovery final : CompanionDiscovery {
    // A lookup keeps running until a test writes another result. That result then stays for later
    // lookups too, as every job shares this one object.
    std::shared_ptr<LoadPoll> next = std::make_shared<LoadPoll>(LoadRunning{});
    int starts = 0;
    std::optional<InsertState> saved;
    std::expected<std::unique_ptr<CompanionLoadJob>, std::uint8_t> start(PartRole, std::string_view,
                                                                         const CompanionRequest&,
                                                                         const std::optional<InsertState>& s) override {
        ++starts;
        // Kept so a test can check that the slot passes the waiting state on to the discovery.
        saved = s;
        auto job = std::make_unique<ScriptedJob>();
        job->next = next;
        return job;
    }
};

class InsertSlotTest : public vst3fixture::FixturePlugInTest {
protected:
    // The raw pointers are taken before the slot receives ownership, so tests can script the seams
    // afterwards. They are valid only while this slot exists.
    InsertSlot& slot_for(const std::string& fixture) {
        use(fixture);
        auto editors_ = std::make_unique<ScriptedEditors>();
        editors_->control = control;
        editors = editors_.get();
        auto discovery_ = std::make_unique<ScriptedDiscovery>();
        discovery = discovery_.get();
        slot.emplace(std::make_shared<vst3host::ModuleRegistry>(), "Tarvel", std::move(editors_),
                     std::move(discovery_));
        return *slot;
    }

    // A state that matches the given plug-in, not bypassed and without controller state; tests
    // change single fields to make it foreign or bypassed.
    InsertState state_of(const vst3host::PluginDescriptor& plugin, std::string component = {}) {
        return InsertState{plugin.uid, plugin.name, plugin.vendor, false, std::move(component), {}};
    }

    // A running output on the scripted device (stepped by the test).
    InstrumentOutput& running_output(std::uint32_t rate, bool count_in_callbacks = false) {
        test_support::FakeDeviceScript device;
        device.default_config =
            device::OutputConfig{rate, 2, device::SampleFormat::f32, device::BufferSizeRange{16, 4096}};
        device.count_in_callbacks = count_in_callbacks;
        test_support::FakeHostScript script;
        script.devices = {device};
        host = std::make_shared<test_support::FakeAudioHost>(script);
        output.emplace(start_instrument_output(PartRole::Drums, level, repaint, host));
        // The port arrives through the poll some time after the start. It is kept in a member, so
        // a second call within one test would find it set and skip this wait.
        for (int i = 0; i < 1000 && !port; ++i) {
            // EXPECT and not ASSERT, because gtest's fatal assertions need a function that returns
            // void.
            EXPECT_EQ(poll_instrument_output(*output, [&](AudioPort p) { port.emplace(std::move(p)); }), std::nullopt);
            if (!port) std::this_thread::sleep_for(2ms);
        }
        EXPECT_TRUE(port);
        return *output;
    }

    void TearDown() override {
        // Members would otherwise be destroyed only after TearDown has returned. The slot has to
        // release its editor and plug-in before the output goes and before the base class cleans
        // up the fixture.
        slot.reset();
        output.reset();
        FixturePlugInTest::TearDown();
    }

    ScriptedEditors* editors = nullptr;
    ScriptedDiscovery* discovery = nullptr;
    std::shared_ptr<OutputLevel> level = new_output_level();
    sync::RepaintNotifier repaint;
    std::shared_ptr<test_support::FakeAudioHost> host;
    std::optional<AudioPort> port;
    std::optional<InstrumentOutput> output;
    std::optional<InsertSlot> slot;
};

TEST_F(InsertSlotTest, WithoutAStartedOutputTheInsertIsPreparedAt48000AndNothingIsPublished) {
    InsertSlot& s = slot_for("fixture_gain");
    EXPECT_EQ(install_insert(s, loaded.descriptor, nullptr), InsertStatus::done);
    ASSERT_TRUE(s.insert);
    // With a null output there is no stream to ask for a rate, so the slot falls back to
    // default_insert_rate.
    EXPECT_EQ(s.prepared_rate, 48000u);
    EXPECT_EQ(s.insert->cell->instance->sample_rate, 48000);
    EXPECT_EQ(s.insert->cell->instance->max_block, 512u);
    EXPECT_FALSE(s.insert->bypass->load());         // the instance's own bypass stays off
    EXPECT_EQ(s.active_preset_name, std::nullopt);  // the gain has no program list
}

TEST_F(InsertSlotTest, AStateOfAnotherPlugInLoadsNothing) {
    InsertSlot& s = slot_for("fixture_gain");
    InsertState foreign = state_of(loaded.descriptor);
    // Name and vendor still match, so the class id alone is enough to refuse the state.
    foreign.uid = "0123456789abcdef0123456789abcdef";
    s.pending_state = foreign;
    // Emptied here so that the empty journal below proves the mismatch was found before any call
    // reached the plug-in.
    control->clear_records();
    EXPECT_EQ(install_insert(s, loaded.descriptor, nullptr), InsertStatus::incompatible);
    EXPECT_FALSE(s.insert);
    EXPECT_TRUE(control->calls().empty());
    // The vendor is compared without regard to ASCII case.
    foreign = state_of(loaded.descriptor, level_text(0.5));
    std::transform(foreign.vendor.begin(), foreign.vendor.end(), foreign.vendor.begin(), ::toupper);
    s.pending_state = foreign;
    EXPECT_EQ(install_insert(s, loaded.descriptor, nullptr), InsertStatus::done);
}

TEST_F(InsertSlotTest, ReplaceWithTheLoadedPlugInsStateReloadsItWithThatState) {
    InsertSlot& s = slot_for("fixture_gain");
    s.pending_state = state_of(loaded.descriptor, level_text(0.25));
    ASSERT_EQ(install_insert(s, loaded.descriptor, nullptr), InsertStatus::done);
    auto captured = capture_insert_state(s);
    // Two checks in one: the capture did not fail, and it holds a state, since no state at all is
    // also a successful answer.
    ASSERT_TRUE(captured && *captured);
    EXPECT_EQ((*captured)->component_base64, level_text(0.25));
    EXPECT_EQ((*captured)->name, loaded.descriptor.name);
    EXPECT_TRUE((*captured)->controller_base64.empty());  // one object: no controller state

    InsertState bypassed = **captured;
    bypassed.bypassed = true;
    control->clear_records();
    // The uid is that of the loaded plug-in, so the slot reloads the same descriptor and asks no
    // discovery, which the zero starts confirm.
    EXPECT_EQ(replace_insert(s, PartRole::Drums, bypassed, nullptr), InsertStatus::done);
    EXPECT_EQ(discovery->starts, 0);
    const auto calls = control->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "component.setState"), calls.end());
    EXPECT_EQ(capture_insert_state(s).value(), bypassed);
    EXPECT_TRUE(s.flags.bypass->load());
    EXPECT_FALSE(s.pending_state);

    // The reloaded plug-in plays with the kept state: half the input.
    s.flags.bypass->store(false);
    auto context = std::make_unique<InsertContext>();
    std::vector<float> l(512, 1.0f), r(512, 1.0f);
    // Built straight from the slot, as there is no output to carry it. It reads the slot's flags,
    // which is why bypass is turned off first.
    auto fresh = insert_processor_for_slot(s);
    ASSERT_TRUE(fresh->process_insert_block(*context, l.data(), 512, r.data(), 512));
    // The level is not itself the factor: with the kept 0.25, an input of 1.0 comes out as 0.5.
    EXPECT_FLOAT_EQ(l[511], 0.5f);
}

TEST_F(InsertSlotTest, AnotherPlugInsStateGoesToTheCompanionLookup) {
    InsertSlot& s = slot_for("fixture_gain");
    ASSERT_EQ(install_insert(s, loaded.descriptor, nullptr), InsertStatus::done);
    InsertState other = state_of(loaded.descriptor);
    other.uid = "0123456789abcdef0123456789abcdef";
    EXPECT_EQ(replace_insert(s, PartRole::Keys, other, nullptr), InsertStatus::done);
    // The old plug-in goes as soon as the lookup starts, not when it finds something.
    EXPECT_FALSE(s.insert);
    EXPECT_EQ(discovery->starts, 1);
    EXPECT_EQ(discovery->saved, other);
    // The plug-in is gone and its successor not yet known, so a capture reports an error instead
    // of passing for an empty slot.
    EXPECT_EQ(capture_insert_state(s).error(), InsertStatus::error);  // while the lookup runs
    EXPECT_EQ(describe_insert(s).error(), InsertStatus::missing);

    // Without a discovery seam the part has no companion: the lookup is refused, the state waits.
    InsertSlot bare(std::make_shared<vst3host::ModuleRegistry>(), "Tarvel");
    EXPECT_EQ(replace_insert(bare, PartRole::Keys, other, nullptr), InsertStatus::incompatible);
    // The refused state is still captured unchanged, so saving after a failed restore does not
    // lose it.
    EXPECT_EQ(capture_insert_state(bare).value(), other);
    EXPECT_EQ(describe_insert(bare).error(), InsertStatus::missing);
    // The same waiting state gives a different answer once it is bypassed: no recipe and no error,
    // where the active one reports missing.
    other.bypassed = true;
    bare.pending_state = other;
    EXPECT_EQ(describe_insert(bare).value(), std::nullopt);
}

TEST_F(InsertSlotTest, PollingTheLookupInstallsWhatItFoundAndOpensTheEditor) {
    InsertSlot& s = slot_for("fixture_instrument");
    ASSERT_EQ(start_companion_lookup(s, PartRole::Keys, {}, true), InsertStatus::done);
    // The discovery still answers LoadRunning, so this poll reports done and must leave the job in
    // place.
    EXPECT_EQ(poll_insert(s, nullptr, 1.0f), InsertStatus::done);
    EXPECT_TRUE(s.load_job);
    *discovery->next = loaded.descriptor;
    EXPECT_EQ(poll_insert(s, nullptr, 1.0f), InsertStatus::done);
    EXPECT_FALSE(s.load_job);
    ASSERT_TRUE(s.insert);
    // The lookup was started with the editor wanted, so the poll that installs the plug-in opens
    // it too. Embedding fails by default in ScriptedEditors, which leaves the native window.
    EXPECT_TRUE(s.native_editor);
    EXPECT_EQ(editors->titles, std::vector<std::string>{loaded.descriptor.name});
    EXPECT_EQ(s.active_preset_name, std::nullopt);  // its active program is a locked one

    struct Case {
        LoadPoll result;
        InsertStatus status;
    };
    // A lost job has no status of its own and becomes error, while a status the job reports is
    // passed on unchanged. Either way the job is dropped.
    const Case cases[] = {{LoadLost{}, InsertStatus::error}, {InsertStatus::incompatible, InsertStatus::incompatible}};
    for (const Case& c : cases) {
        ASSERT_EQ(start_companion_lookup(s, PartRole::Keys, {}, false), InsertStatus::done);
        *discovery->next = c.result;
        EXPECT_EQ(poll_insert(s, nullptr, 1.0f), c.status);
        EXPECT_FALSE(s.load_job);
    }
}

TEST_F(InsertSlotTest, EditorsOpenEmbeddedFirstThenNativeAtAClampedScale) {
    InsertSlot& s = slot_for("fixture_instrument");
    // Without an insert the answer is missing; window is kept for an insert whose editor cannot be
    // opened.
    EXPECT_EQ(open_insert_editor(s, 1.0f), InsertStatus::missing);
    ASSERT_EQ(install_insert(s, loaded.descriptor, nullptr), InsertStatus::done);
    editors->native_works = false;
    EXPECT_EQ(open_insert_editor(s, 1.0f), InsertStatus::window);
    editors->native_works = true;
    EXPECT_EQ(open_insert_editor(s, 5.0f), InsertStatus::done);
    EXPECT_EQ(open_insert_editor(s, 0.1f), InsertStatus::done);  // already open: nothing more
    // The first entry is the failed attempt at 1.0, the second is 5.0 clamped to 3.0. The call
    // with 0.1 left no entry because an editor was already open.
    EXPECT_EQ(editors->native_scales, (std::vector<float>{1.0f, 3.0f}));

    *editors->last_open = false;  // the user closed the window
    // Polling is what notices a window the user closed: is_open() is now false, so the slot drops
    // its editor and can open another.
    EXPECT_EQ(poll_insert(s, nullptr, 1.0f), InsertStatus::done);
    EXPECT_FALSE(s.native_editor);
    editors->embedded_works = true;
    EXPECT_EQ(open_insert_editor(s, 0.1f), InsertStatus::done);
    EXPECT_TRUE(s.embedded_editor);
    // Still two entries: once the embedded form opens, the native one is not tried.
    EXPECT_EQ(editors->native_scales.size(), 2u);

    // The program's own seams: no editor can be opened yet.
    InsertSlot bare(std::make_shared<vst3host::ModuleRegistry>(), "Tarvel");
    ASSERT_EQ(install_insert(bare, loaded.descriptor, nullptr), InsertStatus::done);
    EXPECT_EQ(open_insert_editor(bare, 1.0f), InsertStatus::window);
    EXPECT_EQ(insert_status_key(InsertStatus::window), "vstWindow");
}

TEST_F(InsertSlotTest, RemovingClosesTheEditorThenTearsThePlugInDownInOrder) {
    InsertSlot& s = slot_for("fixture_instrument");
    ASSERT_EQ(install_insert(s, loaded.descriptor, nullptr), InsertStatus::done);
    ASSERT_EQ(open_insert_editor(s, 1.0f), InsertStatus::done);
    // Cleared after the editor has opened, so the journal starts with the removal and its first
    // entry can be checked.
    control->clear_records();
    EXPECT_EQ(remove_insert(s, nullptr), InsertStatus::done);
    EXPECT_FALSE(s.insert);
    const auto calls = control->calls();
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.front(), "editor.close");
    const std::vector<std::string> teardown{"setProcessing(0)",
                                            "setActive(0)",
                                            "component.disconnect",
                                            "controller.disconnect",
                                            "controller.setComponentHandler(null)",
                                            "controller.terminate",
                                            "component.terminate"};
    // std::search wants the seven calls as one unbroken run, so a call slipped in between fails
    // the test. The checks on the front and back entries pin both ends of the journal.
    EXPECT_TRUE(std::search(calls.begin(), calls.end(), teardown.begin(), teardown.end()) != calls.end());
    EXPECT_EQ(calls.back(), "component.terminate");
}

TEST_F(InsertSlotTest, PreparingForTheOutputsRateRepreparesOnlyWhenItChanged) {
    InsertSlot& s = slot_for("fixture_gain");
    EXPECT_EQ(prepare_insert_for_rate(s, running_output(44100)), InsertStatus::done);  // no insert
    ASSERT_EQ(install_insert(s, loaded.descriptor, nullptr), InsertStatus::done);
    // The output already runs at 44100, but the install was given none and so used the default.
    // This sets up the rate change that the next call has to notice.
    EXPECT_EQ(s.prepared_rate, 48000u);

    control->clear_records();
    EXPECT_EQ(prepare_insert_for_rate(s, *output), InsertStatus::done);
    EXPECT_EQ(s.prepared_rate, 44100u);
    EXPECT_EQ(s.insert->cell->instance->sample_rate, 44100);
    auto calls = control->calls();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "setupProcessing"), calls.end());

    control->clear_records();
    EXPECT_EQ(prepare_insert_for_rate(s, *output), InsertStatus::done);
    EXPECT_TRUE(control->calls().empty());  // only a new processor

    // An output built from an error text stands for one that failed to start, so it has no rate to
    // prepare for.
    InstrumentOutput failed(std::string("no device"));
    EXPECT_EQ(prepare_insert_for_rate(s, failed), InsertStatus::device);
}

TEST_F(InsertSlotTest, OnAPlayingOutputTheInsertRunsInTheCallbackWithoutHeapOrLocks) {
    InsertSlot& s = slot_for("fixture_gain");
    InstrumentOutput& out = running_output(48000, true);
    ASSERT_EQ(install_insert(s, loaded.descriptor, &out), InsertStatus::done);
    EXPECT_EQ(s.prepared_rate, 48000u);
    control->misbehave.quiet = true;
    // Loading and preparing the plug-in may use the heap and locks, so the counts start from zero
    // only now, and just the stepped callbacks are measured.
    test_support::reset_armed_counts();
    host->step(16);
    EXPECT_EQ(test_support::armed_heap_calls(), 0u);
    EXPECT_EQ(test_support::armed_lock_calls(), 0u);
    EXPECT_FALSE(take_insert_error(s));

    // A failing plug-in raises the flag the status poll turns into "vstError", once.
    control->misbehave.process_result = vst3::kResultFalse;
    host->step(2);
    // Both failing callbacks raise the same flag, and taking it clears it, so they are reported
    // once and the second take finds nothing.
    EXPECT_TRUE(take_insert_error(s));
    EXPECT_FALSE(take_insert_error(s));
    EXPECT_EQ(insert_status_key(InsertStatus::error), "vstError");

    EXPECT_EQ(remove_insert(s, &out), InsertStatus::done);
    // The plug-in is still set to fail during these callbacks. Were it still being called after
    // the removal, the error flag would be up at the last check.
    host->step(2);
    control->misbehave.process_result = vst3::kResultOk;
    EXPECT_FALSE(take_insert_error(s));
}

TEST_F(InsertSlotTest, APublicationAfterTheOutputEndedIsReportedAsDevice) {
    InsertSlot& s = slot_for("fixture_gain");
    InstrumentOutput gone(std::string("no device"));
    EXPECT_EQ(install_insert(s, loaded.descriptor, &gone), InsertStatus::device);
    // When the processor cannot be published, the slot does not keep the plug-in it has just
    // loaded.
    EXPECT_FALSE(s.insert);
}

}  // namespace
}  // namespace tarvel::player
