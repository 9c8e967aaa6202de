/*
 * Folds each text's padded width into a running maximum that begins at `start`.
 */
#include "player-kit/panel/shared/detail/widest_label.hpp"

#include <algorithm>
#include <cmath>

namespace tarvel::player_kit {

float widest_label(const ui::Painter& painter, float start, float font_size, std::span<const std::string_view> texts) {
    float widest = start;
    const ui::FontChoice font{font_size, ui::FontFamily::proportional()};
    for (std::string_view text : texts) {
        const float margin = std::ceil(painter.measure_text(font, text).x) + 6.0f;
        // Without the test a NaN `widest` would stay, since std::max returns its first argument
        // when the comparison fails.
        widest = std::isnan(widest) ? margin : std::max(widest, margin);
    }
    return widest;
}

}  // namespace tarvel::player_kit
