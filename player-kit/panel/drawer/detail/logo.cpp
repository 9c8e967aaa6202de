/*
 * Paints the logo block from the view's palette and texts. draw_logo lays a picture at the left
 * whose width follows the block's height, fades it with a gradient, and sets three rows of text
 * over the faded part and the space to its right. The order of painting matters, since each layer
 * covers the one before. The name, its face and the choice of rules come from small functions
 * without a painter, so they can be checked on their own.
 */
#include "player-kit/panel/drawer/logo.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <string>

#include "base-core/embedded.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/fonts/studio_fonts.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/panel/shared/panel_look.hpp"

TARVEL_EMBEDDED(tarvel_player_print)

namespace tarvel::player_kit {
namespace {

constexpr std::string_view maker_line = "M O R V E K   S O F T W A R E";
constexpr ui::Color32 cream = ui::rgb(0xF4E6C7);
constexpr ui::Color32 shadow = ui::rgb(0x101312);

// The name's studio face by role: piano, bass, drums, guitar.
constexpr std::array<std::string_view, 4> name_families{"serif", "script", "digital", "barlow"};

// Decodes an sRGB byte to linear light from 0 to 1: a straight segment near black, a power curve
// above it.
float to_linear(std::uint8_t c) {
    const float s = static_cast<float>(c) / 255.0f;
    return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
}

// The clamp comes before the scaling, so the rounded value stays within 0 to 255 and the cast
// cannot wrap.
std::uint8_t to_srgb(float linear) {
    const float s = linear <= 0.0031308f ? linear * 12.92f : 1.055f * std::pow(linear, 1.0f / 2.4f) - 0.055f;
    return static_cast<std::uint8_t>(std::lround(std::clamp(s, 0.0f, 1.0f) * 255.0f));
}

// The cast to unsigned char is needed because std::toupper is undefined for negative values other
// than EOF, which a signed char holding a UTF-8 byte would give.
std::string capitals(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
}

void rule_pair(ui::Painter& painter, float x0, float x1, float y, ui::Color32 colour) {
    for (float dy : {-1.5f, 1.5f}) {
        const std::array<ui::Vec2, 2> line{{{x0, y + dy}, {x1, y + dy}}};
        painter.add_path(line, false, {}, {1.0f, colour});
    }
}

}  // namespace

const olvan::IconAtlas& player_print_atlas() {
    // One atlas serves every call, so its decode state is kept between frames.
    static const olvan::IconAtlas atlas{
        .row_limit = std::nullopt,
        .name = "Player print",
        .png = base::embedded_bytes(tarvel_player_print, tarvel_player_print_size),
        .columns = 1,
        .rows = 1,
        .decode_once = {},
        .decoded = nullptr,
    };
    return atlas;
}

// Alpha is not gamma-coded and is halved as stored: 255 gives 127.5, which rounds to 128. A red of
// 0x71 (113) is about 0.165 in linear light, and its half encodes to about 81, not 56.
ui::Color32 half_strength_linear(ui::Color32 c) {
    // Premultiplied linear components, every one halved, alpha included.
    return {to_srgb(to_linear(c.r) * 0.5f), to_srgb(to_linear(c.g) * 0.5f), to_srgb(to_linear(c.b) * 0.5f),
            static_cast<std::uint8_t>(std::lround(c.a * 0.5f))};
}

std::string logo_name(const PlayerView& view) {
    return view.role == player::PartRole::Drums ? capitals(view.display_name) : std::string(view.display_name);
}

// The faces must stay in role_index order; at() throws for an index past the fourth instead of
// reading beyond the array.
std::string_view logo_name_family(player::PartRole role) { return name_families.at(role_index(role)); }

// The label keeps 32 points on each side of the middle, so a column of 74 leaves exactly 5 per
// side and gets no rules, while 75 leaves 5.5 and gets both.
LogoRuleSpans logo_rule_spans(float left, float right) {
    const float middle = (left + right) * 0.5f;
    return {.left = middle - 32.0f - left > 5.0f, .right = right - (middle + 32.0f) > 5.0f};
}

void draw_logo(ui::Region& region, ui::Rect rect, const PlayerView& view) {
    if (!region.visible()) return;
    ui::Context& context = region.context();
    ui::Painter painter = region.painter();
    const float h = rect.height();
    const float w = 1.66f * h;
    const ui::Rect area{rect.min, {rect.min.x + w, rect.max.y}};
    const ui::Color32 panel = panel_look(view).panel;
    const ui::Color32 accent = accent_colour(view);

    // Without a picture the shade and the texts are still painted.
    if (const auto cell = olvan::atlas_cell_uv(player_print_atlas(), context, 0, 2.0f, 768.0f / w)) {
        painter.image(cell->first->id, area, cell->second, ui::rgb(0xFFFFFF));
    }
    // The shade darkens the picture slightly at its start, leaves it untouched at 0.49 and ends on
    // the panel colour, so the picture has no hard edge there.
    const std::array<olvan::StripStop, 4> shade{{
        {0.0f, {0, 0, 0, 0x16}},
        {0.49f, {0, 0, 0, 0}},
        {0.72f, half_strength_linear(panel)},
        {1.0f, panel},
    }};
    olvan::paint_gradient_strip(painter, area, true, shade);

    // The text starts at 0.71 of the picture's width, just before the half-strength stop at 0.72.
    const float x = rect.min.x + 0.71f * w;
    const float x2 = rect.max.x - 4.0f;
    const std::string name = logo_name(view);
    const ui::FontChoice name_font = olvan::font_for_text(region, logo_name_family(view.role), name, 0.47f * h, false);
    const ui::Rect n{{x, rect.min.y + 0.224f * h}, {x2, rect.min.y + 0.224f * h + 0.52f * h}};
    // The shadow is painted first, 1 right and 2 down, so that the cream name covers it.
    olvan::paint_fitted_label(painter, {{n.min.x + 1, n.min.y + 2}, {n.max.x + 1, n.max.y + 2}}, name, name_font,
                              shadow);
    olvan::paint_fitted_label(painter, n, name, name_font, cream);

    const ui::FontChoice maker_font = olvan::font_for_text(region, "barlow", "MORVEK", 11.0f, true);
    olvan::paint_fitted_label(painter, {{x, rect.min.y + 0.065f * h}, {x2, rect.min.y + 0.214f * h}}, maker_line,
                              maker_font, accent);

    const ui::Rect m{{x, rect.min.y + 0.77f * h}, {x2, rect.min.y + 0.77f * h + 13.0f}};
    olvan::paint_fitted_label(painter, m, view.model_label, {10.0f, ui::FontFamily::monospace()}, cream);
    const LogoRuleSpans spans = logo_rule_spans(x, x2);
    const float middle = (x + x2) * 0.5f, f = m.center().y;
    // The gap of 32 must match the one logo_rule_spans measured, or a rule could run into the
    // label.
    if (spans.left) rule_pair(painter, x, middle - 32.0f, f, accent);
    if (spans.right) rule_pair(painter, middle + 32.0f, x2, f, accent);
}

}  // namespace tarvel::player_kit
