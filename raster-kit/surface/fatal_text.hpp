#pragma once
// The texts of the renderer's fatal stops. The renderer has no error results: a broken contract
// stops through base-core's invariant_failure with one of these, and the fuzz target accepts only these.

#include <array>
#include <string_view>

namespace tarvel::raster::fatal_text {

inline constexpr std::string_view width_positive = "assertion failed: width > 0";
inline constexpr std::string_view height_positive = "assertion failed: height > 0";
inline constexpr std::string_view pixels_per_point_positive = "assertion failed: pixels_per_point > 0.0";
inline constexpr std::string_view generations_exhausted = "texture generations exhausted";
inline constexpr std::string_view image_size_mismatch = "assertion failed: image pixel count == width * height";
inline constexpr std::string_view texture_index = "texture patch index out of range";
inline constexpr std::string_view empty_image = "texture image has no pixels";
inline constexpr std::string_view mesh_index = "mesh index out of range";
inline constexpr std::string_view incomplete_triangle = "mesh index list ends inside a triangle";
inline constexpr std::string_view target_size_mismatch = "assertion failed: target size == frame size";
inline constexpr std::string_view tile_index = "tile index out of range";
inline constexpr std::string_view run_length_mismatch = "assertion failed: source run length == destination run length";
inline constexpr std::string_view forced_level_unavailable =
    "forced processor level is not available on this processor";

// clang-format off
inline constexpr std::array all = {
    width_positive,    height_positive,     pixels_per_point_positive, generations_exhausted,
    image_size_mismatch, texture_index,      empty_image,              mesh_index,
    incomplete_triangle, target_size_mismatch, tile_index,             run_length_mismatch,
    forced_level_unavailable,
};
// clang-format on

}  // namespace tarvel::raster::fatal_text
