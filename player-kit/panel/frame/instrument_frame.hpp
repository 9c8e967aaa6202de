#pragma once
// The body of the instrument behind the player page (a dark backing, two wooden side rails and the
// hardware panel between them), and the menu-bar button that swaps the bottom band between the
// four performance panels and the role's voice page (the drum mixer, or the sound panel).

#include <string_view>

#include "olvan-kit/text/catalog.hpp"
#include "player-core/document/document.hpp"
#include "ui-toolkit/context.hpp"
#include "ui-toolkit/region.hpp"
#include "ui-toolkit/style.hpp"
#include "ui-toolkit/widget_id.hpp"

namespace tarvel::player_kit {

// Paints the frame over `rect` and returns the rectangle the page lays out in: 14 points in from
// the sides, 1 from the top and bottom. The panel is #303433 on the dark style, #CAC2AC on light.
ui::Rect paint_instrument_frame(const ui::Region& region, ui::Rect rect, bool dark);
// The same with a painter of the caller's (a recording one in tests).
ui::Rect paint_instrument_frame(ui::Context& context, ui::Painter& painter, ui::Rect rect, bool dark);

// The role's model label ("VN–01", "LM–01", "TR–01", "PD–01"), which keeps each role's page
// flag apart from the others.
[[nodiscard]] std::string_view role_model_label(player::PartRole role);

// Where the voice-page flag of a role is kept in the toolkit memory (absent reads false).
[[nodiscard]] ui::WidgetId voice_page_id(const ui::Context& context, player::PartRole role);
[[nodiscard]] bool voice_page_shown(const ui::Context& context, player::PartRole role);
// Stores the flag and asks for a repaint; the page changes in the next frame.
void toggle_voice_page(ui::Context& context, player::PartRole role, bool shown);

// What the button reads while the four panels show: "Drum mixer" for the drums, else the name of
// the role's companion instrument, the same in every language.
[[nodiscard]] std::string_view voice_page_label(player::PartRole role, const olvan::TextCatalog& catalog);

// Where the page button sits at the right end of the space left in the bar; empty when the space
// is under 44 points.
struct PageButtonLayout {
    bool shown = false;
    ui::Rect button;
    ui::Rect label;
};
[[nodiscard]] PageButtonLayout page_button_layout(ui::Rect space, float text_width);

// The button's two colours: the knobs (and the text while lit) in amber on dark, rust on light; the
// text otherwise in the style's own text colour.
struct PageButtonColours {
    ui::Color32 knobs;
    ui::Color32 text;
};
[[nodiscard]] PageButtonColours page_button_colours(const ui::Visuals& visuals, bool lit);

// The button itself, in the menu bar's region: draws, publishes its description, toggles on a click.
void show_page_button(ui::Region& region, player::PartRole role, const olvan::TextCatalog& catalog);

}  // namespace tarvel::player_kit
