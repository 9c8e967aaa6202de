/*
 * Turns a toolkit image into the copy sample_texture reads, doing byte order and size arithmetic
 * once, before sampling.
 */
#include "raster-kit/texture/raster_texture.hpp"

#include "raster-kit/surface/detail/process_hash.hpp"

namespace tarvel::raster {

std::size_t TextureKeyHash::operator()(const TextureKey& key) const noexcept {
    // The shift keeps the lowest bit of the kind, so kinds 0 and 1 with equal values enter the mix
    // differently.
    return mix64(key.value ^ process_hash_key() ^ (std::uint64_t{key.kind} << 63));
}

RasterTexture make_raster_texture(const Image& image, SamplingOptions options, bool swap_rb) {
    RasterTexture texture;
    texture.pixels = image.pixels;
    if (swap_rb) {
        for (Pixel& p : texture.pixels) p = swap_red_blue(p);
    }
    texture.width = image.width;
    texture.height = image.height;
    texture.width_f = static_cast<float>(image.width);
    texture.height_f = static_cast<float>(image.height);
    texture.options = options;
    // Read after the swap, so the origin shortcut returns output-order bytes.
    texture.first_pixel = texture.pixels.front();
    texture.max_x = static_cast<std::int32_t>(image.width - 1);
    texture.max_y = static_cast<std::int32_t>(image.height - 1);
    return texture;
}

}  // namespace tarvel::raster
