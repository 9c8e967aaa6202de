#pragma once
// A scroll area for content larger than its viewport: the wheel over it moves the content (one
// point per wheel point), the offset is kept in the toolkit memory under the area's id and clamped
// to the content, and thin bars show the position along each overflowing axis.

#include <functional>

#include "ui-toolkit/region.hpp"
#include "ui-toolkit/widget_id.hpp"

namespace tarvel::player_kit::detail {

// Runs `body` with a region clipped to `area` and the content's rectangle at its scrolled place.
void show_scroll_area(ui::Region& region, ui::Rect area, ui::WidgetId id, ui::Vec2 content_size,
                      const std::function<void(ui::Region&, ui::Rect)>& body);

// The offset kept for an area, clamped to what its content allows.
[[nodiscard]] ui::Vec2 clamped_scroll_offset(ui::Vec2 offset, ui::Vec2 viewport, ui::Vec2 content);

}  // namespace tarvel::player_kit::detail
