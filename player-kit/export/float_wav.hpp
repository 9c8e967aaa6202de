#pragma once
// Stereo 32-bit float WAV files in the extensible format: a 68-byte header whose sizes are filled
// in when the writer is finalised, then interleaved little-endian frames, left first. At most
// 536,870,895 frames, so that the file stays within the 32-bit RIFF size.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace tarvel::player_kit {

// Where the writer's bytes go: appended in order, plus one rewrite of the header's sizes.
class WavOutput {
public:
    virtual ~WavOutput() = default;
    virtual std::expected<void, std::string> write(std::span<const std::byte> bytes) = 0;
    virtual std::expected<void, std::string> write_at(std::uint64_t offset, std::span<const std::byte> bytes) = 0;
};

inline constexpr std::uint64_t max_float_wav_frames = 536'870'895;
inline constexpr std::size_t float_wav_header_bytes = 68;

class FloatWavWriter {
public:
    std::uint64_t frames_written() const { return frames_; }

private:
    friend std::expected<FloatWavWriter, std::string> create_float_wav(WavOutput&, std::uint32_t);
    friend std::expected<void, std::string> write_float_wav_block(FloatWavWriter&, std::span<const float>,
                                                                  std::span<const float>);
    friend std::expected<void, std::string> finalize_float_wav(FloatWavWriter&);
    explicit FloatWavWriter(WavOutput& output) : output_(&output) {}
    WavOutput* output_;
    std::uint64_t frames_ = 0;
};

// Writes the header at once; the rate must lie in 1..=536,870,911.
std::expected<FloatWavWriter, std::string> create_float_wav(WavOutput& output, std::uint32_t sample_rate);
// Equal-length, finite blocks only, within the frame limit; otherwise nothing is written.
std::expected<void, std::string> write_float_wav_block(FloatWavWriter& writer, std::span<const float> left,
                                                       std::span<const float> right);
// Writes the RIFF and data sizes.
std::expected<void, std::string> finalize_float_wav(FloatWavWriter& writer);

}  // namespace tarvel::player_kit
