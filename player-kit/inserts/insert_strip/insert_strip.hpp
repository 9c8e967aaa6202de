#pragma once
// The standalone program's insert strip on the sound panel: a knob that opens the hosted VST3
// insert's editor, a well that shows what is loaded (or why not) and lets the user choose a bundle,
// and a bypass lever. It changes nothing itself: every request leaves as the insert action.

#include <string_view>

#include "player-kit/panel/shared/panel.hpp"
#include "ui-toolkit/region.hpp"

namespace tarvel::player_kit {

// Draws the strip in `rect` and writes at most one insert request (open 0, choose 1, bypass 3).
void show_insert_strip(ui::Region& region, ui::Rect rect, const PlayerView& view, ActionSlot& slot);

// The strip's columns for a rectangle: the knob column's right edge, the lever column's left edge
// and the well between them.
struct InsertStripLayout {
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f, centre_y = 0.0f;
    float knob_width = 0.0f;
    float knob_right = 0.0f;
    float lever_left = 0.0f;
    ui::Rect well{};
};
[[nodiscard]] InsertStripLayout insert_strip_layout(ui::Rect rect);

// The well's two lines: the header and the value with their colours. The texts are views into
// `view` (its catalogue and insert status), so a temporary view is refused.
struct WellText {
    std::string_view header;
    ui::Color32 header_colour;
    std::string_view value;
    ui::Color32 value_colour;
};
[[nodiscard]] WellText insert_well_text(const PlayerView& view, bool well_hot);
WellText insert_well_text(const PlayerView&& view, bool well_hot) = delete;

// A bypass lever centred at `centre` with its LED above and its label below, as the sound panel's
// selector and the insert strip both draw it; `hot` lights the label.
void paint_bypass_lever(ui::Painter& painter, ui::Vec2 centre, ui::Rect label, std::string_view text, bool points_up,
                        bool pressed, bool led_lit, bool hot);

}  // namespace tarvel::player_kit
