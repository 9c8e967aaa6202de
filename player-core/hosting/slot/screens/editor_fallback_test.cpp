// The slot's editor on a real display: a plug-in that refuses the frame surface (Debian's ZamComp)
// opens in a native window instead, and the slot notices when the user closes it.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "player-core/hosting/slot/plugin_editor_host.hpp"
#include "test-support/vst3-fixtures/plugin_classes.hpp"

// Last: Xlib's macros would rename names in the headers above.
#include <X11/Xlib.h>

namespace tarvel::player {
namespace {

using namespace std::chrono_literals;

TEST(SlotEditorFallback, ARefusedSurfaceOpensTheNativeWindow) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) GTEST_SKIP() << "no X display";
    const std::filesystem::path bundle = "/usr/lib/vst3/ZamComp.vst3";
    if (!std::filesystem::exists(bundle)) GTEST_SKIP() << "zam-plugins is not installed";
    {
        InsertSlot slot(std::make_shared<vst3host::ModuleRegistry>(), "Tarvel", plugin_editor_host({}));
        ASSERT_EQ(install_insert(slot, vst3fixture::load_class(bundle).descriptor, nullptr), InsertStatus::done);
        ASSERT_EQ(open_insert_editor(slot, 5.0f), InsertStatus::done);
        EXPECT_FALSE(slot.embedded_editor);
        ASSERT_TRUE(slot.native_editor);
        EXPECT_EQ(slot.native_editor->surface(), nullptr);
        EXPECT_EQ(open_insert_editor(slot, 1.0f), InsertStatus::done);  // already open: nothing more

        slot.native_editor->close();  // as if the user closed it: the slot drops it at its next poll
        EXPECT_EQ(poll_insert(slot, nullptr, 1.0f), InsertStatus::done);
        EXPECT_FALSE(slot.native_editor);
    }
    XCloseDisplay(display);
}

}  // namespace
}  // namespace tarvel::player
