#pragma once
// A float WAV export's bytes kept in memory, so a test reads the header and the samples an export
// wrote without a file: the writer patches its sizes in place at the end, as it does in a file.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "player-kit/export/float_wav.hpp"

namespace tarvel::testing {

class MemoryWavOutput final : public player_kit::WavOutput {
public:
    std::vector<std::byte> bytes;

    std::expected<void, std::string> write(std::span<const std::byte> data) override {
        bytes.insert(bytes.end(), data.begin(), data.end());
        return {};
    }
    std::expected<void, std::string> write_at(std::uint64_t offset, std::span<const std::byte> data) override {
        std::copy(data.begin(), data.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
        return {};
    }
    // The little-endian 32-bit field at byte `at` (a chunk size, the rate).
    std::uint32_t u32(std::size_t at) const {
        std::uint32_t value;
        std::memcpy(&value, &bytes[at], 4);
        return value;
    }
};

}  // namespace tarvel::testing
