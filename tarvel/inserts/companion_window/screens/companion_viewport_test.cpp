// The companion-editor window on a real display: the fixture's embedded editor shown in it at the
// fitted size, its frames taken and its view kept in step, and closing the window closing the editor.
// The small-screen case runs on a 1280 x 720 display of its own.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "player-core/hosting/slot/plugin_editor_host.hpp"
#include "tarvel/inserts/companion_window/companion_viewport.hpp"
#include "test-support/vst3-fixtures/fixture_test.hpp"
#include "vst3-host-core/editor/embedded_editor.hpp"

namespace tarvel::shell {
namespace {

using namespace std::chrono_literals;

class CompanionViewportTest : public vst3fixture::FixturePlugInTest {
protected:
    void SetUp() override {
        if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no display: " << SDL_GetError();
        use("fixture_editor");
        slot.emplace(std::make_shared<vst3host::ModuleRegistry>(), "Tarvel", player::plugin_editor_host(repaint));
        ASSERT_EQ(player::install_insert(*slot, loaded.descriptor, nullptr), player::InsertStatus::done);
        ASSERT_EQ(player::open_insert_editor(*slot, 1.0f), player::InsertStatus::done);
        ASSERT_TRUE(slot->embedded_editor);
        host.repaint_after = [this](std::chrono::milliseconds delay) { delays.push_back(delay); };
    }
    void TearDown() override {
        viewport.reset();
        slot.reset();
        SDL_Quit();
        FixturePlugInTest::TearDown();
    }
    vst3host::EmbeddedEditor& editor() {
        return dynamic_cast<vst3host::EmbeddedEditor&>(*slot->embedded_editor->surface());
    }
    void frames(int count) {
        for (int i = 0; i < count; ++i) {
            SDL_Event event;
            while (SDL_PollEvent(&event)) viewport->handle_event(event);
            show_insert_editor_viewport(*viewport, host, *slot);
            std::this_thread::sleep_for(5ms);
        }
    }
    std::pair<int, int> window_size() {
        int w = 0;
        int h = 0;
        SDL_GetWindowSize(viewport->window(), &w, &h);
        return {w, h};
    }
    std::pair<int, int> minimum_size() {
        int w = 0;
        int h = 0;
        SDL_GetWindowMinimumSize(viewport->window(), &w, &h);
        return {w, h};
    }
    bool called(const std::string& name) {
        for (const auto& call : control->editor_journal()) {
            if (call.name == name) return true;
        }
        return false;
    }

    sync::RepaintNotifier repaint;
    std::optional<player::InsertSlot> slot;
    std::optional<CompanionViewport> viewport{std::in_place};
    ViewportHost host;
    std::vector<std::chrono::milliseconds> delays;
};

TEST_F(CompanionViewportTest, ShowsTheEditorAtItsFittedSizeAndKeepsFramesFlowing) {
    frames(1);
    ASSERT_TRUE(viewport->showing());
    // The fixture asked for 400 x 300: within the window's bounds that is 600 x 340, at least 360 x 204.
    EXPECT_EQ(window_size(), (std::pair{600, 340}));
    EXPECT_EQ(minimum_size(), (std::pair{360, 204}));
    EXPECT_STREQ(SDL_GetWindowTitle(viewport->window()), "Fixture Gain");
    frames(40);
    EXPECT_GT(viewport->frames_shown(), 0u);
    EXPECT_TRUE(called("onSize 600x340"));  // the view follows the window's area
    ASSERT_FALSE(delays.empty());
    EXPECT_EQ(delays.back(), 25ms);
    // The host's finish and language reach the plug-in's thread once each.
    const auto echoes = control->echoes();
    const auto echoed = [&](std::uint32_t kind) {
        return std::ranges::count(echoes, kind, &vst3::SurfaceInputEvent::kind);
    };
    EXPECT_EQ(echoed(vst3::surface_event::kHostFinish), 1);
    EXPECT_EQ(echoed(vst3::surface_event::kHostLanguage), 1);

    // A larger request from the plug-in resizes the window.
    vst3::ViewRect rect{0, 0, 1000, 700};
    editor().frame().resizeView(nullptr, &rect);
    frames(1);
    EXPECT_EQ(window_size(), (std::pair{1000, 700}));
}

TEST_F(CompanionViewportTest, ClosingTheWindowClosesTheEditor) {
    frames(2);
    ASSERT_TRUE(viewport->showing());
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    close.window.windowID = SDL_GetWindowID(viewport->window());
    EXPECT_TRUE(viewport->handle_event(close));
    frames(1);
    EXPECT_FALSE(slot->embedded_editor);
    EXPECT_FALSE(viewport->showing());
    EXPECT_EQ(viewport->window(), nullptr);
    EXPECT_TRUE(called("removed"));
    frames(1);  // the next frame shows nothing
    EXPECT_EQ(viewport->window(), nullptr);
}

TEST_F(CompanionViewportTest, SmallScreenFitsTheRoomAndKeepsTheMinimumWithinIt) {
    SDL_DisplayMode mode{};
    SDL_GetCurrentDisplayMode(0, &mode);
    if (mode.w != 1280 || mode.h != 720) GTEST_SKIP() << "runs on a 1280 x 720 display";
    vst3::ViewRect rect{0, 0, 1600, 1060};
    editor().frame().resizeView(nullptr, &rect);
    frames(1);
    // Room 1208 x 625: shown at 625 / 1060 of the wanted size, the minimum no larger than that.
    EXPECT_EQ(window_size(), (std::pair{943, 625}));
    EXPECT_EQ(minimum_size(), (std::pair{943, 625}));
}

}  // namespace
}  // namespace tarvel::shell
