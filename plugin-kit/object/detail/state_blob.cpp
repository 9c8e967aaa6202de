/*
 * Moves the plug-in's state between the engine and the host's stream. Saving copies the engine's
 * document out under the engine lock, then writes with the lock released. Loading reads and bounds
 * the whole payload before it takes that lock, so a broken stream never reaches the engine.
 */
#include "plugin-kit/object/detail/state_blob.hpp"

#include <algorithm>
#include <vector>

#include "plugin-kit/object/detail/plugin_instance.hpp"

namespace tarvel::vst {
namespace {

inline constexpr std::size_t max_stream_call_bytes = 0x7FFFFFFF;

// Keeps the request within the signed 32-bit count of a stream call. With 3221225472 bytes left,
// the first call asks for 2147483647 and leaves 1073741825 for later ones.
std::int32_t call_size(std::size_t remaining) {
    return static_cast<std::int32_t>(std::min(remaining, max_stream_call_bytes));
}

}  // namespace

bool write_all(vst3::IBStream& stream, std::span<const std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::int32_t asked = call_size(bytes.size() - done);
        std::int32_t written = 0;
        // The interface takes a mutable pointer; a stream never writes through it.
        void* data = const_cast<std::uint8_t*>(bytes.data() + done);
        if (stream.write(data, asked, &written) != vst3::kResultOk) return false;
        // A count of 0 would repeat the same call without end, and a negative one would become a
        // huge size_t.
        if (written < 1 || written > asked) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

// On failure the span may be partly filled, so callers must drop its contents.
bool read_all(vst3::IBStream& stream, std::span<std::uint8_t> bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const std::int32_t asked = call_size(bytes.size() - done);
        std::int32_t got = 0;
        const vst3::tresult result = stream.read(bytes.data() + done, asked, &got);
        if (result != vst3::kResultOk && result != vst3::kResultFalse) return false;
        if (got < 1 || got > asked) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

vst3::tresult PluginInstance::get_state(vst3::IBStream* stream) {
    flush_host_notifications(*host_);  // the editor's edits reach the host before its save
    std::optional<std::string> payload;
    {
        vst3host::PoisonMutex::Guard engine = engine_->mutex.lock();
        if (engine.poisoned()) return vst3::kResultFalse;
        payload = engine_->engine->save_state();
    }
    if (!payload) return vst3::kResultFalse;
    // Checked after the save, so a failed save with a null stream answers kResultFalse.
    if (stream == nullptr || payload->size() > max_state_payload_bytes) return vst3::kInvalidArgument;
    // The limit above makes the narrowing lossless; a 300-byte payload gives the header 2C 01 00
    // 00.
    const auto length = static_cast<std::uint32_t>(payload->size());
    const std::uint8_t header[4] = {static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8),
                                    static_cast<std::uint8_t>(length >> 16), static_cast<std::uint8_t>(length >> 24)};
    const std::span<const std::uint8_t> body(reinterpret_cast<const std::uint8_t*>(payload->data()), payload->size());
    if (!write_all(*stream, header) || !write_all(*stream, body)) return vst3::kResultFalse;
    return vst3::kResultOk;
}

vst3::tresult PluginInstance::set_state(vst3::IBStream* stream) {
    if (stream == nullptr) return vst3::kInvalidArgument;
    std::uint8_t header[4] = {};
    if (!read_all(*stream, header)) return vst3::kInvalidArgument;
    const std::uint32_t length = static_cast<std::uint32_t>(header[0]) | static_cast<std::uint32_t>(header[1]) << 8 |
                                 static_cast<std::uint32_t>(header[2]) << 16 |
                                 static_cast<std::uint32_t>(header[3]) << 24;
    // Must precede the allocation, which the stream's own length would otherwise size.
    if (length > max_state_payload_bytes) return vst3::kInvalidArgument;
    std::vector<std::uint8_t> payload(length, 0);
    if (!read_all(*stream, payload)) return vst3::kInvalidArgument;
    vst3host::PoisonMutex::Guard engine = engine_->mutex.lock();
    if (engine.poisoned()) return vst3::kResultFalse;
    // Bad framing has answered kInvalidArgument by now; kResultFalse here means the engine refused
    // the content.
    return engine_->engine->load_state(payload) ? vst3::kResultOk : vst3::kResultFalse;
}

}  // namespace tarvel::vst
