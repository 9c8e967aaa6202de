#pragma once
// Popups as containers: each open popup is a layer of its own above the window, stacked in the
// order the interaction state keeps (bring_to_front moves one up), laid out top-down, sized by its
// own contents in a hidden first frame (which asks for the next frame at once), and closed by a
// press outside it and its child popups. A popup stays inside the window: it opens on the side of
// its opener that has room, else shifts, and scrolls (wheel, keyboard focus) where it is taller
// than the window. Tooltips are small popups that follow the pointer, sized to their text.

#include <functional>
#include <string>
#include <string_view>

#include "ui-toolkit/region.hpp"

namespace tarvel::ui {

// Where a popup opens: beside the opener's rectangle, below it (menus, drop-downs) or to its right
// (submenus), its top edge `offset` from the opener's; it flips to the other side when only that
// one has room. A point anchor is an empty opener rectangle.
struct PopupAnchor {
    enum class Side : std::uint8_t { below, right };
    Rect opener;
    Side side = Side::below;
    float offset = 0.0f;
};

// The popup's outer rectangle for its size, within `bounds`: on the anchor's side, flipped or
// shifted to fit, and no taller than the bounds.
Rect place_popup(const PopupAnchor& anchor, Vec2 size, Rect bounds);

// Draws an open popup placed by `anchor`, at least `min_width` wide; false (and nothing drawn)
// when it is closed. A press outside it, its child popups and the `opener` closes it.
bool show_anchored_popup(const Region& parent, WidgetId id, const PopupAnchor& anchor, float min_width, WidgetId opener,
                         const std::function<void(Region&)>& body);
// The same with its top-left corner at `pos` where it fits.
bool show_popup(const Region& parent, WidgetId id, Vec2 pos, float min_width, WidgetId opener,
                const std::function<void(Region&)>& body);

// A tooltip for a hovered widget, shown once the pointer rested on it for the tooltip delay (the
// frame at the end of the delay is asked for). Only widgets on the topmost layer show one, so a
// tooltip never covers an open popup; long texts wrap.
void show_tooltip(const Region& region, const Response& response, std::string_view text, float font_size = 12.0f);

// The name of a popup's ImGui window.
std::string popup_window_name(WidgetId id);

}  // namespace tarvel::ui
