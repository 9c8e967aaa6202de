#pragma once
// The side margin a panel keeps for its longest label in any language: each text laid out on one
// line at the size, rounded up to a whole point, plus 6.

#include <span>
#include <string_view>

#include "ui-toolkit/painter.hpp"

namespace tarvel::player_kit {

// The largest of `start` and every text's margin; a `start` that is not a number gives way to the
// first text's margin.
[[nodiscard]] float widest_label(const ui::Painter& painter, float start, float font_size,
                                 std::span<const std::string_view> texts);

}  // namespace tarvel::player_kit
