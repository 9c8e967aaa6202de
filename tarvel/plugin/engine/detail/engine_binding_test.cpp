#include "tarvel/plugin/engine/engine_binding.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "player-core/document/document_json.hpp"
#include "player-core/stream/kit/instrument_rack.hpp"
#include "tarvel/player/product_session.hpp"
#include "test-support/player/scripted_session.hpp"
#include "test-support/session/fake_composer.hpp"
#include "test-support/test_instruments/test_instruments.hpp"
#include "test-support/vst_plugin/plugin_harness.hpp"

namespace tarvel::plugin {
namespace {

// The player on the real session worker, composing with the session's test composer and playing
// the test instruments: every outcome comes from the worker thread, as in the plug-in.
struct EngineTest : ::testing::Test {
    test_support::FakeComposer composer;
    player::InstrumentSources sources =
        test_support::test_instrument_sources(std::make_shared<test_support::CallLog>());

    shell::SessionStarter starter() const {
        player::WorkerServices services{
            .compose = composer.composer(),
            .build_rack = [sources = sources](player::PartRole part, std::uint32_t rate, const player::Sound& sound) {
                return player::build_instrument_rack(part, rate, sound, sources);
            }};
        return shell::session_starter(services, sources);
    }
    std::unique_ptr<PlayerEngine> engine() const {
        auto binding = construct_engine(starter());
        EXPECT_TRUE(binding);
        auto& cell = *binding->engine;
        return std::unique_ptr<PlayerEngine>(static_cast<PlayerEngine*>(cell.engine.release()));
    }
    static std::span<const std::uint8_t> bytes_of(const std::string& text) {
        return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
    }
    static std::string json_of(const player::Document& document) {
        return player::serialize_document(document, shell::starting_values).value();
    }
    static std::vector<std::uint8_t> state_blob_of(const std::string& json) { return test_support::state_blob(json); }
};

TEST_F(EngineTest, ABindingSharesThePlayersLevelAndFollowFlag) {
    auto binding = construct_engine(starter());
    ASSERT_TRUE(binding);
    auto& player = static_cast<PlayerEngine&>(*binding->engine->engine).player();
    EXPECT_EQ(binding->level, player.output_level);
    EXPECT_EQ(binding->follow, player.follow_host);
    EXPECT_EQ(binding->follow->load(), 1);  // plug-in mode follows the host
    EXPECT_EQ(binding->reset->load(), 0);
    EXPECT_EQ(player.mode, shell::plugin_mode);
}

TEST_F(EngineTest, ASessionThatCannotStartBuildsNoEngine) {
    const shell::SessionStarter failing = [](sync::RepaintNotifier) {
        return std::expected<std::unique_ptr<shell::SessionLink>, std::string>(std::unexpected("no worker"));
    };
    EXPECT_FALSE(construct_engine(failing));
    test_support::PluginUnderTest plugin([&] { return construct_engine(failing); });
    EXPECT_FALSE(plugin.component);  // the factory answered kOutOfMemory
}

TEST_F(EngineTest, RenderersComeOnlyAtSupportedRatesAndOncePrepared) {
    auto engine = this->engine();
    EXPECT_FALSE(engine->create_renderer(8000));
    std::optional<player::RenderEngine> renderer = engine->create_renderer(44100);
    ASSERT_TRUE(renderer);
    EXPECT_FALSE(engine->player().session->busy());
    EXPECT_EQ(engine->player().session->audio_port()->sample_rate(), 44100u);
}

TEST_F(EngineTest, SavedStateIsTheDocumentsJson) {
    auto engine = this->engine();
    std::optional<std::string> saved = engine->save_state();
    ASSERT_TRUE(saved);
    player::Document expected = player::new_default_document(shell::starting_values);
    expected.level = 0.85f;
    EXPECT_EQ(*saved, json_of(engine->player().document));
    EXPECT_EQ(*saved, json_of(expected));
}

// Loading the state the plug-in already has posts no edit; the load must not wait for an outcome
// that never comes, and it is in force.
TEST_F(EngineTest, ReloadingTheStateInForceNeedsNoOutcome) {
    auto engine = this->engine();
    ASSERT_TRUE(engine->create_renderer(48000));
    const std::string saved = engine->save_state().value();
    const int compositions = composer.calls();
    EXPECT_TRUE(engine->load_state(bytes_of(saved)));
    EXPECT_EQ(composer.calls(), compositions);
    EXPECT_EQ(engine->save_state().value(), saved);
}

TEST_F(EngineTest, LoadsThatFailLeaveTheDocumentAsItWas) {
    auto engine = this->engine();
    const std::string before = engine->save_state().value();
    player::Document loud = player::new_default_document(shell::starting_values);
    std::string too_loud = json_of(loud);
    const std::string level_key = "\"level\":";
    if (auto at = too_loud.find(level_key); at != std::string::npos) {
        const auto end = too_loud.find_first_of(",}", at);
        too_loud.replace(at, end - at, level_key + "1.5");
    } else {
        too_loud.insert(too_loud.size() - 1, ",\"level\":1.5");
    }
    player::Document quieter = player::new_default_document(shell::starting_values);
    quieter.level = 0.5f;
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a document followed by a NUL and more", json_of(quieter) + std::string("\0garbage{", 9)},
        {"not JSON", "garbage"},
        {"empty", ""},
        {"a level of 1.5", too_loud},
        {"32769 bytes", std::string(32769, ' ')},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(engine->load_state(bytes_of(c.bytes))) << c.name;
        EXPECT_EQ(engine->save_state().value(), before) << c.name;
    }
}

TEST_F(EngineTest, AChangedDocumentIsInForceAfterItsLoad) {
    auto source = this->engine();
    ASSERT_TRUE(source->create_renderer(48000));
    player::Document changed = player::new_default_document(shell::starting_values);
    changed.takes[1].bpm = 97;
    changed.takes[1].take += 3;
    changed.alternate = true;
    changed.level = 0.5f;
    changed.follow = false;
    ASSERT_TRUE(source->load_state(bytes_of(json_of(changed))));
    EXPECT_EQ(source->player().document, changed);
    EXPECT_EQ(source->player().output_level->target_gain(), 0.5f);
    EXPECT_EQ(source->player().follow_host->load(), 0);

    auto fresh = this->engine();
    ASSERT_TRUE(fresh->create_renderer(48000));
    ASSERT_TRUE(fresh->load_state(bytes_of(source->save_state().value())));
    EXPECT_EQ(fresh->player().document, changed);
}

// The load waits for the composer with the engine's lock held; the audio thread, which never takes
// that lock, keeps rendering with the processor it has.
TEST_F(EngineTest, ProcessRendersOnWhileALoadWaitsForTheComposer) {
    test_support::PluginUnderTest plugin([&] { return construct_engine(starter()); });
    ASSERT_TRUE(plugin.component);
    ASSERT_TRUE(plugin.start(48000, 512));
    player::Document changed = player::new_default_document(shell::starting_values);
    changed.takes[0].bpm = 140;
    const std::vector<std::uint8_t> blob = state_blob_of(json_of(changed));

    const int compositions = composer.calls();
    composer.close_gate();
    vst3::tresult loaded = vst3::kInternalError;
    std::jthread host_ui([&] {
        auto stream = test_support::ScriptedStream::over(blob);
        loaded = plugin.component->setState(stream.get());
    });
    ASSERT_TRUE(composer.wait_for_calls(compositions + 1));
    test_support::ProcessBlock block(512);
    for (int i = 0; i < 16; ++i) {
        block.set_clock({.tempo = 120.0, .quarter_notes = i * 512.0 / 24000.0});
        EXPECT_EQ(plugin.processor->process(block.data), vst3::kResultOk);
    }
    EXPECT_EQ(loaded, vst3::kInternalError);  // still waiting
    composer.open_gate();
    host_ui.join();
    EXPECT_EQ(loaded, vst3::kResultOk);
}

// A worker slower than the settling time fails the set-up; the load it would have served fails too,
// and the plug-in answers both as failures instead of waiting on. The gate closes before the plug-in
// exists, so even its first composition waits, however fast or slow the machine.
TEST_F(EngineTest, AWorkerSlowerThanTheSettlingTimeFailsSetUpAndLoad) {
    composer.close_gate();
    test_support::PluginUnderTest plugin([&] { return construct_engine(starter(), std::chrono::milliseconds(50)); });
    ASSERT_TRUE(plugin.component);
    vst3::ProcessSetup setup{vst3::kRealtime, vst3::kSample32, 512, 48000.0};
    EXPECT_EQ(plugin.processor->setupProcessing(setup), vst3::kResultFalse);
    EXPECT_EQ(plugin.component->setActive(1), vst3::kResultFalse);  // no processor
    player::Document changed = player::new_default_document(shell::starting_values);
    changed.takes[0].bpm = 133;
    const std::vector<std::uint8_t> blob = state_blob_of(json_of(changed));
    auto stream = test_support::ScriptedStream::over(blob);
    EXPECT_EQ(plugin.component->setState(stream.get()), vst3::kResultFalse);
    composer.open_gate();
    // Once the worker keeps up, set-up succeeds (a loaded machine may need a few tries of 50 ms).
    vst3::tresult result = vst3::kResultFalse;
    for (int attempt = 0; attempt < 100 && result != vst3::kResultOk; ++attempt)
        result = plugin.processor->setupProcessing(setup);
    EXPECT_EQ(result, vst3::kResultOk);
}

TEST(SessionSettled, WaitsOnlyWhileAnEditIsInFlight) {
    test_support::ScriptedPlayer scripted = test_support::new_scripted_player(shell::plugin_mode);
    shell::Player& player = scripted.player;
    EXPECT_TRUE(session_settled(player));  // nothing in flight, the score is the last edit's

    player.working.settings.bpm = 131;
    shell::publish_settings(player);
    EXPECT_FALSE(session_settled(player));  // no outcome yet
    scripted.session->answer(test_support::ScriptedAnswer::prepared);
    EXPECT_TRUE(session_settled(player));

    player.working.settings.bpm = 132;
    shell::publish_settings(player);
    scripted.session->answer(test_support::ScriptedAnswer::failed);
    EXPECT_FALSE(session_settled(player));  // the score is still the previous edit's
}

}  // namespace
}  // namespace tarvel::plugin
