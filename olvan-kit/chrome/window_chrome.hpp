#pragma once
// The pieces of the undecorated window's own chrome: the three round window buttons with their
// localized labels, the resize zones along the edges and corners, the one-point highlight along a
// rounded panel's top edge and the placeholder shown while a hosted editor connects.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "olvan-kit/i18n/language.hpp"
#include "olvan-kit/icons/icon.hpp"
#include "olvan-kit/theme/theme.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::olvan {

enum class WindowControl : std::uint8_t { close = 0, minimize = 1, maximize = 2 };

struct WindowControlLabels {
    std::string close, minimize, maximize, restore;
};

enum class ResizeEdge : std::uint8_t {
    top = 0,
    bottom = 1,
    right = 2,
    left = 3,
    top_right = 4,
    bottom_right = 5,
    top_left = 6,
    bottom_left = 7
};

// The pointer cursor of a zone and the native hit-test code a drag from it is handed over with.
struct ResizeZoneInfo {
    ui::CursorIcon cursor;
    std::uint32_t hit_test_code;
};
ResizeZoneInfo resize_zone_info(ResizeEdge edge);
inline constexpr std::uint32_t caption_hit_test_code = 2;

// The zone under a pointer: 12-point corners, 7-point edges; none elsewhere.
std::optional<ResizeEdge> resize_zone_at(ui::Rect content, ui::Vec2 pointer);

WindowControlLabels window_control_labels(Language language);

// How a window button looks in one frame.
struct WindowControlLook {
    Color32 fill{};
    Color32 outline{};  // black at alpha 36 (active) or 24
    bool focus_ring = false;
    bool glyph = false;
    float triangle_a = 0.0f, triangle_b = 0.0f;  // maximize/restore arrows
};
WindowControlLook window_control_look(WindowControl kind, bool maximized, bool window_active, bool strip_hovered,
                                      const ui::Response& response, bool focused);

void paint_window_control(const ui::Region& region, const ChromeColors& colors, ui::Rect rect, WindowControl kind,
                          bool maximized, bool window_active, bool strip_hovered, const ui::Response& response);
// Draws the three buttons at the region's cursor; true when close was clicked.
bool window_controls(ui::Region& region, const ChromeColors& colors, bool maximized, bool window_active,
                     const WindowControlLabels& labels);
// Once per frame: the resize zones' cursors, and a press in one begins a resize (through `handler`
// when given, else by handing the drag to the window system).
void window_resize_edges(ui::Context& context, const std::function<void(ResizeEdge)>* handler);
// The line's ends, or none when the rectangle or radii leave no room.
std::optional<std::array<ui::Vec2, 2>> edge_highlight_line(ui::Rect rect, std::uint8_t left_radius,
                                                           std::uint8_t right_radius);
void paint_edge_highlight(ui::Painter& painter, ui::Rect rect, std::uint8_t left_radius, std::uint8_t right_radius,
                          Color32 color);

struct ConnectionColors {
    Color32 background, text, icon;
};
void editor_connection_status(ui::Region& region, ui::Rect rect, const ConnectionColors& colors, Icon icon,
                              const std::string& text);

// Native window options the shell opens the window with.
struct NativeWindowOptions {
    std::string title;
    bool decorations = false;
    bool transparent = false;
};
NativeWindowOptions window_options_with_title(std::string title);

}  // namespace tarvel::olvan
