#include "tarvel/inserts/actions/viewport_geometry.hpp"

#include <algorithm>

namespace tarvel::shell {

ViewportGeometry companion_viewport_geometry(vst3host::ViewSize requested, std::optional<MonitorSize> monitor) {
    ViewportGeometry g;
    g.width = static_cast<float>(std::clamp<std::uint32_t>(requested.width, 600, 1700));
    g.height = static_cast<float>(std::clamp<std::uint32_t>(requested.height, 340, 1060));
    float room_width = 1368;
    float room_height = 805;
    if (monitor && monitor->width > 72 && monitor->height > 95) {
        room_width = static_cast<float>(monitor->width - 72);
        room_height = static_cast<float>(monitor->height - 95);
    }
    g.fit = std::clamp(std::min(room_width / g.width, room_height / g.height), 0.5f, 1.0f);
    g.inner_width = g.width * g.fit;
    g.inner_height = g.height * g.fit;
    // 0.6 of the wanted size can be larger than a window fitted to a small monitor; a minimum above
    // the shown size would push the window off the screen again.
    g.min_width = std::min(0.6f * g.width, g.inner_width);
    g.min_height = std::min(0.6f * g.height, g.inner_height);
    return g;
}

}  // namespace tarvel::shell
