#pragma once
// The byte stream through which plug-in state is read and written. It never holds or reaches past
// 128 MiB, so a plug-in's runaway state cannot exhaust the host.

#include <cstdint>
#include <vector>

#include "vst3-abi/host.hpp"
#include "vst3-host-core/com/host_object.hpp"
#include "vst3-host-core/com/poison_mutex.hpp"

namespace tarvel::vst3host {

inline constexpr std::uint64_t max_stream_bytes = 134'217'728;

class MemoryStream final : public HostObject<MemoryStream, vst3::IBStream> {
public:
    // Empty, for a `getState` call.
    static ComPtr<MemoryStream> create();
    // Over a copy of `bytes` at position 0, for a `setState` call.
    static ComPtr<MemoryStream> over(const std::vector<std::uint8_t>& bytes);

    vst3::tresult read(void* buffer, std::int32_t numBytes, std::int32_t* numBytesRead) override;
    vst3::tresult write(void* buffer, std::int32_t numBytes, std::int32_t* numBytesWritten) override;
    vst3::tresult seek(std::int64_t pos, std::int32_t mode, std::int64_t* result) override;
    vst3::tresult tell(std::int64_t* pos) override;

    // The whole buffer, whatever the position: what the host keeps of a written state.
    [[nodiscard]] std::vector<std::uint8_t> bytes();

private:
    friend class HostObject<MemoryStream, vst3::IBStream>;
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    ~MemoryStream() = default;

    PoisonMutex mutex_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

}  // namespace tarvel::vst3host
