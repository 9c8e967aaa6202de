#pragma once
// The themed status bar along the bottom of the window: one status message with its kind's mark,
// elided to its room, and a compact right-hand summary of at most half the bar.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "olvan-kit/theme/tokens.hpp"
#include "ui-toolkit/painter.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::olvan {

enum class StatusKind : std::uint8_t { neutral = 0, info = 1, success = 2, warning = 3, error = 4 };

struct StatusLine {
    std::string message;
    StatusKind kind = StatusKind::neutral;
    std::optional<std::string> hint{};         // extra detail, shown only in the tooltip
    std::optional<std::string> summary{};      // right-hand text
    std::vector<std::string> summary_parts{};  // joined with " · " when there is no summary
    ui::WidgetId id{};
};

inline constexpr float status_bar_height = 29.0f;

// Where the status line's pieces go in a bar's inner rectangle.
struct StatusLayout {
    std::string summary;  // the summary text (before truncation)
    ui::Rect summary_rect{};
    float text_start = 0.0f;
    float room = 0.0f;  // width the message may take
    std::string shown;  // the message as drawn (elided), empty when there is no room
    bool elided = false;
    float pill_width = 0.0f;  // 0: no pill and no icon
    Color32 kind_color{};
    Color32 message_color{};
    std::optional<std::string> tooltip;
};

StatusLayout layout_status_line(const ui::Painter& painter, ui::Rect rect, const StatusLine& status,
                                const ThemeTokens& tokens);
// The bar along the bottom of the region; returns the response of its line.
ui::Response show_themed_bar(ui::Region& region, const StatusLine& status);

}  // namespace tarvel::olvan
