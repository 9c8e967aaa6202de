// Feeds arbitrary bytes to the plug-in object as a host would: as the stream of a state load, and as
// the texts and values of the Volume parameter. Nothing may crash; a badly framed state leaves the
// saved state as it was, an accepted one saves back to a state that loads again; a parsed text is a gain
// in 0..1, and every written text parses back to its value.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "player-core/stream/kit/instrument_rack.hpp"
#include "tarvel/player/product_session.hpp"
#include "tarvel/plugin/engine/engine_binding.hpp"
#include "test-support/session/fake_composer.hpp"
#include "test-support/test_instruments/test_instruments.hpp"
#include "test-support/vst_plugin/plugin_harness.hpp"

namespace {

using namespace tarvel;

void check(bool holds) {
    if (!holds) __builtin_trap();
}

// One plug-in for the whole run: the player on the real session worker with the session's test
// composer and the test instruments, so that every accepted load is composed quickly.
test_support::PluginUnderTest& plugin() {
    static test_support::FakeComposer composer;
    static player::InstrumentSources sources =
        test_support::test_instrument_sources(std::make_shared<test_support::CallLog>());
    static test_support::PluginUnderTest instance([] {
        player::WorkerServices services{
            .compose = composer.composer(),
            .build_rack = [](player::PartRole part, std::uint32_t rate, const player::Sound& sound) {
                return player::build_instrument_rack(part, rate, sound, sources);
            }};
        return plugin::construct_engine(shell::session_starter(services, sources));
    });
    return instance;
}

std::vector<std::uint8_t> saved_state() {
    auto stream = test_support::ScriptedStream::over();
    check(plugin().component->getState(stream.get()) == vst3::kResultOk);
    return stream->bytes;
}

void fuzz_state(const std::uint8_t* data, std::size_t size) {
    const std::vector<std::uint8_t> before = saved_state();
    auto stream = test_support::ScriptedStream::over({data, data + size});
    stream->piece = size > 0 ? 1 + data[0] % 64 : 1;
    const vst3::tresult result = plugin().component->setState(stream.get());
    check(result == vst3::kResultOk || result == vst3::kResultFalse || result == vst3::kInvalidArgument);
    const std::vector<std::uint8_t> after = saved_state();
    // A framing fault reaches no document; a document the player took but could not settle may stay.
    if (result == vst3::kInvalidArgument) check(after == before);
    if (result != vst3::kResultOk) return;
    auto again = test_support::ScriptedStream::over(after);
    check(plugin().controller->setComponentState(again.get()) == vst3::kResultOk);
    check(saved_state() == after);
}

void fuzz_texts(const std::uint8_t* data, std::size_t size) {
    std::vector<char16_t> units(40, u'\0');
    std::memcpy(units.data(), data, std::min(size, units.size() * 2 - 2));
    double value = -1.0;
    const vst3::tresult parsed = plugin().controller->getParamValueByString(0, units.data(), value);
    check(parsed == vst3::kResultOk || parsed == vst3::kResultFalse);
    if (parsed == vst3::kResultOk) check(value >= 0.0 && value <= 1.0);

    double normalized = 0.0;
    std::memcpy(&normalized, data, std::min(size, sizeof normalized));
    vst3::String128 text;
    const vst3::tresult written = plugin().controller->getParamStringByValue(0, normalized, text);
    if (!std::isfinite(normalized)) {
        check(written == vst3::kInvalidArgument);
        return;
    }
    check(written == vst3::kResultOk);
    double back = -1.0;
    check(plugin().controller->getParamValueByString(0, text, back) == vst3::kResultOk);
    check(std::fabs(back - std::fmin(1.0, std::fmax(0.0, normalized))) <= 0.0005 + 1e-12);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    if (data[0] & 1) {
        fuzz_texts(data + 1, size - 1);
    } else {
        fuzz_state(data + 1, size - 1);
    }
    return 0;
}
