#pragma once
// The kit keeps no state of its own between frames: everything lives in the toolkit memory under
// these fixed keys. The owners of the values (theme, languages, product mark, transitions, window
// controls, cycles) read and write them through the accessors of their own modules; the few with
// kit logic of their own are here.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "ui-toolkit/context.hpp"
#include "ui-toolkit/geometry.hpp"
#include "ui-toolkit/widget_id.hpp"

namespace tarvel::olvan {

namespace memory_key {
inline constexpr std::string_view theme = "olvan-theme";
inline constexpr std::string_view language_active = "olvan.language.active";
inline constexpr std::string_view language_selection = "olvan.language.selection";
inline constexpr std::string_view product_mark = "olvan.product-mark";
inline constexpr std::string_view transition = "olvan-transition";
inline constexpr std::string_view window_controls_rect = "morvek-window-controls-rect";
inline constexpr std::string_view control_style = "olvan.control-style";
inline constexpr std::string_view print = "olvan.print";
inline constexpr std::string_view cycle = "olvan-cycle";
inline constexpr std::string_view menu_navigation = "olvan-menu-navigation";
inline constexpr std::string_view menu_root_heading = "root-heading";
inline constexpr std::string_view menu_bar_navigation = "olvan-menu-bar-navigation";
inline constexpr std::string_view scoped_theme = "olvan-scoped-theme";  // a region tag, not memory
}  // namespace memory_key

// The rectangle the custom window buttons covered, with the pass number it was drawn in.
struct WindowControlsRect {
    std::uint64_t pass = 0;
    ui::Rect rect;
};

// Written every frame by the window buttons with the context's current pass.
void store_window_controls_rect(ui::Context& context, ui::Rect rect);
// The stored rectangle, only while it was stored in the current pass (an older one is stale).
std::optional<ui::Rect> current_window_controls_rect(const ui::Context& context);

// The start of a cycle animation: kept while not later than now, else (or when absent) now.
double cycle_start_time(ui::Context& context, ui::WidgetId id);

// The control look byte; nothing writes it, so every reader gets none (the default look).
std::optional<std::uint8_t> control_style(const ui::Context& context);

}  // namespace tarvel::olvan
