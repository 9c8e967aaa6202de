/*
 * Writes a stereo 32-bit float WAV as a stream whose length is not known at the start. Creation
 * writes a 68-byte header for zero frames, each block is checked, interleaved and appended, and
 * finalizing patches the two size fields from the frame count kept in the writer. The calls must
 * come in that order, and without the last one the header still claims an empty file. Errors from
 * the output are handed back as they are.
 */
#include "player-kit/export/float_wav.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

namespace tarvel::player_kit {
namespace {

// The largest rate whose byte rate, rate * 8, fits 32 bits: 536,870,911 * 8 = 4,294,967,288. One
// more would wrap to 0.
constexpr std::uint32_t max_rate = 536'870'911;
constexpr std::size_t frames_per_write = 512;

// Stores the low byte first whatever the machine's order: 0xFFFE becomes FE FF.
void put16(std::byte* at, std::uint16_t value) {
    at[0] = static_cast<std::byte>(value);
    at[1] = static_cast<std::byte>(value >> 8);
}

void put32(std::byte* at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::byte>(value >> (8 * i));
}

// The array reference of five takes only four-letter literals, and the closing zero is not copied.
void put_tag(std::byte* at, const char (&tag)[5]) { std::memcpy(at, tag, 4); }

// The extensible header: tag 0xFFFE, two channels, 32-bit IEEE float, front left and right.
std::array<std::byte, float_wav_header_bytes> header(std::uint32_t rate, std::uint64_t frames) {
    std::array<std::byte, float_wav_header_bytes> h{};
    // Eight bytes a frame: two channels of four bytes.
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(frames * 8);
    put_tag(&h[0], "RIFF");
    // The RIFF size counts what follows its own field: the other 60 header bytes and the data.
    put32(&h[4], 60 + data_bytes);
    put_tag(&h[8], "WAVE");
    put_tag(&h[12], "fmt ");
    // The format chunk is 40 bytes: the 16 basic ones, the 2-byte extension size and the 22
    // extension bytes it announces.
    put32(&h[16], 40);
    put16(&h[20], 0xFFFE);
    put16(&h[22], 2);
    put32(&h[24], rate);
    put32(&h[28], rate * 8);
    put16(&h[32], 8);
    put16(&h[34], 32);
    put16(&h[36], 22);
    put16(&h[38], 32);
    put32(&h[40], 0x3);
    // KSDATAFORMAT_SUBTYPE_IEEE_FLOAT: 00000003-0000-0010-8000-00aa00389b71.
    constexpr std::array<std::uint8_t, 16> ieee_float{0x03, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00,
                                                      0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
    for (std::size_t i = 0; i < 16; ++i) h[44 + i] = static_cast<std::byte>(ieee_float[i]);
    put_tag(&h[60], "data");
    put32(&h[64], data_bytes);
    return h;
}

// Refuses NaN and both infinities. Values beyond full scale pass, and so does an empty span.
bool all_finite(std::span<const float> samples) {
    for (float sample : samples) {
        if (!std::isfinite(sample)) return false;
    }
    return true;
}

}  // namespace

// The writer keeps writing to `output` after this returns, so the output must outlive it.
std::expected<FloatWavWriter, std::string> create_float_wav(WavOutput& output, std::uint32_t sample_rate) {
    if (sample_rate < 1 || sample_rate > max_rate) {
        return std::unexpected(std::string("Float WAV requires a valid rate"));
    }
    const auto h = header(sample_rate, 0);
    if (auto written = output.write(h); !written) return std::unexpected(written.error());
    return FloatWavWriter(output);
}

std::expected<void, std::string> write_float_wav_block(FloatWavWriter& writer, std::span<const float> left,
                                                       std::span<const float> right) {
    const std::uint64_t frames = left.size();
    // Everything is checked before the first write, so a refused block leaves the output and the
    // count as they were. The limit is tested by subtraction because adding the frames to the
    // count first could overflow. An empty block is accepted and writes nothing.
    if (left.size() != right.size() || !all_finite(left) || !all_finite(right) ||
        frames > max_float_wav_frames - writer.frames_) {
        return std::unexpected(std::string("Float WAV block must be finite stereo within the RIFF size limit"));
    }
    std::array<float, 2 * frames_per_write> interleaved{};
    for (std::size_t done = 0; done < frames; done += frames_per_write) {
        const std::size_t n = std::min<std::size_t>(frames_per_write, frames - done);
        for (std::size_t i = 0; i < n; ++i) {
            interleaved[2 * i] = left[done + i];
            interleaved[2 * i + 1] = right[done + i];
        }
        // x86-64 is little-endian: the floats' bytes are already the file's.
        if (auto written = writer.output_->write(std::as_bytes(std::span(interleaved.data(), 2 * n))); !written) {
            return std::unexpected(written.error());
        }
    }
    // Counted after the last chunk succeeds. When a write fails midway, earlier chunks may be in
    // the output but are not in the count.
    writer.frames_ += frames;
    return {};
}

std::expected<void, std::string> finalize_float_wav(FloatWavWriter& writer) {
    const std::uint32_t data_bytes = static_cast<std::uint32_t>(writer.frames_ * 8);
    std::array<std::byte, 4> riff_size{};
    std::array<std::byte, 4> data_size{};
    put32(riff_size.data(), 60 + data_bytes);
    put32(data_size.data(), data_bytes);
    // Offsets 4 and 64 are the RIFF and data size fields that header() filled in for zero frames.
    if (auto written = writer.output_->write_at(4, riff_size); !written) return std::unexpected(written.error());
    if (auto written = writer.output_->write_at(64, data_size); !written) return std::unexpected(written.error());
    return {};
}

}  // namespace tarvel::player_kit
