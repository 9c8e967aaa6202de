/*
 * Tests the embedded editor at two levels: the surface callbacks on a bare state object, then
 * whole editors opened on the fixture plug-in. The tests set the plug-in's behaviour through
 * `control` before opening, drive the editor as the UI would, and read back the journal of calls
 * that reached the view. Tests on exact queue contents, frame numbers and timer counts switch the
 * plug-in's own surface thread off, so that nothing else touches the state. The last test leaves
 * that thread running and polls until its effects appear.
 */
#include "vst3-host-core/editor/embedded_editor.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "test-support/vst3-fixtures/fixture_test.hpp"

namespace tarvel::vst3host {
namespace {

using namespace std::chrono_literals;

// A surface state with no plug-in behind it: the callbacks as a plug-in thread calls them.
class SurfaceCallbacks : public ::testing::Test {
protected:
    void* context() { return &state; }
    // Acceptance of a frame is judged by this counter alone, read under the mutex that guards
    // frames before and after each submit.
    std::uint64_t counter() {
        std::lock_guard lock(state.frame_mutex);
        return state.frame_counter;
    }
    FrameSurfaceState state;
};

TEST_F(SurfaceCallbacks, PresentRefusesImpossibleFrames) {
    // 65544 bytes, exactly what 8193 x 2 or 2 x 8193 needs at four bytes per pixel, so the
    // refusals come from the size limits and not from a buffer that is too short.
    std::vector<std::uint8_t> pixels(std::size_t{4} * 8193 * 2, 7);
    struct Case {
        const char* name;
        void* context;
        const std::uint8_t* pixels;
        std::uint32_t width;
        std::uint32_t height;
        bool accepted;
    };
    const Case cases[] = {
        {"null context", nullptr, pixels.data(), 2, 2, false},
        {"null pixels", context(), nullptr, 2, 2, false},
        {"width 0", context(), pixels.data(), 0, 2, false},
        {"width 8193", context(), pixels.data(), 8193, 2, false},
        {"height 0", context(), pixels.data(), 2, 0, false},
        {"height 8193", context(), pixels.data(), 2, 8193, false},
        {"8192 wide", context(), pixels.data(), 8192, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::uint64_t before = counter();
        surface_submit_frame(c.context, c.pixels, c.width, c.height);
        // A refused frame must leave the counter untouched and an accepted one moves it by exactly
        // one. 8192 is the largest width taken, 8193 the first refused.
        EXPECT_EQ(counter(), before + (c.accepted ? 1 : 0));
    }
}

TEST_F(SurfaceCallbacks, ReadEventsHandsOutTheQueueInOrder) {
    vst3::SurfaceInputEvent out[64]{};
    // No room, no output array and no context each yield a count of 0.
    EXPECT_EQ(surface_pop_input_events(context(), out, 0), 0u);
    EXPECT_EQ(surface_pop_input_events(context(), nullptr, 64), 0u);
    EXPECT_EQ(surface_pop_input_events(nullptr, out, 64), 0u);
    // Filled directly and without the lock, as no other thread knows this state. Codes 10, 11 and
    // 12 must come out in that order, and the second read finds nothing because the first removed
    // them.
    for (std::uint32_t i = 0; i < 3; ++i) state.queue[i].code = 10 + i;
    state.queue_size = 3;
    ASSERT_EQ(surface_pop_input_events(context(), out, 64), 3u);
    EXPECT_EQ(out[0].code, 10u);
    EXPECT_EQ(out[2].code, 12u);
    EXPECT_EQ(surface_pop_input_events(context(), out, 64), 0u);
}

TEST_F(SurfaceCallbacks, WaitIsBoundedAndEndsAtClose) {
    // The result tells whether the surface is closed, not whether the time ran out: a null context
    // and a plain timeout both give false.
    EXPECT_FALSE(surface_wait(nullptr, 10));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(surface_wait(context(), 0));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);  // a loaded machine may be slow to come back
    start = std::chrono::steady_clock::now();
    EXPECT_FALSE(surface_wait(context(), 1000));  // never more than 100 ms
    // The bound lies between the 100 ms cap and the 1000 ms asked for: a wait that honoured the
    // request would fail here, while a slow machine still has 800 ms to spare.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 900ms);
    {
        std::lock_guard lock(state.input_mutex);
        // Nobody is notified, so the next wait has to look at the flag itself instead of relying
        // on a wake-up.
        state.closed = true;
    }
    EXPECT_TRUE(surface_wait(context(), 1000));
    // The cursor is still stored although the state is closed.
    surface_store_cursor(context(), 5);
    EXPECT_EQ(state.cursor_code.load(), 5u);
}

// A loaded editor fixture, its instance shared the way the insert slot shares it.
class EmbeddedEditorTest : public vst3fixture::FixturePlugInTest {
protected:
    void SetUp() override { use("fixture_editor"); }
    // Makes a new instance on each call, so editors opened one after another in a test do not
    // share a plug-in instance.
    HostedInsert hosted() {
        auto instance = create_instance(loaded.module, loaded.descriptor, "Tarvel", 48000, 512);
        EXPECT_TRUE(instance.has_value());
        return share_instance(std::move(*instance));
    }
    // The callback captures the fixture, so an editor must be gone before the fixture is. The
    // count is atomic because repaints may be asked for from the plug-in's thread while the test
    // reads it.
    std::expected<std::unique_ptr<EmbeddedEditor>, Vst3HostError> open(float scale = 1.0f) {
        return open_embedded_editor(hosted(), scale, [this] { repaints.fetch_add(1); });
    }
    // Copies the names, which keeps the list valid after the records are cleared. Some names carry
    // their arguments, such as `onSize 320x220`.
    std::vector<std::string> editor_calls() {
        std::vector<std::string> names;
        for (const auto& call : control->editor_journal()) names.emplace_back(call.name);
        return names;
    }
    std::atomic<int> repaints{0};
};

TEST_F(EmbeddedEditorTest, RefusalsComeWithTheirTexts) {
    expect_editor_refusals(
        {
            {"no view", [](vst3fixture::EditorBehaviour& e) { e.null_view = true; },
             "plugin editor unavailable: plugin does not provide an editor view"},
            {"no surface", [](vst3fixture::EditorBehaviour& e) { e.platforms = 1; },
             "plugin editor unavailable: plugin does not support in-app MorvekFrameSurface embedding"},
            {"attach fails", [](vst3fixture::EditorBehaviour& e) { e.attach_result = vst3::kResultFalse; },
             "VST3 ABI call `IPlugView::attached(embedded)` failed with status 1"},
        },
        [&]() -> std::optional<std::string> {
            // An editor that opens in spite of the changed behaviour yields no text, which tells
            // it apart from a refusal.
            auto editor = open();
            if (editor) return std::nullopt;
            return editor.error().display();
        });
}

TEST_F(EmbeddedEditorTest, OpeningCallsTheViewInOrderAndSizesFromGetSize) {
    struct Case {
        const char* name;
        std::int32_t result;
        std::int32_t width;
        std::int32_t height;
        float scale;
        ViewSize expected;
    };
    // A refused `getSize` ignores the 400 x 300 and falls back to 980 x 620. 4000 x 3000 at scale
    // 2 is 2000 x 1500 in view units, still over the limit of 1400 x 960, and 10 x 10 is raised to
    // 360 x 260.
    const Case cases[] = {
        {"refused", vst3::kResultFalse, 400, 300, 1.0f, {980, 620}},
        {"4000 x 3000 at 2", vst3::kResultOk, 4000, 3000, 2.0f, {1400, 960}},
        {"tiny", vst3::kResultOk, 10, 10, 1.0f, {360, 260}},
        {"800 x 500 at 1", vst3::kResultOk, 800, 500, 1.0f, {800, 500}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The previous round's editor was destroyed at the end of its round, so its closing calls
        // are wiped here too and the journal starts with this round's opening.
        control->clear_records();
        control->editor.get_size_result = c.result;
        control->editor.width = c.width;
        control->editor.height = c.height;
        auto editor = open(c.scale);
        ASSERT_TRUE(editor.has_value());
        EXPECT_EQ((*editor)->requested_view_size(), c.expected);
    }
    const auto calls = editor_calls();
    // The last editor is closed by now and its closing calls follow the opening ones, hence the
    // cut after six. The scale precedes `getSize` so that the plug-in can answer for that scale,
    // and the frame is set before attaching so that the view can already use it.
    const std::vector<std::string> opening(calls.begin(), calls.begin() + 6);
    EXPECT_EQ(opening, (std::vector<std::string>{"createView", "isPlatformTypeSupported", "setContentScaleFactor",
                                                 "getSize", "setFrame", "attached(surface)"}));
}

TEST_F(EmbeddedEditorTest, ViewSizeAsksThePluginForClampedPhysicalPixels) {
    auto editor = open();
    ASSERT_TRUE(editor.has_value());
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
        float scale;
        const char* asked;
        float stored;
    };
    // The scale is capped at 4, the size is multiplied by it, and the product is held within 320 x
    // 220 and 3840 x 2160. So 500 x 400 at scale 10 becomes 2000 x 1600 with 4 stored, and 2000 x
    // 2000 at 4 would be 8000 x 8000 and is cut to the upper limit.
    const Case cases[] = {
        {100, 100, 1.0f, "onSize 320x220", 1.0f},
        {2000, 2000, 4.0f, "onSize 3840x2160", 4.0f},
        {500, 400, 10.0f, "onSize 2000x1600", 4.0f},
        {600, 300, 1.5f, "onSize 900x450", 1.5f},
    };
    for (const Case& c : cases) {
        control->clear_records();
        (*editor)->set_view_size(c.width, c.height, c.scale);
        const auto calls = editor_calls();
        EXPECT_NE(std::ranges::find(calls, "checkSizeConstraint"), calls.end());
        EXPECT_NE(std::ranges::find(calls, std::string(c.asked)), calls.end()) << c.asked;
        EXPECT_EQ((*editor)->state().scale.load(), c.stored);
    }
}

// A timer handler of the host's own, counting its calls and references.
struct CountingTimer final : vst3::ITimerHandler {
    vst3::tresult queryInterface(const vst3::TUID, void**) override { return vst3::kNoInterface; }
    std::uint32_t addRef() override { return ++references; }
    // Does not delete at zero, because the tests keep these objects on the stack.
    std::uint32_t release() override { return --references; }
    void onTimer() override { ++fired; }
    // Starts at 1 for the test's own reference: 2 means the frame holds one as well, 1 that it has
    // let go.
    std::atomic<std::uint32_t> references{1};
    int fired = 0;
};

class QuietEditorTest : public EmbeddedEditorTest {
protected:
    void SetUp() override {
        EmbeddedEditorTest::SetUp();
        // Must be set before opening. A running plug-in thread would take events from the queue
        // that `drain` reads and add frames of its own to the count.
        control->editor.surface_thread = false;
        auto opened = open();
        ASSERT_TRUE(opened.has_value());
        editor = std::move(*opened);
    }
    std::vector<vst3::SurfaceInputEvent> drain() {
        // Larger than the 256 records the queue holds, so one call empties it; the vector is then
        // cut to the number returned.
        std::vector<vst3::SurfaceInputEvent> out(400);
        out.resize(surface_pop_input_events(editor->descriptor().context, out.data(), 400));
        return out;
    }
    // A member of the derived fixture, so it is destroyed before the base's `repaints`, which its
    // callback uses.
    std::unique_ptr<EmbeddedEditor> editor;
};

TEST_F(QuietEditorTest, PointerMovesCoalesceAndTheQueueKeepsTheNewest) {
    // Moves that follow each other directly merge into one record with the newest position, here x
    // = 3.
    for (float x : {1.0f, 2.0f, 3.0f}) editor->push_input(PointerMovedInput{x, 0, {}});
    auto records = drain();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].x, 3.0f);

    editor->push_input(PointerMovedInput{1, 1, {}});
    // The press between the two moves stops them from merging; otherwise the click would lose its
    // place in the pointer's path.
    editor->push_input(ButtonInput{0, true, 1, 1, {}});
    editor->push_input(PointerMovedInput{2, 2, {}});
    EXPECT_EQ(drain().size(), 3u);

    // 300 characters meet room for 256, so the oldest 300 - 256 = 44 are dropped and the first one
    // left is 'a' + 44.
    for (int i = 0; i < 300; ++i) editor->push_input(TextInput{static_cast<char32_t>('a' + i), {}});
    records = drain();
    ASSERT_EQ(records.size(), 256u);
    EXPECT_EQ(records.front().code, std::uint32_t('a' + 44));
    EXPECT_EQ(records.back().code, std::uint32_t('a' + 299));
}

TEST_F(QuietEditorTest, FramesAreCopiedOnceEachAndSizedExactly) {
    void* context = editor->descriptor().context;
    const std::vector<std::uint8_t> big(4 * 8 * 6, 1);
    const std::vector<std::uint8_t> small(4 * 3 * 2, 9);
    editor->descriptor().present(context, big.data(), 8, 6);
    editor->descriptor().present(context, small.data(), 3, 2);
    // The smaller second frame must shrink the store to 24 bytes; the 192 of the first would leave
    // stale pixels behind it.
    EXPECT_EQ(editor->state().pixels.size(), 4u * 3 * 2);
    std::uint64_t last = 0;
    EmbeddedFrame frame;
    ASSERT_TRUE(editor->take_frame(last, frame));
    EXPECT_EQ(frame.width, 3u);
    EXPECT_EQ(frame.height, 2u);
    EXPECT_EQ(frame.pixels, small);
    // Two frames were presented and just the newest is kept, so the reader jumps from 0 to 2. With
    // `last` at 2 the next call reports nothing new.
    EXPECT_EQ(last, 2u);
    EXPECT_FALSE(editor->take_frame(last, frame));
    editor->close();
    editor->descriptor().present(context, big.data(), 8, 6);  // a late frame from before `removed` returned
    EXPECT_TRUE(editor->take_frame(last, frame));
}

TEST_F(QuietEditorTest, ResizeRequestsBecomeTheRequestedViewSize) {
    struct Case {
        const char* name;
        vst3::ViewRect rect;
        ViewSize expected;
    };
    // The extents are raised to at least 1, then held within 360 x 260 and 1600 x 1080, a higher
    // ceiling than the 1400 x 960 used at opening. In the last row right minus left does not fit
    // 32 bits and must saturate instead of wrapping to a small or negative width.
    const Case cases[] = {
        {"empty rectangle is 1 x 1", {5, 5, 5, 5}, {360, 260}},
        {"within bounds", {0, 0, 1000, 700}, {1000, 700}},
        {"beyond bounds", {0, 0, 5000, 5000}, {1600, 1080}},
        {"saturating extents",
         {std::numeric_limits<std::int32_t>::min(), 0, std::numeric_limits<std::int32_t>::max(), 10},
         {1600, 260}},
    };
    // Taken by value because `resizeView` wants a pointer to a rectangle it may change.
    for (Case c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(editor->frame().resizeView(nullptr, &c.rect), vst3::kResultOk);
        EXPECT_EQ(editor->requested_view_size(), c.expected);
    }
    EXPECT_EQ(editor->frame().resizeView(nullptr, nullptr), vst3::kInvalidArgument);
}

TEST_F(QuietEditorTest, TimerRegistryRules) {
    HostFrame& frame = editor->frame();
    CountingTimer a;
    CountingTimer b;
    EXPECT_EQ(frame.registerTimer(nullptr, 10), vst3::kInvalidArgument);
    EXPECT_EQ(frame.registerTimer(&a, 5), vst3::kResultOk);
    EXPECT_EQ(frame.registerTimer(&b, 1000), vst3::kResultOk);
    EXPECT_EQ(frame.registerTimer(&a, 40), vst3::kResultOk);  // again: one entry, the newer interval
    // Two registrations of the same handler still add a single reference, so a single release
    // balances them.
    EXPECT_EQ(a.references.load(), 2u);
    auto intervals = frame.timer_intervals();
    intervals.erase(intervals.begin());  // the fixture's own 16 ms timer comes first
    // `a` keeps its place with 40 in place of 5, and the 1000 asked for `b` is capped at 250.
    EXPECT_EQ(intervals, (std::vector<std::uint32_t>{40, 250}));
    EXPECT_EQ(frame.next_timer_interval(), 16u);
    CountingTimer stranger;
    // Unregistering a handler the frame does not know counts as success.
    EXPECT_EQ(frame.unregisterTimer(&stranger), vst3::kResultOk);
    EXPECT_EQ(frame.registerEventHandler(nullptr, 3), vst3::kNotImplemented);

    std::uint64_t last = 0;
    EmbeddedFrame ignored;
    editor->take_frame(last, ignored);  // fires each timer once per poll
    EXPECT_EQ(a.fired, 1);
    // `b` has fired although its 250 ms have not passed: the poll itself drives the timers,
    // whatever their intervals.
    EXPECT_EQ(b.fired, 1);

    editor->close();
    EXPECT_EQ(a.references.load(), 1u);  // released at close
    EXPECT_EQ(b.references.load(), 1u);
    EXPECT_EQ(frame.registerTimer(&a, 20), vst3::kResultFalse);
    editor->take_frame(last, ignored);
    EXPECT_EQ(a.fired, 1);
}

TEST_F(QuietEditorTest, NothingReachesTheViewAfterClose) {
    // Makes the `false` sent after closing a real change of focus and not a repeat.
    editor->set_view_focus(true);
    editor->close();
    editor->close();  // a second close does nothing
    // Drops the calls that closing itself made, so that an entry found below must have come later.
    control->clear_records();
    editor->set_view_size(500, 400, 1.0f);
    editor->set_view_focus(false);
    editor->push_input(KeyInput{vst3::SurfaceKey::A, true, {}});
    std::uint64_t last = 0;
    EmbeddedFrame ignored;
    editor->take_frame(last, ignored);
    vst3::ViewRect rect{0, 0, 10, 10};
    EXPECT_EQ(editor->frame().resizeView(nullptr, &rect), vst3::kResultFalse);
    EXPECT_TRUE(editor_calls().empty());
    EXPECT_EQ(control->late_view_calls.load(), 0);
    // A closed surface answers true, which is how a plug-in thread waiting for work learns that it
    // should end.
    EXPECT_TRUE(surface_wait(editor->descriptor().context, 1000));
}

TEST_F(EmbeddedEditorTest, ThePluginsThreadPresentsAndEchoesWhileTheUiDrives) {
    auto opened = open();
    ASSERT_TRUE(opened.has_value());
    EmbeddedEditor& editor = **opened;
    editor.push_input(ButtonInput{1, true, 5, 6, {true, false, false, false}});
    editor.push_input(KeyInput{vst3::SurfaceKey::Enter, true, {}});
    std::uint64_t last = 0;
    EmbeddedFrame frame;
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    // The four effects come from another thread in no fixed order, so the loop waits for all of
    // them. If one stays away, the deadline ends the loop and the expectation for it fails, where
    // the test would otherwise hang.
    while ((last == 0 || control->echoes().size() < 2 || editor.cursor() != vst3::SurfaceCursor::TextBeam ||
            editor.requested_view_size() != ViewSize{800, 500}) &&
           std::chrono::steady_clock::now() < deadline) {
        editor.take_frame(last, frame);
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_EQ(editor.cursor(), vst3::SurfaceCursor::TextBeam);  // button 1 set cursor 2
    EXPECT_EQ(editor.requested_view_size(), (ViewSize{800, 500}));
    EXPECT_GT(last, 0u);
    EXPECT_GT(repaints.load(), 0);
    // A copy, as the plug-in's thread is still running. The button was pushed before the key and
    // must be echoed first, with its Shift.
    const auto echoes = control->echoes();
    ASSERT_GE(echoes.size(), 2u);
    EXPECT_EQ(echoes[0].kind, vst3::surface_event::kButtonPressed);
    EXPECT_EQ(echoes[0].modifiers, vst3::surface_modifier::kShift);
    EXPECT_EQ(echoes[1].code, vst3::surface_key_code(vst3::SurfaceKey::Enter));
    opened->reset();
    EXPECT_EQ(control->live_views.load(), 0);
    EXPECT_EQ(control->late_view_calls.load(), 0);
}

}  // namespace
}  // namespace tarvel::vst3host
