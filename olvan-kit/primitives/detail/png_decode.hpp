#pragma once
// PNG decoding for the kit's images (the product mark, the icon atlas) through libpng, under a
// decoder memory limit and size limits checked on the header, before any pixel is allocated. The
// result is premultiplied; anything but 8-bit RGB or RGBA (after the optional expansion) is refused.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ui-toolkit/texture_store.hpp"

namespace tarvel::olvan {

struct PngDecodeOptions {
    std::size_t memory_limit = 64u << 20;  // the decoder's own allocation limit
    std::uint32_t max_width = 4096;
    std::uint32_t max_height = 4096;
    std::uint64_t max_pixels = 4096ull * 4096;
    // Expand palette and low-bit-depth data to 8 bits per sample before the format check.
    bool expand_to_8_bit = false;
    // Read only this many rows from the top (1..height); empty reads the whole image.
    std::optional<std::uint32_t> row_limit;
    // Accept 8-bit RGB as opaque colours; otherwise only 8-bit RGBA passes.
    bool accept_rgb = true;
};

std::optional<ui::Image> decode_png(std::span<const std::uint8_t> bytes, const PngDecodeOptions& options);

}  // namespace tarvel::olvan
