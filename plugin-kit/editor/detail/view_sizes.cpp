/*
 * Converts view sizes between logical points and physical pixels and fits a host's rectangle to
 * the editor's limits. The public functions all pass their scale through clamped_view_scale first,
 * so the arithmetic after it works with a finite factor from 0.5 to 4. The saturating helpers keep
 * results within the integer types, where a plain cast would be undefined.
 */
#include "plugin-kit/editor/detail/view_sizes.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plugin-kit/editor/child_window.hpp"

namespace tarvel::vst {
namespace {

std::uint32_t saturate_u32(double value) {
    // Written as a negated comparison so that NaN also ends up as 0.
    if (!(value > 0.0)) return 0;
    // 4294967040 is the largest float below 2^32; anything above it saturates.
    if (value > 4294967040.0) return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(value);
}

std::uint32_t scaled_side(std::uint32_t side, double factor) {
    return std::max(
        saturate_u32(std::round(static_cast<double>(static_cast<float>(side) * static_cast<float>(factor)))), 1u);
}

std::int32_t saturate_i32(std::int64_t value) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

std::int32_t minimum_side(float points, float scale) {
    const float value = points * scale;
    // 2147483520 is the largest float below 2^31, so the cast below stays in range.
    if (value > 2147483520.0f) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

}  // namespace

float clamped_view_scale(float scale) { return std::isfinite(scale) ? std::clamp(scale, 0.5f, 4.0f) : 1.0f; }

ViewSize physical_size(ViewSize logical, float scale) {
    const float s = clamped_view_scale(scale);
    return {scaled_side(logical.width, s), scaled_side(logical.height, s)};
}

ViewSize logical_size(ViewSize physical, float scale) {
    const float s = clamped_view_scale(scale);
    const auto side = [s](std::uint32_t v) {
        return std::max(saturate_u32(std::round(static_cast<double>(static_cast<float>(v) / s))), 1u);
    };
    return {side(physical.width), side(physical.height)};
}

void constrain_view_rect(vst3::ViewRect& rect, float scale) {
    const float s = clamped_view_scale(scale);
    const std::int32_t min_width = minimum_side(800.0f, s);
    const std::int32_t min_height = minimum_side(548.0f, s);
    // The subtraction is done in 64 bits because the distance between two extreme 32-bit edges can
    // overflow. A reversed rectangle gives a negative width, which the minimum then replaces.
    std::int64_t width = std::int64_t{rect.right} - rect.left;
    std::int64_t height = std::int64_t{rect.bottom} - rect.top;
    if (saturate_i32(width) < min_width) width = min_width;
    if (saturate_i32(height) < min_height) height = min_height;
    width = std::min<std::int64_t>(width, max_frame_side);
    // The width is at least 400 here, so the division is sound. The maximum is applied last and
    // wins: at scale 4 and 8192 wide, the minimum height of 2192 gives way to 2048.
    height = std::min<std::int64_t>(
        {height, std::int64_t{max_frame_side}, static_cast<std::int64_t>(max_frame_pixels) / width});
    rect.right = saturate_i32(std::int64_t{rect.left} + width);
    rect.bottom = saturate_i32(std::int64_t{rect.top} + height);
}

}  // namespace tarvel::vst
