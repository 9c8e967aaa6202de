#pragma once
// One frame of the GUI toolkit's output as the renderer reads it: clipped primitives (a mesh or a paint
// callback under a clip rectangle in points) and the frame's texture updates.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "raster-kit/surface/pixel.hpp"

namespace tarvel::raster {

// Names a texture one to one with the toolkit's identifier: kind 0 for textures the toolkit allocates
// (the font atlas), 1 for textures the application registers.
struct TextureKey {
    std::uint8_t kind = 0;
    std::uint64_t value = 0;
    friend bool operator==(const TextureKey&, const TextureKey&) = default;
};

// Position in points (pixels once prepared), normalised texture coordinates and a premultiplied colour
// whose four bytes are R,G,B,A in memory order (output order once prepared).
struct Vertex {
    float x = 0.0f;
    float y = 0.0f;
    float u = 0.0f;
    float v = 0.0f;
    Pixel colour = 0;
};

// Min and max corners; the primitives' clip in points, the layers' clip in pixels.
struct ClipRect {
    float min_x = 0.0f;
    float min_y = 0.0f;
    float max_x = 0.0f;
    float max_y = 0.0f;
};

// Indexed triangles, three indices each, over one texture.
struct Mesh {
    TextureKey texture;
    std::vector<std::uint32_t> indices;
    std::vector<Vertex> vertices;
};

// A primitive the application draws itself; the renderer never draws or counts one.
struct PaintCallback {
    std::uintptr_t user_data = 0;
};

struct ClippedPrimitive {
    ClipRect clip;
    std::variant<Mesh, PaintCallback> content;
};

// The toolkit's sampling options, stored as received: only the magnification filter and the wrap mode
// change what is sampled.
struct SamplingOptions {
    std::uint8_t magnification = 0;  // 0 nearest, 1 linear
    std::uint8_t minification = 0;
    std::uint8_t wrap = 0;  // 0 clamp to edge, 1 repeat, 2 mirrored repeat
    std::uint8_t mipmap = 0;
    friend bool operator==(const SamplingOptions&, const SamplingOptions&) = default;
};

inline constexpr std::uint8_t filter_nearest = 0;
inline constexpr std::uint8_t filter_linear = 1;
inline constexpr std::uint8_t wrap_clamp = 0;
inline constexpr std::uint8_t wrap_repeat = 1;
inline constexpr std::uint8_t wrap_mirrored_repeat = 2;

// Premultiplied R,G,B,A pixels, row after row.
struct Image {
    std::size_t width = 0;
    std::size_t height = 0;
    std::vector<Pixel> pixels;
};

struct PatchPosition {
    std::size_t x = 0;
    std::size_t y = 0;
};

// Creates a texture (no position) or patches a region of an existing one.
struct TextureSet {
    TextureKey key;
    Image image;
    SamplingOptions options;
    std::optional<PatchPosition> position;
    // The new pixels differ from the texture's only where no earlier frame sampled it (glyphs put
    // into free rows of a font atlas of the same size): layers drawn before stay valid.
    bool keeps_sampled_texels = false;
};

struct TextureUpdates {
    std::vector<TextureSet> set;
    std::vector<TextureKey> free;
};

}  // namespace tarvel::raster
