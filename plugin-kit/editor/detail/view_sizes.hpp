#pragma once
// The view's conversions between the host's physical pixels and the editor's logical points, and the
// size rules every host request is checked against.

#include <cstdint>

#include "vst3-abi/component.hpp"

namespace tarvel::vst {

struct ViewSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    friend bool operator==(const ViewSize&, const ViewSize&) = default;
};

// The editor's size when created, in logical points.
inline constexpr ViewSize default_view_size{1080, 670};

// Scale clamped to 0.5..4.0; 1.0 when it is not finite.
[[nodiscard]] float clamped_view_scale(float scale);
// Each side times the clamped scale, rounded half away from zero, at least 1, saturated to u32.
[[nodiscard]] ViewSize physical_size(ViewSize logical, float scale);
// Each side divided by the clamped scale, the same way.
[[nodiscard]] ViewSize logical_size(ViewSize physical, float scale);

// The smallest size the editor accepts (800 × 548 points) and the largest a frame can have: a
// rectangle raised to the minimum and, so that a host never settles on a size onSize refuses,
// lowered to 8192 wide and min(8192, 16,777,216 / width) high.
void constrain_view_rect(vst3::ViewRect& rect, float scale);

}  // namespace tarvel::vst
