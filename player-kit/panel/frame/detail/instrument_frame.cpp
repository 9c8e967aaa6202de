/*
 * Draws the instrument body from the back forward and runs the menu-bar button that switches the
 * lower page. The button holds no state of its own: the page flag lives in the context's temporary
 * memory under an id built from the role's model label, so a reader with the context and the role
 * finds the same flag. In a frame, show_page_button reads the flag, picks the text, measures it,
 * lays out, interacts, paints, and stores the flipped flag last. What is drawn in the frame of a
 * click is therefore still the old state.
 */
#include "player-kit/panel/frame/instrument_frame.hpp"

#include <algorithm>
#include <array>

#include "olvan-kit/fonts/kit_fonts.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "olvan-studio-kit/surfaces/materials.hpp"
#include "player-kit/panel/shared/accessible.hpp"
#include "player-kit/view/player_view.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Color32 backing = ui::rgb(0x080A09);
constexpr ui::Color32 rail = ui::rgb(0x653A21);
constexpr olvan::PanelSurface rail_grain = 4;
constexpr olvan::PanelSurface panel_grain = 1;
constexpr float side_inset = 14.0f;
constexpr float rail_width = 11.0f;

// The model label is also part of the widget id, so two roles with the same label would share one
// page flag.
struct RoleNames {
    std::string_view model_label;
    std::string_view companion;  // empty: the voice page is the drum mixer
};

// By part role: piano, bass, drums, guitar.
constexpr std::array<RoleNames, 4> role_names{{
    {"VN\u201301", "Nemvar"},
    {"LM\u201301", "Gralvo"},
    {"TR\u201301", ""},
    {"PD\u201301", "Fennor"},
}};

// Colours carry their alpha multiplied in: four times 0x44 is a thin white sheen, while zeros with
// an alpha darken what lies below. The stops run from a dark edge through a highlight at 14% to
// clear at 38%, then darken to the far edge.
const std::array<olvan::StripStop, 5> rail_shade{{
    {0.0f, {0, 0, 0, 0x40}},
    {0.14f, {0x44, 0x44, 0x44, 0x44}},
    {0.38f, {0, 0, 0, 0}},
    {0.75f, {0, 0, 0, 0x20}},
    {1.0f, {0, 0, 0, 0x8A}},
}};

// The table is read by role_index, so its order must follow that index; at() throws for an index
// past the fourth entry.
const RoleNames& names_of(player::PartRole role) { return role_names.at(role_index(role)); }

// The grain and the shading are laid over the flat colour, so the fill has to come first.
void paint_rail(ui::Context& context, ui::Painter& painter, ui::Rect rect) {
    painter.rect(rect, 1.0f, rail, {});
    olvan::surface_material_texture(context, rail_grain, painter, rect);
    olvan::paint_gradient_strip(painter, rect, true, rail_shade);
}

// The three fader knobs: the middle one down while the panels show, up while the voice page does.
void paint_fader_mark(ui::Painter& painter, float left, float cy, bool shown, ui::Color32 line, ui::Color32 knob) {
    // The strokes stand 6, 12 and 18 points right of `left`, which ends the mark before the label
    // that starts 28 points in.
    for (int i = -1; i <= 1; ++i) {
        const float x = left + 12.0f + 6.0f * static_cast<float>(i);
        const std::array<ui::Vec2, 2> stroke{{{x, cy - 6.0f}, {x, cy + 6.0f}}};
        painter.add_path(stroke, false, {}, {1.0f, line});
        // One comparison moves the knobs in opposition: with `shown` false the outer two are
        // raised and the middle one is down, with `shown` true the reverse.
        const bool raised = (i == 0) == shown;
        const float ky = raised ? cy - 2.5f : cy + 3.0f;
        painter.rect({{x - 2.35f, ky - 1.6f}, {x + 2.35f, ky + 1.6f}}, 0.0f, knob, {});
    }
}

}  // namespace

ui::Rect paint_instrument_frame(const ui::Region& region, ui::Rect rect, bool dark) {
    ui::Painter painter = region.painter();
    return paint_instrument_frame(region.context(), painter, rect, dark);
}

ui::Rect paint_instrument_frame(ui::Context& context, ui::Painter& painter, ui::Rect rect, bool dark) {
    // The rails fill 1 to 12 points from each side and the panel starts at 14, so a 2-point line
    // of backing stays visible between them. The rectangle must be wider than 28 points for the
    // inner one to have any width.
    const ui::Rect inner{{rect.min.x + side_inset, rect.min.y + 1.0f}, {rect.max.x - side_inset, rect.max.y - 1.0f}};
    painter.rect(rect, 0.0f, backing, {});
    paint_rail(context, painter, {{rect.min.x + 1.0f, inner.min.y}, {rect.min.x + 1.0f + rail_width, inner.max.y}});
    paint_rail(context, painter, {{rect.max.x - 12.0f, inner.min.y}, {rect.max.x - 12.0f + rail_width, inner.max.y}});
    olvan::paint_hardware_panel(context, painter, inner, ui::rgb(dark ? 0x303433 : 0xCAC2AC), panel_grain);
    return inner;
}

std::string_view role_model_label(player::PartRole role) { return names_of(role).model_label; }

ui::WidgetId voice_page_id(const ui::Context&, player::PartRole role) {
    // Every frame of a context has one viewport, whose root region is "root".
    return ui::widget_id("root").with("voice-panel").with(role_model_label(role));
}

bool voice_page_shown(const ui::Context& context, player::PartRole role) {
    return context.memory().get_temp<bool>(voice_page_id(context, role)).value_or(false);
}

// Stores the value it is given and does not flip it; the caller passes the opposite of what it
// read.
void toggle_voice_page(ui::Context& context, player::PartRole role, bool shown) {
    context.memory().insert_temp(voice_page_id(context, role), shown);
    context.request_repaint();
}

std::string_view voice_page_label(player::PartRole role, const olvan::TextCatalog& catalog) {
    const std::string_view companion = names_of(role).companion;
    return companion.empty() ? olvan::catalog_text(catalog, "kitMix") : companion;
}

// The knob colour does not depend on `lit`. Unlit text takes the style's override colour when
// there is one, else the colour of non-interactive widgets.
PageButtonColours page_button_colours(const ui::Visuals& visuals, bool lit) {
    const ui::Color32 active = ui::rgb(visuals.dark_mode ? 0xFFB44B : 0x983010);
    const ui::Color32 normal = visuals.override_text_color.value_or(visuals.widgets.noninteractive.fg_stroke.color);
    return {active, lit ? active : normal};
}

// The width comes out as the smaller of w - 12 and text + 41. With 300 points of space, a 30-point
// text gives 71 and a 400-point text gives 185 - 12 = 173.
PageButtonLayout page_button_layout(ui::Rect space, float text_width) {
    const float w = std::min(space.width(), 185.0f);
    // Written as a negation so that a NaN width is refused too. At exactly 44 the button is 32
    // wide and its label has no width left.
    if (!(w >= 44.0f)) return {};
    const float right = space.max.x - 6.0f;
    const float left = std::max(space.max.x - w + 6.0f, right - 41.0f - text_width);
    return {
        .shown = true,
        .button = {{left, space.min.y}, {right, space.max.y}},
        .label = {{left + 28.0f, space.min.y}, {right - 4.0f, space.max.y}},
    };
}

void show_page_button(ui::Region& region, player::PartRole role, const olvan::TextCatalog& catalog) {
    ui::Context& context = region.context();
    const bool shown = voice_page_shown(context, role);
    const std::string_view text =
        shown ? olvan::catalog_text(catalog, "backToPlayer") : voice_page_label(role, catalog);
    // The space runs from where the bar's earlier content ends to the bar's right edge.
    const ui::Rect space{{region.rect().max.x - region.available_width(), region.rect().min.y}, region.rect().max};
    const ui::FontChoice font = olvan::style_font_with_size(region, 12.5f);
    ui::Painter painter = region.painter();
    const PageButtonLayout layout = page_button_layout(space, painter.measure_text(font, text).x);
    if (!layout.shown) return;

    // A child id keeps the click target apart from the id that stores the page flag.
    const ui::Response response =
        region.interact(layout.button, voice_page_id(context, role).with("menu"), ui::Sense::clicks_and_focus());
    publish_description(context, response, [&] {
        return ui::AccessNode{.role = ui::AccessRole::button, .label = std::string(text), .selected = shown};
    });

    const ui::Visuals& visuals = region.style()->visuals;
    const bool lit = shown || response.hovered || response.has_focus;
    const PageButtonColours colours = page_button_colours(visuals, lit);
    if (region.visible()) {
        // The strokes keep the resting text colour even while the button is lit.
        const ui::Color32 line = page_button_colours(visuals, false).text;
        paint_fader_mark(painter, layout.button.min.x, layout.button.center().y, shown, line, colours.knobs);
        olvan::paint_fitted_label(painter, layout.label, text, font, colours.text);
    }
    if (response.clicked) toggle_voice_page(context, role, !shown);
    if (response.hovered) context.interaction().set_cursor(ui::CursorIcon::pointing_hand);
    ui::show_tooltip(region, response, text);
}

}  // namespace tarvel::player_kit
