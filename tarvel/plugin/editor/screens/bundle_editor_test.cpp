// The built bundle's editor in our own host, as a user of the standalone would meet it: in a native
// window of the host (the view attached with the X window id) and embedded in the host's own window
// through the frame surface.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "test-support/vst_plugin/bundle_host.hpp"
#include "test-support/x11_host/x11_host.hpp"
#include "vst3-host-core/editor/embedded_editor.hpp"
#include "vst3-host-core/editor/native_editor_window.hpp"

namespace tarvel {
namespace {

using namespace std::chrono_literals;

template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 8000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

vst3host::HostedInsert hosted_bundle() {
    auto instance = test_support::host_bundle_instance(TARVEL_PLUGIN_BUNDLE, 48000.0, 512);
    EXPECT_TRUE(instance) << (instance ? "" : instance.error());
    return vst3host::share_instance(std::move(*instance));
}

// The editor's child fills the host's window at the view's size and shows the player's page: the
// "instrument-menus" row on top of the page, in the player's palette.
TEST(BundleEditor, NativeWindowShowsTheEditorsChild) {
    test_support::count_process_x_errors();
    const int errors = test_support::process_x_errors();
    auto reader = test_support::X11Host::open(1, 1);
    if (!reader) GTEST_SKIP() << "no X display";
    vst3host::HostedInsert insert = hosted_bundle();
    auto opened = vst3host::open_native_editor(insert, {"Tarvel", 1.0f});
    ASSERT_TRUE(opened) << opened.error().display();
    vst3host::NativeEditorWindow& window = **opened;
    EXPECT_EQ(window.shared().created_width.load(), 1080u);
    EXPECT_EQ(window.shared().created_height.load(), 670u);
    ASSERT_TRUE(eventually([&] { return window.shared().timer_count.load() >= 1; })) << "the frame tick";
    const std::uint64_t host_window = window.shared().window.load();
    std::uint64_t child = 0;
    ASSERT_TRUE(eventually([&] {
        const auto children = reader->children_of(host_window);
        child = children.empty() ? 0 : children.front();
        return child != 0 && reader->geometry_of(child) == std::pair{1080, 670};
    }));
    std::vector<std::uint32_t> pixels;
    ASSERT_TRUE(eventually([&] {
        pixels = reader->pixels_of(child, 1080, 670);
        return !pixels.empty() && pixels[670 / 2 * 1080 + 540] != 0;
    })) << "the child still shows black";
    // The menu row's titles are text over the row's fill: its first lines hold more than one colour.
    const std::vector<std::uint32_t> top_row(pixels.begin(), pixels.begin() + 1080 * 20);
    EXPECT_TRUE(std::ranges::any_of(top_row, [&](std::uint32_t p) { return p != top_row.front(); }))
        << "no menu row on top";
    EXPECT_TRUE(test_support::save_rgb_png(pixels, 1080, 670, "bundle_editor_native"));
    window.close();
    EXPECT_EQ(test_support::process_x_errors(), errors);
}

// Embedded: the plug-in's own thread presents frames of the host's size through the descriptor.
TEST(BundleEditor, EmbeddedEditorPresentsFrames) {
    vst3host::HostedInsert insert = hosted_bundle();
    auto opened = vst3host::open_embedded_editor(insert, 1.0f, [] {});
    ASSERT_TRUE(opened) << opened.error().display();
    vst3host::EmbeddedEditor& editor = **opened;
    editor.set_view_size(900, 600, 1.0f);
    std::uint64_t counter = 0;
    vst3host::EmbeddedFrame frame;
    ASSERT_TRUE(eventually([&] { return editor.take_frame(counter, frame) && frame.width == 900; }));
    EXPECT_EQ(frame.height, 600u);
    ASSERT_EQ(frame.pixels.size(), 900u * 600u * 4u);
    EXPECT_NE(frame.pixels[(300 * 900 + 450) * 4 + 3], 0) << "an opaque page";
    editor.close();
}

}  // namespace
}  // namespace tarvel
