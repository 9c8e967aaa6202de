// The native editor window on a real X server: the fixture's X11 editor and Debian's zam-plugins
// (which draw with OpenGL through Mesa) attached to our window, their timers and descriptor
// handlers run by our loop, resized by the plug-in and by the user, and closed by the window manager.

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "test-support/vst3-fixtures/fixture_test.hpp"
#include "vst3-host-core/editor/embedded_editor.hpp"
#include "vst3-host-core/editor/native_editor_window.hpp"

// Last: Xlib defines macros (None, Bool, Status) that would rename names in the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

namespace tarvel::vst3host {
namespace {

using namespace std::chrono_literals;

// Polls on the calling thread, about every 5 ms. The condition is tested before the clock, so one
// that turned true during the last sleep still counts, and it runs at least once whatever the
// limit. A slow condition, such as a whole screen capture, can stretch the wait past the limit.
template <class Condition>
bool eventually(Condition condition, std::chrono::milliseconds limit = 5000ms) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// The test's own connection to the display the windows appear on.
class TestDisplay {
public:
    // Up to 50 attempts 20 ms apart, so about a second in all. If every attempt fails display_
    // stays null, and users must check display() before calling anything else here.
    TestDisplay() {
        // A server busy with the previous test's teardown may refuse a connection for a moment.
        for (int attempt = 0; attempt < 50 && display_ == nullptr; ++attempt) {
            display_ = XOpenDisplay(nullptr);
            if (display_ == nullptr) std::this_thread::sleep_for(20ms);
        }
    }
    ~TestDisplay() {
        if (display_ != nullptr) XCloseDisplay(display_);
    }
    [[nodiscard]] Display* display() const { return display_; }

    struct Image {
        std::uint32_t width = 0;
        std::uint32_t height = 0;
        // Rows top to bottom without padding: pixel (x, y) is at y * width + x.
        std::vector<std::uint32_t> pixels;  // 0xRRGGBB
    };
    // Sizes the image from the window's current attributes, so a capture after a resize has the
    // new dimensions. When the server hands back no image the result is empty, which the polling
    // callers treat as not ready yet and try again.
    Image capture(Window window) const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        Image image{static_cast<std::uint32_t>(attributes.width), static_cast<std::uint32_t>(attributes.height), {}};
        XImage* raw = XGetImage(display_, window, 0, 0, image.width, image.height, AllPlanes, ZPixmap);
        if (raw == nullptr) return {};
        for (std::uint32_t y = 0; y < image.height; ++y) {
            for (std::uint32_t x = 0; x < image.width; ++x) {
                // The mask drops whatever the server keeps above the 24 colour bits, so pixels
                // compare equal on colour alone.
                image.pixels.push_back(static_cast<std::uint32_t>(XGetPixel(raw, int(x), int(y)) & 0xFFFFFF));
            }
        }
        XDestroyImage(raw);
        return image;
    }
    // What a window manager sends when the user clicks the close button.
    void send_delete(Window window) const {
        XEvent event{};
        event.xclient.type = ClientMessage;
        event.xclient.window = window;
        event.xclient.message_type = XInternAtom(display_, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = static_cast<long>(XInternAtom(display_, "WM_DELETE_WINDOW", False));
        // With an empty event mask the server delivers the event to the client that created the
        // window, here the window thread's own connection, whatever events it selected.
        XSendEvent(display_, window, False, NoEventMask, &event);
        // XSendEvent only queues the request in this connection's buffer; without the flush a test
        // that then just waits might never send it.
        XFlush(display_);
    }
    // Gives 0 when the window has no children. XQueryTree lists children from the bottom of the
    // stack up, so with several this is the lowest one.
    Window first_child(Window window) const {
        Window root = 0;
        Window parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        XQueryTree(display_, window, &root, &parent, &children, &count);
        const Window child = count > 0 ? children[0] : 0;
        if (children != nullptr) XFree(children);
        return child;
    }
    // Sends a press with no release, at coordinates 0, 0. It goes to clients that selected button
    // presses on exactly this window, since propagation is off; that is why the test passes the
    // plug-in's child window and not the host's.
    void click(Window window) const {
        XEvent event{};
        event.xbutton.type = ButtonPress;
        event.xbutton.window = window;
        event.xbutton.button = Button1;
        event.xbutton.same_screen = True;
        XSendEvent(display_, window, False, ButtonPressMask, &event);
        XFlush(display_);
    }
    // Returns the raw UTF-8 bytes, or an empty string when the property is absent. The length
    // limit of 1024 counts 32-bit units, so up to 4096 bytes are read.
    std::string utf8_title(Window window) const {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0;
        unsigned long after = 0;
        unsigned char* data = nullptr;
        XGetWindowProperty(display_, window, XInternAtom(display_, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(display_, "UTF8_STRING", False), &type, &format, &count, &after, &data);
        std::string title = data != nullptr ? std::string(reinterpret_cast<char*>(data), count) : std::string();
        if (data != nullptr) XFree(data);
        return title;
    }
    // The size of the window itself, without any frame a window manager puts around it.
    std::pair<int, int> size_of(Window window) const {
        XWindowAttributes attributes{};
        XGetWindowAttributes(display_, window, &attributes);
        return {attributes.width, attributes.height};
    }

private:
    Display* display_ = nullptr;
};

// Writes pictures for a person to look at, only when TARVEL_TEST_OUTPUT names a folder. A file
// that cannot be opened or encoded is passed over silently, so it does not decide a test's result.
void save_png(const TestDisplay::Image& image, const std::string& name) {
    const char* folder = std::getenv("TARVEL_TEST_OUTPUT");
    if (folder == nullptr) return;
    std::filesystem::create_directories(folder);
    const std::string path = (std::filesystem::path(folder) / (name + ".png")).string();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // No error handlers were given, so libpng reports a failure by jumping back here with a
    // nonzero value; the writing is then skipped and control goes on to the cleanup below.
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, file);
        png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        std::vector<png_byte> row(std::size_t{3} * image.width);
        for (std::uint32_t y = 0; y < image.height; ++y) {
            for (std::uint32_t x = 0; x < image.width; ++x) {
                const std::uint32_t p = image.pixels[std::size_t{y} * image.width + x];
                // The cast keeps the low eight bits, so 0x123456 becomes the bytes 0x12, 0x34,
                // 0x56 in RGB order.
                row[3 * x] = static_cast<png_byte>(p >> 16);
                row[3 * x + 1] = static_cast<png_byte>(p >> 8);
                row[3 * x + 2] = static_cast<png_byte>(p);
            }
            png_write_row(png, row.data());
        }
        png_write_end(png, nullptr);
    }
    png_destroy_write_struct(&png, &info);
    std::fclose(file);
}

bool matches_pattern(const TestDisplay::Image& image) {
    // Without this check a failed capture, having no pixels to compare, would pass as a match.
    if (image.pixels.empty()) return false;
    for (std::uint32_t y = 0; y < image.height; ++y) {
        for (std::uint32_t x = 0; x < image.width; ++x) {
            if (image.pixels[std::size_t{y} * image.width + x] !=
                vst3fixture::fixture_pattern_pixel(x, y, image.width, image.height)) {
                // One differing pixel is enough to fail. The expected colour is computed for the
                // captured size, so the picture is judged against the window as it is now, not as
                // it was opened.
                return false;
            }
        }
    }
    return true;
}

class NativeEditorWindowTest : public vst3fixture::FixturePlugInTest {
protected:
    void SetUp() override {
        // Skipping in SetUp also keeps the test body from running, so the tests can use the screen
        // without checking it again.
        if (screen.display() == nullptr) GTEST_SKIP() << "no X display";
        use("fixture_editor");
    }
    // Each call creates a fresh plug-in instance from the loaded module, so two windows open at
    // once do not share one.
    HostedInsert hosted() {
        auto instance = create_instance(loaded.module, loaded.descriptor, "Tarvel", 48000, 512);
        EXPECT_TRUE(instance.has_value());
        return share_instance(std::move(*instance));
    }
    std::vector<std::string> calls() {
        std::vector<std::string> names;
        for (const auto& call : control->editor_journal()) names.emplace_back(call.name);
        return names;
    }
    // Compares the whole journal entry, arguments included: "onSize 400x300" is found only for
    // that exact size.
    bool called(const std::string& name) {
        const auto journal = calls();
        return std::ranges::find(journal, name) != journal.end();
    }
    // The test framework builds a new fixture object for each test, so each test has its own
    // connection, opened before SetUp runs.
    TestDisplay screen;
};

TEST_F(NativeEditorWindowTest, FailuresComeWithTheirTexts) {
    expect_editor_refusals(
        {
            {"no view", [](vst3fixture::EditorBehaviour& e) { e.null_view = true; },
             "plugin editor unavailable: plugin does not provide a native editor view"},
            {"no X11 window", [](vst3fixture::EditorBehaviour& e) { e.platforms = 2; },
             "plugin editor unavailable: plugin view does not support X11EmbedWindowID"},
            {"attach fails", [](vst3fixture::EditorBehaviour& e) { e.attach_result = vst3::kInternalError; },
             "VST3 ABI call `IPlugView::attached` failed with status 4"},
        },
        [&]() -> std::optional<std::string> {
            auto window = open_native_editor(hosted(), {"Fixture", 1.0f});
            // An empty result means the window opened although a refusal was expected; that window
            // closes again as this lambda returns.
            if (window) return std::nullopt;
            return window.error().display();
        });
}

// Each axis is clamped separately, to 320..3840 across and 200..2160 down. The refused row shows
// that the fallback is chosen by the result code: clamping its 0 x 0 would have given 320 x 200,
// not 960 x 600.
TEST_F(NativeEditorWindowTest, ClientSizeFollowsGetSizeWithinBounds) {
    struct Case {
        const char* name;
        std::int32_t result;
        std::int32_t width;
        std::int32_t height;
        std::pair<int, int> client;
    };
    const Case cases[] = {
        {"refused", vst3::kResultFalse, 0, 0, {960, 600}},
        {"100 x 100", vst3::kResultOk, 100, 100, {320, 200}},
        {"5000 x 5000", vst3::kResultOk, 5000, 5000, {3840, 2160}},
        {"as asked", vst3::kResultOk, 500, 400, {500, 400}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture's answers must be set before opening, because the window is created with the
        // size the view gives then.
        control->editor.get_size_result = c.result;
        control->editor.width = c.width;
        control->editor.height = c.height;
        auto window = open_native_editor(hosted(), {"Fixture", 1.0f});
        ASSERT_TRUE(window.has_value());
        EXPECT_EQ(screen.size_of((*window)->shared().window.load()), c.client);
    }
}

TEST_F(NativeEditorWindowTest, TheFixturesPictureIsExactBeforeAndAfterItsResize) {
    control->editor.width = 400;
    control->editor.height = 300;
    // The literal is split because a hex escape takes every hex digit that follows: the "d" of
    // "diteur" would otherwise be read as part of \xA9.
    auto opened = open_native_editor(hosted(), {"Fixture \xC3\xA9"
                                                "diteur",
                                                1.0f});
    ASSERT_TRUE(opened.has_value());
    NativeEditorWindow& window = **opened;
    const Window xid = window.shared().window.load();
    EXPECT_EQ(screen.utf8_title(xid),
              "Fixture \xC3\xA9"
              "diteur");
    // The view runs on the window's thread, so opening does not mean it has drawn. These waits
    // show that the timer runs and that the initial size was passed on before the picture is
    // compared.
    ASSERT_TRUE(eventually([&] { return called("onTimer") && called("onSize 400x300"); }));
    ASSERT_TRUE(eventually([&] { return matches_pattern(screen.capture(xid)); }));
    save_png(screen.capture(xid), "native-fixture-400x300");

    // A click makes the plug-in ask for 40 x 30 more; our loop resizes the window to that.
    screen.click(screen.first_child(xid));
    // 400 + 40 by 300 + 30. The window reaching this size does not yet mean the plug-in has
    // redrawn, so the picture is awaited separately.
    ASSERT_TRUE(eventually([&] { return screen.size_of(xid) == std::pair{440, 330}; }));
    ASSERT_TRUE(eventually([&] { return matches_pattern(screen.capture(xid)); }));
    // A descriptor handler runs when its descriptor becomes readable.
    EXPECT_TRUE(eventually([&] { return called("onFDIsSet(pipe)"); }));

    // Every call reaches the view on the window thread, none on ours.
    std::set<std::uint64_t> threads;
    // The journal covers the calls from opening up to now, so one distinct thread here means that
    // attaching, sizing, timers and descriptor handlers all ran on the same one.
    for (const auto& call : control->editor_journal()) threads.insert(call.thread);
    EXPECT_EQ(threads.size(), 1u);
    EXPECT_EQ(threads.count(static_cast<std::uint64_t>(pthread_self())), 0u);
}

TEST_F(NativeEditorWindowTest, TheUserClosingTheWindowTearsDownInOrder) {
    auto opened = open_native_editor(hosted(), {"Fixture", 1.0f});
    ASSERT_TRUE(opened.has_value());
    NativeEditorWindow& window = **opened;
    // Waiting for a timer call makes sure the close arrives while the loop is running with a
    // registered timer, so the teardown has something to release.
    ASSERT_TRUE(eventually([&] { return called("onTimer"); }));
    screen.send_delete(window.shared().window.load());
    // The flag turns false only after the thread has released everything, so the journal and
    // counters read below are final.
    ASSERT_TRUE(eventually([&] { return !window.running(); }));
    const auto journal = calls();
    const auto removed = std::ranges::find(journal, "removed");
    ASSERT_NE(removed, journal.end());
    // The order matters: the frame is taken away directly after the view is detached, with no
    // other call in between.
    EXPECT_EQ(*(removed + 1), "setFrame(null)");
    EXPECT_EQ(control->late_view_calls.load(), 0);
    EXPECT_EQ(control->live_views.load(), 0);  // the view and every handler reference are released
    window.close();                            // joins at once
}

TEST_F(NativeEditorWindowTest, CloseRequestedByTheProgram) {
    auto opened = open_native_editor(hosted(), {"Fixture", 1.0f});
    ASSERT_TRUE(opened.has_value());
    auto second = open_native_editor(hosted(), {"Second", 1.0f});  // two windows at once
    ASSERT_TRUE(second.has_value());
    EXPECT_NE((*second)->shared().window.load(), (*opened)->shared().window.load());
    (*opened)->close();
    EXPECT_FALSE((*opened)->running());
    EXPECT_TRUE((*second)->running());
    // The second window is still open, so this entry can only come from closing the first.
    EXPECT_TRUE(called("removed"));
    // This resets the unique_ptr inside the expected, destroying the window and its hold on the
    // plug-in. The live view count spans both windows, so it can reach zero only after the second
    // is gone too.
    opened->reset();
    second->reset();
    EXPECT_EQ(control->live_views.load(), 0);
}

#if defined(__SANITIZE_ADDRESS__)
// Keeps every module loaded now mapped to the end of the process: the leak check can name a frame
// only inside a mapped module. The plug-in and the GL driver it loaded unload otherwise.
void pin_loaded_modules() {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void*) {
            // The main program is listed with an empty name and the kernel's virtual library
            // without a path; neither can be reopened by file name.
            if (info->dlpi_name != nullptr && info->dlpi_name[0] == '/') {
                // RTLD_NOLOAD only finds a module that is already mapped, and RTLD_NODELETE marks
                // it to stay. The handle can be dropped, since later closes no longer unmap the
                // module.
                dlopen(info->dlpi_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
            }
            // A nonzero value would end the walk at this module.
            return 0;
        },
        nullptr);
}
#endif

// Debian's zam-plugins: their editors draw with OpenGL into a child of our window.
struct ZamCase {
    // Serves as bundle folder, library file, picture name and test name suffix, so it must match
    // the installed spelling and hold only characters a test name allows.
    const char* name;
    std::pair<int, int> client;  // what getSize answers at scale 1
};

class ZamEditors : public ::testing::TestWithParam<ZamCase> {};

TEST_P(ZamEditors, RefuseTheSurfaceAndDrawInTheNativeWindow) {
    TestDisplay screen;
    if (screen.display() == nullptr) GTEST_SKIP() << "no X display";
    const ZamCase& c = GetParam();
    const auto bundle = std::filesystem::path("/usr/lib/vst3") / (std::string(c.name) + ".vst3");
    if (!std::filesystem::exists(bundle)) GTEST_SKIP() << "zam-plugins is not installed";
    const std::filesystem::path module_file = bundle / "Contents" / "x86_64-linux" / (std::string(c.name) + ".so");
    {
        // The inner scope releases the module, instance and insert before the check at the end
        // that the library was unloaded; anything holding them beyond it would keep the library
        // mapped.
        auto loaded = vst3fixture::load_class(bundle);
        ASSERT_TRUE(loaded.module);
        auto instance = create_instance(loaded.module, loaded.descriptor, "Tarvel", 48000, 512);
        ASSERT_TRUE(instance);
        HostedInsert insert = share_instance(std::move(*instance));

        // The refusal must leave the plug-in usable: the same insert is opened in a native window
        // right after.
        auto embedded = open_embedded_editor(insert, 1.0f, [] {});
        ASSERT_FALSE(embedded.has_value());
        EXPECT_EQ(embedded.error().display(),
                  "plugin editor unavailable: plugin does not support in-app MorvekFrameSurface embedding");

        auto opened = open_native_editor(insert, {c.name, 1.0f});
        ASSERT_TRUE(opened.has_value()) << opened.error().display();
        NativeEditorWindow& window = **opened;
        const Window xid = window.shared().window.load();
        // The plug-in may resize the window to its own liking right away; the created size is ours.
        EXPECT_EQ(std::pair(int(window.shared().created_width.load()), int(window.shared().created_height.load())),
                  c.client);
        ASSERT_TRUE(eventually([&] { return window.shared().timer_count.load() >= 1; }));
        // A few turns of drawing, then the picture must show something.
        TestDisplay::Image image;
        ASSERT_TRUE(eventually(
            [&] {
                // Stored outside the lambda so that the picture saved below is the very one that
                // passed. A window of one flat colour, as before any drawing, does not count.
                image = screen.capture(xid);
                return !image.pixels.empty() &&
                       std::ranges::any_of(image.pixels, [&](std::uint32_t p) { return p != image.pixels.front(); });
            },
            8000ms));
        save_png(image, std::string("native-") + c.name);
#if defined(__SANITIZE_ADDRESS__)
        // Must run while the plug-in and its driver are still mapped, so before the window is
        // closed.
        pin_loaded_modules();
#endif

        std::this_thread::sleep_for(100ms);  // let a resize of the plug-in's own settle first
        const std::uint32_t before = window.shared().size_passes.load();
        XResizeWindow(screen.display(), xid, c.client.first + 24, c.client.second + 16);
        XFlush(screen.display());
        ASSERT_TRUE(eventually([&] { return window.shared().size_passes.load() > before; }));
        std::this_thread::sleep_for(120ms);
        // One resize by the user must reach the view exactly once. The first wait catches that
        // pass, and the 120 ms after it leave time for a surplus one, such as an echo of our own
        // resize, to show up. For ZamComp the new size is 824 x 216.
        EXPECT_EQ(window.shared().size_passes.load(), before + 1);

        screen.send_delete(xid);
        ASSERT_TRUE(eventually([&] { return !window.running(); }));
        opened->reset();
    }
#if !defined(__SANITIZE_ADDRESS__)
    // Left out under the address sanitizer, where pinning keeps the library mapped on purpose.
    EXPECT_FALSE(vst3fixture::is_loaded(module_file));
#endif
}

// The last argument names each test after its plug-in instead of a number, so a failure or a
// filter refers to, say, ZamEQ2.
INSTANTIATE_TEST_SUITE_P(Bundles, ZamEditors,
                         ::testing::Values(ZamCase{"ZamComp", {800, 200}}, ZamCase{"ZamVerb", {320, 200}},
                                           ZamCase{"ZamEQ2", {633, 225}}, ZamCase{"ZamGEQ31", {590, 200}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarvel::vst3host
