#pragma once
// How large the companion-editor window is: the size the plug-in asked for, within bounds, scaled
// down to fit the monitor of the main window, and a minimum that never exceeds what is shown.

#include <cstdint>
#include <optional>

#include "vst3-host-core/editor/frame_surface.hpp"

namespace tarvel::shell {

struct MonitorSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

struct ViewportGeometry {
    float width = 0;  // the wanted size in logical points, within bounds
    float height = 0;
    float fit = 1;  // the factor that makes it fit the room
    float inner_width = 0;
    float inner_height = 0;
    float min_width = 0;
    float min_height = 0;
};

// Room: the monitor less 72 x 95 for the window's frame and the desktop's panels; 1368 x 805 when the
// monitor is unknown.
[[nodiscard]] ViewportGeometry companion_viewport_geometry(vst3host::ViewSize requested,
                                                           std::optional<MonitorSize> monitor);

}  // namespace tarvel::shell
