#pragma once
// One frame of renderer input as tests, benchmarks and the fuzz target hold it, and its binary form:
// frames recorded from ImGui sequences can be stored and replayed, and fuzzed byte by byte.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "raster-kit/surface/frame.hpp"

namespace tarvel::test_support {

struct RasterFrame {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    float pixels_per_point = 1.0f;
    std::vector<raster::ClippedPrimitive> primitives;
    raster::TextureUpdates updates;
};

// Frames one after another, as the renderer would receive them.
[[nodiscard]] std::vector<std::uint8_t> encode_frames(std::span<const RasterFrame> frames);

// Limits of the decoder, so that fuzz inputs stay small in memory: frame sides up to 2048, textures
// up to 4096 × 4096 (their pixels come from a seed when the input does not spell them out).
inline constexpr std::uint32_t max_encoded_frame_side = 2048;
inline constexpr std::uint32_t max_encoded_texture_side = 4096;

// None when the bytes are not a well-formed sequence (truncated, over the limits).
[[nodiscard]] std::optional<std::vector<RasterFrame>> decode_frames(std::span<const std::uint8_t> bytes);

}  // namespace tarvel::test_support
