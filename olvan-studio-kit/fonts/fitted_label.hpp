#pragma once
// A label fitted into its box: the largest size up to the asked one (in half points, down to 6) at
// which the text fits, or two lines at a smaller size for a long text in a tall box, drawn in the
// face chosen for its script. Controls, meters and the player's stages label with it.

#include <string>
#include <string_view>
#include <vector>

#include "ui-toolkit/painter.hpp"

namespace tarvel::olvan {

void paint_fitted_label(ui::Painter& painter, ui::Rect rect, std::string_view text, const ui::FontChoice& font,
                        ui::Color32 color);

// How a label fits its box: the font size and its lines (one or two).
struct FittedLabel {
    float size = 0.0f;
    std::vector<std::string> lines;
};
FittedLabel fit_label(const ui::Painter& painter, ui::Rect rect, std::string_view text, const ui::FontChoice& font);

}  // namespace tarvel::olvan
