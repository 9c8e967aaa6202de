/*
 * Supplies the host-side objects a plug-in is handed in tests: a state stream, parameter changes,
 * an event list and a process block. Streams and queues can be scripted to give short transfers,
 * failing results or missing entries, so a test can steer the plug-in into its error paths. The
 * lists keep their contents in vectors that tests fill or read directly.
 */
#include "test-support/vst_plugin/plugin_host.hpp"

#include <algorithm>

namespace tarvel::test_support {

// A four-byte length, lowest byte first, followed by the payload: "abc" gives 3, 0, 0, 0 and then
// the three letters. A given length replaces only the prefix, so a blob can claim more or fewer
// bytes than it carries.
std::vector<std::uint8_t> state_blob(std::string_view payload, std::optional<std::uint32_t> length) {
    const std::uint32_t n = length.value_or(static_cast<std::uint32_t>(payload.size()));
    std::vector<std::uint8_t> bytes(4 + payload.size());
    for (int i = 0; i < 4; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * i));
    std::copy(payload.begin(), payload.end(), bytes.begin() + 4);
    return bytes;
}

vst3host::ComPtr<ScriptedStream> ScriptedStream::over(std::vector<std::uint8_t> bytes) {
    auto stream = vst3host::ComPtr<ScriptedStream>::adopt(new ScriptedStream());
    stream->bytes = std::move(bytes);
    return stream;
}

vst3::tresult ScriptedStream::read(void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead) {
    ++read_calls;
    // The smallest of the request, the piece limit and what remains. Ten bytes with a piece of 4,
    // read 8 at a time, arrive as 4, 4, 2 and then 0. A negative request counts as 0.
    const std::size_t n = std::min({static_cast<std::size_t>(std::max(numBytes, 0)), piece, bytes.size() - position});
    // Not memcpy: an empty stream's data() is null, which memcpy may not be given even for no bytes.
    std::copy_n(bytes.data() + position, n, static_cast<std::uint8_t*>(buffer));
    position += n;
    if (numBytesRead != nullptr) *numBytesRead = static_cast<std::int32_t>(n);
    // The scripted result is returned even though bytes were copied and the position moved, so a
    // failing read can still deliver data.
    return read_result;
}

vst3::tresult ScriptedStream::write(void* buffer, std::int32_t numBytes, std::int32_t* numBytesWritten) {
    // A scripted failure leaves the bytes and the caller's count untouched.
    if (write_result != vst3::kResultOk) return write_result;
    const auto* data = static_cast<const std::uint8_t*>(buffer);
    const std::size_t n = std::min(static_cast<std::size_t>(std::max(numBytes, 0)), piece);
    // Writes append at the end whatever the position is, and do not move it; reading back what was
    // written starts from the current position.
    bytes.insert(bytes.end(), data, data + n);
    if (numBytesWritten != nullptr) *numBytesWritten = static_cast<std::int32_t>(n);
    return vst3::kResultOk;
}

vst3::tresult ScriptedStream::seek(std::int64_t pos, std::int32_t, std::int64_t* result) {
    // The offset counts from the start whatever mode is passed. Clamping keeps the position within
    // the bytes, which read relies on when it subtracts it from the size.
    position = static_cast<std::size_t>(std::clamp<std::int64_t>(pos, 0, static_cast<std::int64_t>(bytes.size())));
    if (result != nullptr) *result = static_cast<std::int64_t>(position);
    return vst3::kResultOk;
}

vst3::tresult ScriptedStream::tell(std::int64_t* pos) {
    if (pos != nullptr) *pos = static_cast<std::int64_t>(position);
    return vst3::kResultOk;
}

vst3::tresult ScriptedQueue::getPoint(std::int32_t index, std::int32_t& sampleOffset, vst3::ParamValue& value) {
    if (index < 0 || static_cast<std::size_t>(index) >= points_.points.size()) return vst3::kInvalidArgument;
    sampleOffset = points_.points[static_cast<std::size_t>(index)].first;
    value = points_.points[static_cast<std::size_t>(index)].second;
    // Offset and value are filled in even when the scripted result is a failure.
    return points_.point_result;
}

vst3host::ComPtr<ScriptedChanges> ScriptedChanges::of(const std::vector<std::optional<QueuePoints>>& queues) {
    auto changes = vst3host::ComPtr<ScriptedChanges>::adopt(new ScriptedChanges());
    for (const std::optional<QueuePoints>& queue : queues) {
        // A missing entry becomes a null queue in its own slot, so later queues keep their index
        // and getParameterData can return null for an index in range.
        changes->queues_.push_back(queue ? vst3host::ComPtr<ScriptedQueue>::adopt(new ScriptedQueue(*queue))
                                         : vst3host::ComPtr<ScriptedQueue>());
    }
    return changes;
}

vst3::IParamValueQueue* ScriptedChanges::getParameterData(std::int32_t index) {
    if (index < 0 || static_cast<std::size_t>(index) >= queues_.size()) return nullptr;
    return queues_[static_cast<std::size_t>(index)].get();
}

vst3host::ComPtr<RecordingEvents> RecordingEvents::create(std::size_t capacity) {
    auto list = vst3host::ComPtr<RecordingEvents>::adopt(new RecordingEvents());
    // The reserved space doubles as the list's limit, since addEvent refuses an event once size
    // reaches capacity. Clearing the vector keeps that space, so the list can be reused block
    // after block.
    list->events.reserve(capacity);
    return list;
}

vst3::tresult RecordingEvents::getEvent(std::int32_t index, vst3::Event& e) {
    if (index < 0 || static_cast<std::size_t>(index) >= events.size()) return vst3::kInvalidArgument;
    e = events[static_cast<std::size_t>(index)];
    return vst3::kResultOk;
}

vst3::tresult RecordingEvents::addEvent(vst3::Event& e) {
    // Checked before the push so that the vector never reallocates while the plug-in is
    // processing.
    if (events.size() == events.capacity()) return vst3::kOutOfMemory;
    events.push_back(e);
    return vst3::kResultOk;
}

ProcessBlock::ProcessBlock(std::int32_t frames, double sample_rate)
    : left(static_cast<std::size_t>(frames)), right(static_cast<std::size_t>(frames)) {
    // The process data points into this object's own members, so it must outlive the process call,
    // and a plain copy would still point at the original's buffers.
    channels[0] = left.data();
    channels[1] = right.data();
    bus.numChannels = 2;
    bus.channelBuffers32 = channels;
    context.sampleRate = sample_rate;
    data.processMode = vst3::kRealtime;
    data.symbolicSampleSize = vst3::kSample32;
    data.numSamples = frames;
    data.numOutputs = 1;
    data.outputs = &bus;
    data.processContext = &context;
    set_clock({});
}

void ProcessBlock::set_clock(const HostClock& clock) {
    // The state is rebuilt from nothing each time, so flags from an earlier clock do not linger.
    // Tempo and position are stored even when their valid flags are off.
    context.state = (clock.playing ? vst3::kPlaying : 0u) | (clock.tempo_valid ? vst3::kTempoValid : 0u) |
                    (clock.position_valid ? vst3::kProjectTimeMusicValid : 0u);
    context.tempo = clock.tempo;
    context.projectTimeMusic = clock.quarter_notes;
}

void ProcessBlock::poison_buffers(float value) {
    std::fill(left.begin(), left.end(), value);
    std::fill(right.begin(), right.end(), value);
    // Cleared along with the fill, so a silence flag seen afterwards was set after this call, and
    // samples still holding the value were left unwritten.
    bus.silenceFlags = 0;
}

}  // namespace tarvel::test_support
