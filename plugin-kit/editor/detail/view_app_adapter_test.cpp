/*
 * Tests the adapter's edit and repaint rules without a window. ScriptedEngine replays prepared
 * reports, and Passes feeds them through run_frame_update inside a real toolkit pass, then
 * delivers the outbox so that a RecordingHandler sees the calls in order. The repaint test needs
 * neither and works on an adapter and its output level directly.
 */
#include "plugin-kit/editor/view_app_adapter.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "test-support/vst_editor/editor_host.hpp"
#include "ui-toolkit/context.hpp"
#include "ui-toolkit/frame.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::vst {
namespace {

using test_support::HandlerCall;

// An engine whose every pass reports the next scripted report.
class ScriptedEngine final : public PluginEngine {
public:
    std::optional<player::RenderEngine> create_renderer(std::uint32_t) override { return std::nullopt; }
    std::optional<std::string> save_state() override { return std::nullopt; }
    bool load_state(std::span<const std::uint8_t>) override { return false; }
    void set_ui_flags(ui::Context&, bool, std::uint8_t) override {}
    // at() throws once the script runs out, so a pass more than the test planned shows up as a
    // failure.
    UiFrameReport run_ui_frame(ui::Region&) override { return reports.at(next++); }
    // The values of a report are document_changed, level_changed and level, in that order.
    std::vector<UiFrameReport> reports;
    std::size_t next = 0;
};

// Member order matters: the driver is built from the context and the adapter from the bridge, so
// both sources must be declared first.
struct Passes {
    ui::Context context;
    ui::FrameDriver driver{context};
    std::shared_ptr<HostBridge> bridge = new_host_bridge();
    vst3host::ComPtr<test_support::RecordingHandler> handler = test_support::RecordingHandler::create();
    ScriptedEngine engine;
    // The engine cell and both flags can be null because run_frame_update is given the engine as
    // an argument and touches none of them.
    ViewAppAdapter adapter =
        create_view_app_adapter(nullptr, player::new_output_level(), nullptr, nullptr, bridge, NotifyMode::direct);
    double time = 0.0;
    bool held = false;

    Passes() { (void)set_component_handler(*bridge, handler.get()); }
    // One pass with the primary pointer held or not, its notifications delivered.
    void pass(bool pointer_held) {
        ui::FrameInput input;
        input.time = time += 0.016;
        input.pointer = {5, 5};
        input.primary_down = pointer_held;
        (void)driver.run(input, [&](ui::Region& root) { run_frame_update(adapter, root, &engine); });
        // Direct mode only queues during the pass, so without this call the handler would record
        // nothing.
        adapter.outbox->deliver(*bridge);
    }
};

// In the recorded calls 0 is begin, 1 is perform and 2 is end. Five changes give one begin and
// five performs, the sixth pass is held without a change and adds nothing, and the release in the
// seventh adds the end.
TEST(ViewAppAdapter, DragOpensOneEditAndTheReleaseClosesIt) {
    Passes p;
    p.engine.reports = {{0, 1, 0.1f}, {0, 1, 0.2f}, {0, 1, 0.3f}, {0, 1, 0.4f},
                        {0, 1, 0.5f}, {0, 0, 0.5f}, {0, 0, 0.5f}};
    for (int i = 0; i < 5; ++i) p.pass(true);
    p.pass(true);
    p.pass(false);
    // The values are float literals because the level is a float widened to double; a double 0.1
    // would not compare equal.
    const std::vector<HandlerCall> expected{{0, 0, 0},    {1, 0, 0.1f}, {1, 0, 0.2f}, {1, 0, 0.3f},
                                            {1, 0, 0.4f}, {1, 0, 0.5f}, {2, 0, 0}};
    EXPECT_EQ(p.handler->calls(), expected);
}

TEST(ViewAppAdapter, ChangeWithoutAHeldPointerSendsTheWholeEditInOnePass) {
    Passes p;
    p.engine.reports = {{1, 1, 0.25f}};
    p.pass(false);
    // The document change is sent before the edit and arrives as kind 3.
    const std::vector<HandlerCall> expected{{3, 0, 4.0}, {0, 0, 0}, {1, 0, 0.25}, {2, 0, 0}};
    EXPECT_EQ(p.handler->calls(), expected);
}

TEST(ViewAppAdapter, ClosingDuringADragEndsTheEdit) {
    Passes p;
    p.engine.reports = {{0, 1, 0.3f}};
    p.pass(true);
    end_pending_edit(p.adapter);
    // The repeated call must add nothing, which leaves three calls: begin, perform and a single
    // end.
    end_pending_edit(p.adapter);
    p.adapter.outbox->deliver(*p.bridge);
    EXPECT_EQ(p.handler->calls().back(), (HandlerCall{2, 0, 0}));
    EXPECT_EQ(p.handler->calls().size(), 3u);
}

TEST(ViewAppAdapter, RepaintRule) {
    auto level = player::new_output_level();
    ViewAppAdapter adapter =
        create_view_app_adapter(nullptr, level, nullptr, nullptr, new_host_bridge(), NotifyMode::queued);
    struct Case {
        const char* name;
        void (*change)(player::OutputLevel&, ViewAppAdapter&);
        bool repaint;
    };
    // The rows form one sequence on the same level and adapter, so their order matters: each look
    // stores what it saw, and the next row is judged against that. A row expecting false also
    // relies on less than 300 ms having passed since the adapter was created.
    const Case cases[] = {
        {"first look at the level", [](player::OutputLevel&, ViewAppAdapter&) {}, true},
        {"nothing changed", [](player::OutputLevel&, ViewAppAdapter&) {}, false},
        {"gain moved", [](player::OutputLevel& l, ViewAppAdapter&) { l.set_target_gain(0.5f); }, true},
        {"peak moved", [](player::OutputLevel& l, ViewAppAdapter&) { l.set_peak(0.1f); }, true},
        {"tempo arrived", [](player::OutputLevel& l, ViewAppAdapter&) { l.set_host_tempo(true, 120.0f); }, true},
        {"quiet again", [](player::OutputLevel&, ViewAppAdapter&) {}, false},
        {"edit open", [](player::OutputLevel&, ViewAppAdapter& a) { a.editing = true; }, true},
        {"playing",
         [](player::OutputLevel& l, ViewAppAdapter& a) {
             // The edit opened by the row before is closed here, so that it cannot be the reason
             // for the repaint.
             a.editing = false;
             l.set_playing(true);
         },
         true},
        {"still playing", [](player::OutputLevel&, ViewAppAdapter&) {}, true},
        {"stopped", [](player::OutputLevel& l, ViewAppAdapter&) { l.set_playing(false); }, true},
        {"idle", [](player::OutputLevel&, ViewAppAdapter&) {}, false},
        {"idle for 0.3 s",
         [](player::OutputLevel&, ViewAppAdapter& a) { a.last_frame -= std::chrono::milliseconds(300); }, true},
    };
    // The last row moves last_frame back by 300 ms, which reaches the idle limit without sleeping.
    for (const Case& c : cases) {
        c.change(*level, adapter);
        EXPECT_EQ(view_needs_repaint(adapter), c.repaint) << c.name;
    }
}

}  // namespace
}  // namespace tarvel::vst
