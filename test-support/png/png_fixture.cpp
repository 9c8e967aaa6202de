/*
 * Encodes a picture made of one repeated sample byte with libpng's simplified writer, which is
 * called twice: without a buffer it only reports the size needed, then it fills a vector of that
 * size. A failure in either call gives an empty vector.
 */
#include "test-support/png/png_fixture.hpp"

#include <png.h>

namespace tarvel::test_support {

std::vector<std::uint8_t> encode_test_png(int width, int height, std::uint32_t format, std::uint8_t sample) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = format;
    if (format & PNG_FORMAT_FLAG_COLORMAP) image.colormap_entries = 256;
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image), sample);
    std::vector<std::uint8_t> colormap(256 * 4, 0x40);
    png_alloc_size_t size = 0;
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, pixels.data(), 0, colormap.data())) return {};
    std::vector<std::uint8_t> out(size);
    if (!png_image_write_to_memory(&image, out.data(), &size, 0, pixels.data(), 0, colormap.data())) return {};
    // The second call leaves the number of bytes written in `size`, so the vector is cut to it.
    out.resize(size);
    return out;
}

}  // namespace tarvel::test_support
