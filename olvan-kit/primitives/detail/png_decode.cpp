/*
 * Checks a PNG's signature, reads it from memory through libpng and returns premultiplied pixels,
 * or nothing if it is refused. Errors in libpng do not return: they jump back to the setjmp test,
 * which then skips to the shared cleanup. The order matters: limits are set before the header is
 * read, the size is checked before the pixel buffers are allocated, and the format is checked
 * after the conversions.
 */
#include "olvan-kit/primitives/detail/png_decode.hpp"

#include <png.h>

#include <csetjmp>
#include <cstring>
#include <vector>

namespace tarvel::olvan {
namespace {

// Where libpng stands in the input. The bytes are borrowed, and offset never exceeds their size,
// so the subtraction in read_from_memory cannot wrap.
struct Reader {
    std::span<const std::uint8_t> bytes;
    std::size_t offset = 0;
};

void read_from_memory(png_structp png, png_bytep out, png_size_t length) {
    auto* reader = static_cast<Reader*>(png_get_io_ptr(png));
    // png_error does not return, so a short input never reaches the copy.
    if (length > reader->bytes.size() - reader->offset) png_error(png, "truncated");
    std::memcpy(out, reader->bytes.data() + reader->offset, length);
    reader->offset += length;
}

void ignore_warning(png_structp, png_const_charp) {}

// A refused picture is an expected outcome, not something to print: unwind quietly.
[[noreturn]] void quiet_error(png_structp png, png_const_charp) { png_longjmp(png, 1); }

}  // namespace

std::optional<ui::Image> decode_png(std::span<const std::uint8_t> bytes, const PngDecodeOptions& options) {
    if (bytes.size() < 8 || png_sig_cmp(bytes.data(), 0, 8) != 0) return std::nullopt;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, quiet_error, ignore_warning);
    if (!png) return std::nullopt;
    png_infop info = png_create_info_struct(png);
    Reader reader{bytes};
    // Declared before the jump point, so an error that jumps back skips no destructor.
    std::vector<std::uint8_t> pixels;
    std::vector<png_bytep> rows;
    ui::Image image;
    bool ok = false;
    if (info && setjmp(png_jmpbuf(png)) == 0) {
        png_set_read_fn(png, &reader, read_from_memory);
        png_set_chunk_malloc_max(png, options.memory_limit);
        png_set_user_limits(png, options.max_width, options.max_height);
        png_read_info(png, info);
        png_uint_32 width = png_get_image_width(png, info);
        png_uint_32 height = png_get_image_height(png, info);
        bool interlaced = png_get_interlace_type(png, info) != PNG_INTERLACE_NONE;
        // The product is taken in 64 bits. With a limit of 4,194,304 pixels, 4096 × 1024 just
        // passes and 4096 × 1025 is refused.
        bool size_ok = width > 0 && height > 0 && width <= options.max_width && height <= options.max_height &&
                       static_cast<std::uint64_t>(width) * height <= options.max_pixels;
        // An interlaced image stores its rows over several passes, so reading the first few rows
        // once would not give finished pixels.
        bool rows_ok = !options.row_limit || (*options.row_limit >= 1 && *options.row_limit <= height && !interlaced);
        if (size_ok && rows_ok) {
            if (options.expand_to_8_bit) png_set_expand(png);
            if (interlaced) png_set_interlace_handling(png);
            // Conversions must be requested before this call; the colour type, depth and row size
            // read next describe the converted rows.
            png_read_update_info(png, info);
            int color = png_get_color_type(png, info);
            int depth = png_get_bit_depth(png, info);
            std::size_t row_bytes = png_get_rowbytes(png, info);
            // Expansion leaves grey images grey and 16-bit samples at 16 bits, so both are refused
            // here.
            bool format_ok =
                depth == 8 && (color == PNG_COLOR_TYPE_RGBA || (options.accept_rgb && color == PNG_COLOR_TYPE_RGB));
            std::size_t channels = color == PNG_COLOR_TYPE_RGBA ? 4 : 3;
            if (format_ok && row_bytes == width * channels) {
                png_uint_32 kept = options.row_limit ? *options.row_limit : height;
                pixels.resize(row_bytes * (options.row_limit ? kept : height));
                if (options.row_limit) {
                    for (png_uint_32 y = 0; y < kept; ++y) png_read_row(png, pixels.data() + y * row_bytes, nullptr);
                } else {
                    rows.resize(height);
                    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * row_bytes;
                    png_read_image(png, rows.data());
                }
                image.width = static_cast<int>(width);
                image.height = static_cast<int>(kept);
                image.pixels.resize(static_cast<std::size_t>(width) * kept);
                // Rows are packed without padding, as the row_bytes check ensured, so one index
                // runs through the whole image.
                for (std::size_t i = 0; i < image.pixels.size(); ++i) {
                    const std::uint8_t* p = pixels.data() + i * channels;
                    std::uint8_t a = channels == 4 ? p[3] : 255;
                    // Adding 127 rounds to the nearest value: 200 at alpha 128 is 25,727 / 255,
                    // which gives 100.
                    auto pm = [a](std::uint8_t c) { return static_cast<std::uint8_t>((c * a + 127) / 255); };
                    image.pixels[i] = {pm(p[0]), pm(p[1]), pm(p[2]), a};
                }
                // Set after the last libpng call that can fail, so an error always leaves it
                // false.
                ok = true;
            }
        }
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok) return std::nullopt;
    return image;
}

}  // namespace tarvel::olvan
