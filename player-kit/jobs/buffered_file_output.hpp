/*
 * Gathers small writes in memory and passes large ones straight to the file, keeping the bytes in
 * call order. The caller must call flush after the last write, since destruction does not write
 * what is still held.
 */
#pragma once
// The WAV writer's output over an atomic output file: an 8 KiB buffer over the temporary file,
// flushed before the header's sizes are written in place.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "player-kit/export/float_wav.hpp"
#include "player-kit/files/atomic_output_file.hpp"

namespace tarvel::player_kit {

class BufferedFileOutput final : public WavOutput {
public:
    explicit BufferedFileOutput(AtomicOutputFile& file) : file_(file) { buffer_.reserve(buffer_bytes); }

    std::expected<void, std::string> write(std::span<const std::byte> bytes) override {
        // With 8000 bytes held, 300 more would exceed 8192, so the 8000 go out first and the 300
        // start a new block.
        if (buffer_.size() + bytes.size() > buffer_bytes) {
            if (auto flushed = flush(); !flushed) return flushed;
        }
        // A block this large has already forced out any held bytes, so writing it directly cannot
        // overtake them.
        if (bytes.size() >= buffer_bytes) return pass(file_.write(bytes));
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        return {};
    }

    std::expected<void, std::string> write_at(std::uint64_t offset, std::span<const std::byte> bytes) override {
        if (auto flushed = flush(); !flushed) return flushed;
        return pass(file_.write_at(offset, bytes));
    }

    std::expected<void, std::string> flush() {
        if (buffer_.empty()) return {};
        auto written = file_.write(buffer_);
        // Cleared on failure too, so a later flush does not repeat the block.
        buffer_.clear();
        return pass(written);
    }

private:
    static constexpr std::size_t buffer_bytes = 8192;

    static std::expected<void, std::string> pass(std::expected<void, std::error_code> result) {
        if (!result) return std::unexpected(result.error().message());
        return {};
    }

    // Not owned; the file must outlive this object.
    AtomicOutputFile& file_;
    std::vector<std::byte> buffer_;
};

}  // namespace tarvel::player_kit
