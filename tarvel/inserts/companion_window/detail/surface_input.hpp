#pragma once
// The companion window's SDL input as the plug-in's surface wants it: positions in frame pixels, the
// 35 keys the protocol knows, text one character per record, wheel lines as 48 points.

#include <SDL_events.h>

#include <optional>
#include <vector>

#include "vst3-host-core/editor/frame_surface.hpp"

namespace tarvel::shell {

// How the window's points map onto the frame shown in it.
struct FrameMapping {
    float frame_pixels_per_point = 1.0f;
};

// The key a SDL key code stands for; none for keys the protocol does not carry.
[[nodiscard]] std::optional<vst3::SurfaceKey> surface_key_for(SDL_Keycode key);

// The records one SDL event becomes (none for events the surface does not take).
[[nodiscard]] std::vector<vst3host::EmbeddedInputEvent> surface_input_for(const SDL_Event& event,
                                                                          const FrameMapping& mapping);

// Wheel distances: one line is 48 points, one page 240, before scaling to frame pixels.
inline constexpr float wheel_line_points = 48.0f;
inline constexpr float wheel_page_points = 240.0f;

}  // namespace tarvel::shell
