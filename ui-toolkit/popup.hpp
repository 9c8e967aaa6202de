#pragma once
// Popups as containers: each open popup is a layer of its own above the window, stacked in the
// order the interaction state keeps (bring_to_front moves one up), laid out top-down, sized by its
// own contents in a hidden first frame, and closed by a press outside it and its child popups.
// Tooltips are small popups that follow the pointer.

#include <functional>
#include <string>
#include <string_view>

#include "ui-toolkit/region.hpp"

namespace tarvel::ui {

// Draws an open popup with its top-left corner at `pos`, at least `min_width` wide; false (and
// nothing drawn) when it is closed. A press outside it, its child popups and the `opener` closes it.
bool show_popup(const Region& parent, WidgetId id, Vec2 pos, float min_width, WidgetId opener,
                const std::function<void(Region&)>& body);

// A tooltip for a hovered widget, shown once the pointer rested on it for the tooltip delay.
void show_tooltip(const Region& region, const Response& response, std::string_view text, float font_size = 12.0f);

// The name of a popup's ImGui window.
std::string popup_window_name(WidgetId id);

}  // namespace tarvel::ui
