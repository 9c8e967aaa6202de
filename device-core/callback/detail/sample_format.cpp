/*
 * Turns a sample format into a short text name, using the enumerator's numeric value as the array
 * index.
 */
#include "device-core/callback/sample_format.hpp"

namespace tarvel::device {

std::string_view sample_format_name(SampleFormat format) {
    // The order must follow the enumerator values: f32 is 8, so its name sits at index 8. The
    // signed formats read "i8" to "i64" here, although their enumerators start with s.
    constexpr std::string_view names[] = {"i8", "i16", "i32", "i64", "u8", "u16", "u32", "u64", "f32", "f64"};
    return names[static_cast<std::size_t>(format)];
}

}  // namespace tarvel::device
