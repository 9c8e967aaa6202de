/*
 * Draws a centred title with a dotted rule on each side. The layout is computed first from the
 * measured text, then the label is fitted into its rectangle and the rules fill what is left.
 */
#include "player-kit/panel/shared/section_title.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "olvan-kit/theme/colors.hpp"
#include "olvan-studio-kit/controls/controls.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Color32 cream = ui::rgb(0xF4E6C7);
constexpr ui::Color32 dark_ink = ui::rgb(0x232925);
constexpr float title_size = 14.0f;
// Half of this, 17.5 points, stays free on each side of the label. Less the gap of 8, a rule keeps
// at least 9.5 points.
constexpr float label_margin = 35.0f;
constexpr float rule_gap = 8.0f;
constexpr float dot_radius = 1.5f;

void paint_rule(ui::Painter& painter, float x0, float x1, float y, ui::Color32 colour, ui::Color32 dot) {
    // Written as a negation so that a NaN end is rejected too.
    if (!(x1 > x0)) return;
    const std::array<ui::Vec2, 2> line{{{x0, y}, {x1, y}}};
    painter.add_path(line, false, {}, {1.0f, colour});
    painter.circle({(x0 + x1) * 0.5f, y}, dot_radius, dot, {});
}

}  // namespace

SectionTitleLayout section_title_layout(ui::Rect rect, float text_width) {
    const float room = rect.width() - label_margin;
    // std::min would pass a NaN width on, so unmeasured text takes all the room. With a width of
    // 75 and text of 60, room is 40 and half is 20.
    const float half = (std::isnan(text_width) ? room : std::min(text_width, room)) * 0.5f;
    const ui::Vec2 centre = rect.center();
    return {
        .label = {{centre.x - half, rect.min.y}, {centre.x + half, rect.max.y}},
        .left_rule_end = centre.x - half - rule_gap,
        .right_rule_start = centre.x + half + rule_gap,
    };
}

void paint_section_title(const ui::Region& region, ui::Rect rect, std::string_view text, ui::Color32 dot, bool lit) {
    ui::Painter painter = region.painter();
    paint_section_title(painter, rect, text, dot, lit);
}

void paint_section_title(ui::Painter& painter, ui::Rect rect, std::string_view text, ui::Color32 dot, bool lit) {
    const ui::Color32 ink = lit ? cream : dark_ink;
    const ui::FontChoice font{title_size, ui::FontFamily::proportional()};
    const SectionTitleLayout layout = section_title_layout(rect, painter.measure_text(font, text).x);
    olvan::paint_fitted_label(painter, layout.label, text, font, ink);
    const ui::Color32 rule = olvan::scale_color(ink, 0.4f);
    // The given dot colour shows only when lit; otherwise the dots match the dark ink.
    const ui::Color32 dot_colour = lit ? dot : dark_ink;
    const float y = rect.center().y;
    paint_rule(painter, rect.min.x, layout.left_rule_end, y, rule, dot_colour);
    paint_rule(painter, layout.right_rule_start, rect.max.x, y, rule, dot_colour);
}

void paint_panel_heading(const ui::Region& region, ui::Rect rect, std::string_view title, ui::Color32 accent,
                         bool dark) {
    // A dark background needs the cream ink, so dark is passed on as lit.
    paint_section_title(region, rect, title, accent, dark);
}

}  // namespace tarvel::player_kit
