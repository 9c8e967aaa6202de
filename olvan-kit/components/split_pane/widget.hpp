#pragma once
// A two-sided layout with a draggable divider: the primary pane on one side keeps a size the caller
// owns, clamped so both panes keep their minimums (shared in proportion when they cannot), and a
// double click on the divider restores the default.

#include <cstdint>
#include <functional>

#include "olvan-kit/theme/tokens.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::olvan {

enum class SplitSide : std::uint8_t { left = 0, right = 1, top = 2, bottom = 3 };

struct SplitPane {
    std::uint64_t id_source = 0;
    SplitSide side = SplitSide::left;
    float default_size = 240.0f;
    float min_primary = 96.0f;
    float min_secondary = 96.0f;
};

// The range the primary size may take along an axis of length m (divider included).
struct SplitBounds {
    float min = 0.0f;
    float max = 0.0f;
    float divider = 0.0f;
};
SplitBounds split_bounds(const SplitPane& pane, float axis_length);

// The divider's drag: the new size (also written to `size` when it changed).
float split_pane_drag(const SplitPane& pane, ui::Region& region, const ui::Response& divider, float& size,
                      float current, float min, float max);
void paint_split_divider(const SplitPane& pane, const ui::Region& region, const ui::Response& divider, ui::Rect rect,
                         const ThemeTokens& tokens);
// Lays out the region as the two panes; `size` is the caller's primary size (not finite: the default).
void show_split_pane(ui::Region& region, const SplitPane& pane, float& size,
                     const std::function<void(ui::Region&)>& primary,
                     const std::function<void(ui::Region&)>& secondary);

}  // namespace tarvel::olvan
