#pragma once
// An engine for tests of the plug-in's objects: its renderers play a given score on the test
// instruments (whose samples depend only on frames since each note), its state is a byte string it
// keeps, and a test can make any operation fail or hold a load until it lets go.

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plugin-kit/engine/plugin_engine.hpp"
#include "test-support/test_instruments/test_instruments.hpp"

namespace tarvel::test_support {

// What a test sets and reads; shared by the engine and the test.
struct TestEngineControl {
    std::shared_ptr<const player::PreparedScore> score;  // hi-hats every eighth, kicks on half notes
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    bool fail_renderer = false;
    bool fail_save = false;
    std::string state = "{\"test\":1}";
    std::vector<std::vector<std::uint8_t>> loads;  // every payload load_state was given
    bool accept_loads = true;
    std::vector<std::uint32_t> renderer_rates;
    std::atomic<int> live_engines{0};  // engines built and not yet destroyed
    // The shared records of the last binding built over this control.
    std::shared_ptr<player::OutputLevel> level;
    vst::SharedFlag follow;

    // While held, load_state waits until released (a session that takes its time).
    void hold_loads();
    void release_loads();
    bool wait_until_load_waits() const;

    mutable std::mutex mutex;
    mutable std::condition_variable changed;
    bool loads_held = false;
    bool load_waiting = false;
};

class TestEngine final : public vst::PluginEngine {
public:
    explicit TestEngine(std::shared_ptr<TestEngineControl> control) : control_(std::move(control)) {
        ++control_->live_engines;
    }
    ~TestEngine() override { --control_->live_engines; }

    std::optional<player::RenderEngine> create_renderer(std::uint32_t sample_rate) override;
    std::optional<std::string> save_state() override;
    bool load_state(std::span<const std::uint8_t> bytes) override;
    void set_ui_flags(ui::Context&, bool, std::uint8_t) override {}
    vst::UiFrameReport run_ui_frame(ui::Region&) override { return {}; }

private:
    std::shared_ptr<TestEngineControl> control_;
    std::vector<player::AudioPort> ports_;  // the producers stay open while their engines play
};

// A binding around a new test engine with its own level, follow flag (1) and reset flag.
[[nodiscard]] vst::EngineBinding test_engine_binding(std::shared_ptr<TestEngineControl> control);
// A constructor for the factory that builds such bindings over one control.
[[nodiscard]] vst::EngineConstructor test_engine_constructor(std::shared_ptr<TestEngineControl> control);

}  // namespace tarvel::test_support
