/*
 * Backs the plug-in's objects with an engine whose outcomes a test scripts through one shared
 * control. The engine reads its failure flags from that control and writes back the rates,
 * payloads and state it was given. Loading also meets the test on the control's mutex and
 * condition variable: hold first, start the load on another thread, wait for it to arrive, then
 * release.
 */
#include "test-support/vst_plugin/test_engine.hpp"

#include <chrono>

#include "test-support/scores/test_scores.hpp"

namespace tarvel::test_support {

void TestEngineControl::hold_loads() {
    std::lock_guard lock(mutex);
    loads_held = true;
}

void TestEngineControl::release_loads() {
    {
        std::lock_guard lock(mutex);
        loads_held = false;
    }
    changed.notify_all();
}

// False after five seconds. Holding must come before the load: an unheld load raises and clears
// the flag under one lock, so no waiter sees it.
bool TestEngineControl::wait_until_load_waits() const {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return load_waiting; });
}

std::optional<player::RenderEngine> TestEngine::create_renderer(std::uint32_t sample_rate) {
    // Recorded before the failure check, so refused requests are listed too.
    control_->renderer_rates.push_back(sample_rate);
    if (control_->fail_renderer) return std::nullopt;
    auto [port, engine] = player::new_render_engine(player::PartRole::Drums, sample_rate);
    const player::InstrumentSources sources = test_instrument_sources(control_->log);
    auto rack = player::build_instrument_rack(player::PartRole::Drums, sample_rate, {}, sources);
    if (!rack) return std::nullopt;
    port.shared().racks.publish(std::move(*rack));
    std::shared_ptr<const player::PreparedScore> score = control_->score ? control_->score : drum_groove();
    port.shared().scores.publish(std::make_unique<player::ScoreHandoff>(player::ScoreHandoff{{}, score, 1}));
    ports_.push_back(std::move(port));
    // A structured binding is not moved implicitly on return, hence the explicit move.
    return std::move(engine);
}

std::optional<std::string> TestEngine::save_state() {
    if (control_->fail_save) return std::nullopt;
    return control_->state;
}

bool TestEngine::load_state(std::span<const std::uint8_t> bytes) {
    std::unique_lock lock(control_->mutex);
    control_->load_waiting = true;
    control_->changed.notify_all();
    control_->changed.wait(lock, [&] { return !control_->loads_held; });
    control_->load_waiting = false;
    // Recorded before the refusal, which leaves the saved state as it was.
    control_->loads.emplace_back(bytes.begin(), bytes.end());
    if (!control_->accept_loads) return false;
    control_->state.assign(bytes.begin(), bytes.end());
    return true;
}

vst::EngineBinding test_engine_binding(std::shared_ptr<TestEngineControl> control) {
    // Replaces an earlier binding's records in the control; that binding keeps its own.
    control->level = player::new_output_level();
    control->follow = std::make_shared<std::atomic<std::uint8_t>>(1);
    return vst::EngineBinding{
        .engine = std::make_shared<vst::EngineCell>(std::make_unique<TestEngine>(control)),
        .level = control->level,
        .follow = control->follow,
        .reset = std::make_shared<std::atomic<std::uint8_t>>(0),
    };
}

vst::EngineConstructor test_engine_constructor(std::shared_ptr<TestEngineControl> control) {
    return [control]() -> std::optional<vst::EngineBinding> { return test_engine_binding(control); };
}

}  // namespace tarvel::test_support
