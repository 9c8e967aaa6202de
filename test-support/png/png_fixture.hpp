#pragma once
// Test pictures encoded with libpng's simplified writer, in any of its formats (grey, RGB, RGBA,
// 16-bit linear, colour-mapped), every sample set to one byte value.

#include <cstdint>
#include <vector>

namespace tarvel::test_support {

// `format` is a PNG_FORMAT_* value of libpng's simplified API.
std::vector<std::uint8_t> encode_test_png(int width, int height, std::uint32_t format, std::uint8_t sample = 0x80);

}  // namespace tarvel::test_support
