#pragma once
// Decoding a long mono 16-bit FLAC track on several threads at once: the track's frames are
// independent, so each thread seeks to the start of its own run of samples and decodes it straight
// into its place. Only for tracks that declare exactly the samples wanted; anything unexpected
// (another layout, a damaged frame, a sample more or less than declared) gives up, and the caller
// decodes the track once through, which reports what is wrong.

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

namespace tarvel::player {

// One decoded sample as the SF2 stores it: 16 bits, little-endian.
inline void put_sample(std::uint8_t* at, std::int32_t sample) {
    const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(sample));
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(at, &value, 2);
    } else {
        at[0] = static_cast<std::uint8_t>(value);
        at[1] = static_cast<std::uint8_t>(value >> 8);
    }
}

// Writes the track's samples as 16-bit little-endian values over `output` (exactly two bytes per
// sample) and returns true, or returns false with `output` in an unspecified state. Short tracks
// are not worth the threads: false without trying.
[[nodiscard]] bool decode_flac_in_parts(std::span<const std::uint8_t> track, std::span<std::uint8_t> output);
// The same into native 16-bit points, one a sample.
[[nodiscard]] bool decode_flac_in_parts(std::span<const std::uint8_t> track, std::span<std::int16_t> points);

}  // namespace tarvel::player
