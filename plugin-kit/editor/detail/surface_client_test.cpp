/*
 * Headless tests run the surface client's functions against a TestSurfaceHost, which supplies a
 * frame descriptor, queues input records and keeps what the client sent back. The usual path is to
 * build an adapter from the descriptor, push records, poll them into a ui::Context, then look at
 * the returned batch, the adapter or the context. Modifiers stay in the adapter and the theme
 * stays in the context's memory after a poll, so cases that must not affect one another get their
 * own host, adapter and context. The last tests go the other way and check which cursors, frames
 * and wait times reach the host.
 */
#include "plugin-kit/editor/surface_client.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "olvan-kit/i18n/language.hpp"
#include "plugin-kit/editor/detail/editor_timers.hpp"
#include "test-support/vst_editor/editor_host.hpp"
#include "test-support/vst_editor/test_editor_engine.hpp"
#include "ui-toolkit/context.hpp"

namespace tarvel::vst {
namespace {

using test_support::TestSurfaceHost;
using ui::InputEvent;
using Kind = InputEvent::Kind;
using vst3::SurfaceInputEvent;

TEST(FrameSurface, DescriptorCheck) {
    TestSurfaceHost host;
    struct Case {
        const char* name;
        void (*spoil)(vst3::FrameSurfaceDescriptor&);
        bool usable;
    };
    // Size is a lower bound while version is matched: 64 passes and 40 fails, but version 2 is
    // refused although it is higher. A null user pointer is allowed, whereas the wait and present
    // callbacks are required.
    const Case cases[] = {
        {"as the host builds it", [](vst3::FrameSurfaceDescriptor&) {}, true},
        {"null user pointer", [](vst3::FrameSurfaceDescriptor& d) { d.context = nullptr; }, true},
        {"larger, from a later host", [](vst3::FrameSurfaceDescriptor& d) { d.size = 64; }, true},
        {"version 2", [](vst3::FrameSurfaceDescriptor& d) { d.version = 2; }, false},
        {"size 40", [](vst3::FrameSurfaceDescriptor& d) { d.size = 40; }, false},
        {"no wait", [](vst3::FrameSurfaceDescriptor& d) { d.wait = nullptr; }, false},
        {"no present", [](vst3::FrameSurfaceDescriptor& d) { d.present = nullptr; }, false},
    };
    for (const Case& c : cases) {
        // Every row spoils its own copy, so one bad field cannot make a later row fail.
        vst3::FrameSurfaceDescriptor d = host.descriptor();
        c.spoil(d);
        EXPECT_EQ(check_frame_surface(&d).has_value(), c.usable) << c.name;
    }
    EXPECT_FALSE(check_frame_surface(nullptr));
}

// Each record kind as the toolkit sees it: ignored buttons, keys and characters produce nothing.
TEST(FrameSurface, RecordsBecomeToolkitEvents) {
    // A record's values are, in order, the kind, a small argument such as a button or language
    // number, modifier bits, a key or character code, and two floats for position or wheel
    // movement.
    struct Case {
        const char* name;
        SurfaceInputEvent record;
        std::vector<Kind> kinds;
    };
    // Several rows sit on a boundary. Key 35 is the last code that yields an event and 36 yields
    // none. 0xD800 is a surrogate and 0x110000 lies beyond Unicode's last scalar value, 0x10FFFF,
    // so neither can become text.
    const Case cases[] = {
        {"move", {1, 0, 0, 0, 10, 20}, {Kind::pointer_moved}},
        {"press secondary", {2, 1, 0, 0, 10, 20}, {Kind::pointer_button}},
        {"button 3", {2, 3, 0, 0, 10, 20}, {}},
        {"left", {4, 0, 0, 0, 0, 0}, {Kind::pointer_left}},
        {"wheel", {5, 0, 0, 0, 0, -3}, {Kind::wheel}},
        {"key 35 (Z)", {6, 0, 0, 35, 0, 0}, {Kind::key}},
        {"key 36", {6, 0, 0, 36, 0, 0}, {}},
        {"key 0", {7, 0, 0, 0, 0, 0}, {}},
        {"text", {8, 0, 0, 0x263A, 0, 0}, {Kind::text}},
        {"lone surrogate", {8, 0, 0, 0xD800, 0, 0}, {}},
        {"past the last scalar", {8, 0, 0, 0x110000, 0, 0}, {}},
        {"unknown kind", {9, 0, 0, 0, 0, 0}, {}},
    };
    for (const Case& c : cases) {
        TestSurfaceHost host;
        SurfaceAdapter adapter = new_surface_adapter(host.descriptor());
        ui::Context context;
        host.push(c.record);
        const SurfaceBatch batch = poll_surface_events(adapter, context);
        std::vector<Kind> kinds;
        for (const InputEvent& e : batch.events) kinds.push_back(e.kind);
        EXPECT_EQ(kinds, c.kinds) << c.name;
        // Input records leave applied false, even the ignored ones; the language and theme records
        // further down set it.
        EXPECT_FALSE(batch.applied) << c.name;
    }
}

TEST(FrameSurface, KeyCodesFollowTheWireTable) {
    struct Case {
        std::uint32_t code;
        std::optional<ui::Key> key;
    };
    // The rows probe the edges of the code ranges: 15 is still a named key, 16 and 19 lie in a
    // gap, and 20 to 29 are the digits. Letters start at 30 but are not consecutive in the
    // alphabet: 31 is c and 35 is z, so a key cannot be computed as an offset from a.
    const Case cases[] = {{1, ui::Key::arrow_down}, {5, ui::Key::escape}, {8, ui::Key::enter}, {15, ui::Key::page_down},
                          {16, std::nullopt},       {19, std::nullopt},   {20, ui::Key::num0}, {29, ui::Key::num9},
                          {30, ui::Key::a},         {31, ui::Key::c},     {35, ui::Key::z}};
    for (const Case& c : cases) EXPECT_EQ(surface_key(c.code), c.key) << c.code;
}

TEST(FrameSurface, CommandBitIsTheShortcutModifierAndSticks) {
    TestSurfaceHost host;
    SurfaceAdapter adapter = new_surface_adapter(host.descriptor());
    ui::Context context;
    // Bits 0 and 3 are set together and must arrive as shift and ctrl, with super left clear.
    host.push({1, 0, 0b1001, 0, 5, 5});
    const SurfaceBatch first = poll_surface_events(adapter, context);
    // This has to be an ASSERT, because the lines below index events[0] and would read past an
    // empty vector.
    ASSERT_EQ(first.events.size(), 1u);
    EXPECT_TRUE(first.events[0].modifiers.ctrl);
    EXPECT_TRUE(first.events[0].modifiers.shift);
    EXPECT_FALSE(first.events[0].modifiers.super);
    EXPECT_TRUE(adapter.sticky.ctrl) << "kept for the next batch";
}

TEST(FrameSurface, LanguageAppliesAfterTheBatchAndThemeWaitsForThePass) {
    struct Case {
        std::uint32_t a;
        olvan::Language language;
    };
    // Language 10, one past Russian at 9, gives English just as 0 does.
    for (const Case& c : {Case{0, olvan::Language::en}, Case{10, olvan::Language::en}, Case{3, olvan::Language::ja},
                          Case{9, olvan::Language::ru}}) {
        TestSurfaceHost host;
        SurfaceAdapter adapter = new_surface_adapter(host.descriptor());
        ui::Context context;
        host.push({12, c.a, 0, 0, 0, 0});
        EXPECT_TRUE(poll_surface_events(adapter, context).applied) << c.a;
        EXPECT_EQ(olvan::active_language(context), c.language) << c.a;
    }
    TestSurfaceHost host;
    SurfaceAdapter adapter = new_surface_adapter(host.descriptor());
    ui::Context context;
    host.push({10, 0, 0, 0, 0, 0});
    EXPECT_TRUE(poll_surface_events(adapter, context).applied);
    // The theme is still waiting in the context because no pass has run; prepare_ui_pass is what
    // takes it out. Comparing with an optional tells a stored 0 from no entry at all.
    EXPECT_EQ(context.memory().get_temp<std::uint8_t>(ui::widget_id(host_theme_key)), std::optional<std::uint8_t>(0));
}

// The host holds 70 records and claims 100, but the poll must stop at its own batch size, since a
// count taken on trust could lead it past the end of its buffer.
TEST(FrameSurface, ReportedCountIsCappedAtTheBatch) {
    TestSurfaceHost host;
    SurfaceAdapter adapter = new_surface_adapter(host.descriptor());
    ui::Context context;
    for (int i = 0; i < 70; ++i) host.push({1, 0, 0, 0, static_cast<float>(i), 0});
    host.set_reported_count(100);
    EXPECT_EQ(poll_surface_events(adapter, context).events.size(), surface_batch);
}

TEST(FrameSurface, CursorIsSentOnlyWhenItChanges) {
    TestSurfaceHost host;
    SurfaceAdapter adapter = new_surface_adapter(host.descriptor());
    for (const ui::CursorIcon icon :
         {ui::CursorIcon::text, ui::CursorIcon::text, ui::CursorIcon::grab, ui::CursorIcon::grabbing,
          ui::CursorIcon::resize_nwse, ui::CursorIcon::pointing_hand, ui::CursorIcon::resize_vertical,
          ui::CursorIcon::resize_horizontal}) {
        surface_set_cursor(adapter, icon);
    }
    // Eight calls give seven entries because the repeated text cursor is dropped. The numbers
    // follow the call order: text is 2, grab 5, grabbing 6, resize_nwse 0, pointing_hand 1,
    // vertical 3 and horizontal 4.
    EXPECT_EQ(host.cursors(), (std::vector<std::uint32_t>{2, 5, 6, 0, 1, 3, 4}));
}

TEST(FrameSurface, PresentNeedsAWholeFrameAndWaitsAreClamped) {
    TestSurfaceHost host;
    SurfaceAdapter adapter = new_surface_adapter(host.descriptor());
    // With 99 pixels, 10 by 10 is one short and is refused, a zero width is refused too, and 9 by
    // 11 fits exactly and goes through.
    const std::vector<std::uint32_t> pixels(99, 0xFF102030);
    surface_present(adapter, pixels.data(), pixels.size(), 10, 10);
    surface_present(adapter, pixels.data(), pixels.size(), 0, 10);
    EXPECT_EQ(host.frames(), 0u);
    surface_present(adapter, pixels.data(), pixels.size(), 9, 11);
    EXPECT_EQ(host.frames(), 1u);

    using namespace std::chrono;
    for (const nanoseconds d :
         {nanoseconds(400'000), nanoseconds(milliseconds(25)), nanoseconds(hours(1)), nanoseconds(0)}) {
        host.wake();
        (void)wait_on_surface(adapter, d);
    }
    // These are the milliseconds handed to the host, not time measured: 0.4 ms and 0 are raised to
    // 1, 25 passes unchanged, and an hour is cut to 100.
    EXPECT_EQ(host.waits(), (std::vector<std::uint32_t>{1, 25, 100, 1}));
}

}  // namespace
}  // namespace tarvel::vst
