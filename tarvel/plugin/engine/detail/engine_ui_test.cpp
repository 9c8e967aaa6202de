// The editor's two engine operations on the player in plug-in mode.

#include <gtest/gtest.h>

#include "player-core/stream/kit/instrument_rack.hpp"
#include "plugin-kit/editor/editor_pass.hpp"
#include "tarvel/player/product_session.hpp"
#include "tarvel/plugin/engine/engine_binding.hpp"
#include "test-support/session/fake_composer.hpp"
#include "test-support/test_instruments/test_instruments.hpp"
#include "ui-toolkit/context.hpp"
#include "ui-toolkit/frame.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::plugin {
namespace {

struct EditorEngine {
    test_support::FakeComposer composer;
    player::InstrumentSources sources =
        test_support::test_instrument_sources(std::make_shared<test_support::CallLog>());
    std::optional<vst::EngineBinding> binding = construct_engine(shell::session_starter(
        player::WorkerServices{
            .compose = composer.composer(),
            .build_rack =
                [s = sources](player::PartRole part, std::uint32_t rate, const player::Sound& sound) {
                    return player::build_instrument_rack(part, rate, sound, s);
                }},
        sources));
    PlayerEngine& engine() { return static_cast<PlayerEngine&>(*binding->engine->engine); }
};

bool dark(const ui::Context& context) { return context.style()->visuals.dark_mode; }

TEST(EditorEngine, UiFlagsInstallTheDarkPaletteThenFollowTheHostsTheme) {
    EditorEngine e;
    ASSERT_TRUE(e.binding);
    vst::EditorPassState pass(false, 100, 100);
    ui::Context& context = *pass.context;
    e.engine().set_ui_flags(context, true, vst::ui_theme_keep);
    EXPECT_TRUE(dark(context));
    struct Case {
        std::uint8_t theme;
        bool dark;
    };
    for (const Case c : {Case{vst::ui_theme_light, false}, Case{vst::ui_theme_keep, false},
                         Case{vst::ui_theme_dark, true}, Case{vst::ui_theme_keep, true}}) {
        e.engine().set_ui_flags(context, false, c.theme);
        EXPECT_EQ(dark(context), c.dark) << int(c.theme);
        EXPECT_EQ(e.engine().player().dark_theme, c.dark) << int(c.theme);
    }
}

// A worker's repaint request wakes the editor that set the flags, and nothing once it is gone.
TEST(EditorEngine, WorkersWakeOnlyALiveEditor) {
    EditorEngine e;
    ASSERT_TRUE(e.binding);
    auto pass = std::make_unique<vst::EditorPassState>(false, 100, 100);
    e.engine().set_ui_flags(*pass->context, true, vst::ui_theme_keep);
    const std::shared_ptr<std::atomic<bool>> wake = pass->wake;
    sync::notify_repaint(e.engine().player().repaint);
    EXPECT_TRUE(wake->load());
    pass.reset();
    sync::notify_repaint(e.engine().player().repaint);  // the context is gone; nothing may touch it
}

TEST(EditorEngine, AnUntouchedFrameReportsNoChange) {
    EditorEngine e;
    ASSERT_TRUE(e.binding);
    vst::EditorPassState pass(false, 1080, 670);
    e.engine().set_ui_flags(*pass.context, true, vst::ui_theme_keep);
    vst::UiFrameReport report;
    (void)pass.driver.run({}, [&](ui::Region& root) { report = e.engine().run_ui_frame(root); });
    EXPECT_EQ(report.document_changed, 0);
    EXPECT_EQ(report.level_changed, 0u);
    EXPECT_FLOAT_EQ(report.level, e.engine().player().document.level);
}

// An editor reopened over a kept context finds the player's fonts baked: its first pass must not
// install them again, which would bake every face once more.
TEST(EditorEngine, AKeptContextIsNotGivenItsFontsAgain) {
    EditorEngine e;
    ASSERT_TRUE(e.binding);
    vst::EditorPassState pass(false, 1080, 670);
    e.engine().set_ui_flags(*pass.context, true, vst::ui_theme_keep);
    (void)pass.driver.run({}, [&](ui::Region& root) { (void)e.engine().run_ui_frame(root); });
    ASSERT_FALSE(pass.context->fonts().needs_build());
    e.engine().set_ui_flags(*pass.context, true, vst::ui_theme_dark);  // the next attachment's first pass
    EXPECT_FALSE(pass.context->fonts().needs_build());
    EXPECT_TRUE(dark(*pass.context));
}

}  // namespace
}  // namespace tarvel::plugin
