#pragma once
// The title of a studio panel section: a centred label between two thin side rules, each with a
// small dot in its middle. The technique, phrasing and gesture panels head their sections with it.

#include <string_view>

#include "ui-toolkit/geometry.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

// The title in cream when lit, dark ink when not; the dots take `dot` only when lit. The label is
// shrunk into the rectangle's width less 35 points, with 8 points between it and the rules.
void paint_section_title(const ui::Region& region, ui::Rect rect, std::string_view text, ui::Color32 dot, bool lit);
// The same with a painter of the caller's (a recording one in tests).
void paint_section_title(ui::Painter& painter, ui::Rect rect, std::string_view text, ui::Color32 dot, bool lit);

// A panel's heading: the section title lit on the dark finish with the accent as its dots.
void paint_panel_heading(const ui::Region& region, ui::Rect rect, std::string_view title, ui::Color32 accent,
                         bool dark);

// Where a section title puts its label and rules, for the painter and its tests.
struct SectionTitleLayout {
    ui::Rect label;
    float left_rule_end = 0.0f;     // the left rule runs from the rectangle's left edge to here
    float right_rule_start = 0.0f;  // the right rule runs from here to the right edge
};
[[nodiscard]] SectionTitleLayout section_title_layout(ui::Rect rect, float text_width);

}  // namespace tarvel::player_kit
