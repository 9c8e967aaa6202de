/*
 * Shows the four playing techniques of the view's role and turns a click into a live edit. The
 * bass gets a lever switch with a row per technique; other roles get four picture buttons whose
 * look depends on the role. Both forms return the clicked option's number, and the entry point
 * alone compares it with the current setting, stores it and fills the action slot. That number
 * also picks the text, stick and plectrum colour, so those tables must keep the same order. Label
 * fitting is decided before any button is placed, as it changes the buttons' height.
 */
#include "player-kit/panel/technique/technique_panel.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

#include "olvan-kit/text/catalog.hpp"
#include "olvan-kit/theme/colors.hpp"
#include "olvan-studio-kit/controls/controls.hpp"
#include "olvan-studio-kit/indicators/indicators.hpp"
#include "olvan-studio-kit/surfaces/hardware.hpp"
#include "player-kit/panel/record/strokes.hpp"
#include "player-kit/panel/shared/accessible.hpp"
#include "player-kit/panel/shared/panel_look.hpp"
#include "player-kit/panel/shared/section_title.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::player_kit {
namespace {

constexpr ui::Color32 cream = ui::rgb(0xF4E6C7);

// Rows follow the numeric value of the part role, columns the value stored as the hand setting.
// The words are catalog keys, not the text shown.
constexpr std::array<std::array<std::string_view, 4>, 4> keys_by_role{{
    {"natural", "soft", "bounce", "roll"},
    {"natural", "kick", "mute", "connect"},
    {"natural", "ghosts", "backbeat", "stick"},
    {"natural", "brush", "drive", "chop"},
}};

// The drum stick of each option: where it starts on the pad and which way it leans, in pad radii.
struct Stick {
    float a, d, e;
};
constexpr Stick sticks[4] = {
    {0.14f, -0.81f, -1.37f}, {-0.15f, 0.76f, -1.34f}, {0.0f, -0.25f, -1.55f}, {0.79f, -1.38f, -0.61f}};

// Used only while a plectrum is neither selected nor emphasised.
constexpr std::uint32_t plectrum_colours[4] = {0x96A88D, 0xC07A47, 0x942F32, 0x2D687B};
// Offsets from the centre in units of the plectrum's size, with y downwards, so the first point is
// the tip.
constexpr ui::Vec2 plectrum_outline[] = {{0, 0.59f},       {-0.22f, 0.35f},  {-0.42f, 0.01f}, {-0.48f, -0.19f},
                                         {-0.45f, -0.36f}, {-0.35f, -0.48f}, {-0.2f, -0.54f}, {0, -0.56f},
                                         {0.2f, -0.54f},   {0.35f, -0.48f},  {0.45f, -0.36f}, {0.48f, -0.19f},
                                         {0.42f, 0.01f},   {0.22f, 0.35f}};

struct Colours {
    ui::Color32 accent, emphasised, plain;
};

Colours colours_of(const PlayerView& view) {
    ui::Color32 accent = accent_colour(view);
    // On a light finish emphasised labels take a fixed brown whatever the accent; the accent
    // itself still colours the selected picture and the lamp.
    return {accent, view.dark_mode ? accent : ui::rgb(0x623217), view.dark_mode ? cream : ui::rgb(0x21241F)};
}

// One choice's interaction.
struct Choice {
    ui::Response response;
    bool selected = false;
    // Keyboard focus looks the same as hovering.
    bool emphasised() const { return selected || response.hovered || response.has_focus; }
};

Choice interact_choice(ui::Region& region, ui::Rect rect, std::size_t k, std::string_view label, bool selected) {
    // The id depends on k alone within the region, so it stays the same from frame to frame;
    // calling this twice for one k in a region would make two widgets share an id.
    ui::Response r = region.interact(rect, region.id().with("hand").with_number(k), ui::Sense::clicks_and_focus());
    publish_description(region.context(), r, [&] {
        return ui::AccessNode{.role = ui::AccessRole::radio_button, .label = std::string(label), .selected = selected};
    });
    ui::show_tooltip(region, r, label);
    if (r.hovered) region.context().interaction().set_cursor(ui::CursorIcon::pointing_hand);
    return {r, selected};
}

// The picture rectangle P of a button above its label band.
ui::Rect picture_of(ui::Rect button, float top, float bottom) {
    float area = bottom - top;
    // A button 60 wide with 100 points above its label gives m = min(60, 83, 56) = 56 and a
    // picture of 54 by 79.52.
    float m = std::min({button.width(), 0.83f * area, 56.0f});
    float hw = (m - 2.0f) / 2.0f, hh = std::min(area - 2.0f, 1.42f * m) / 2.0f;
    ui::Vec2 c{button.center().x, (top + bottom) / 2.0f};
    return {{c.x - hw, c.y - hh}, {c.x + hw, c.y + hh}};
}

void paint_drum_pad(ui::Painter& p, ui::Rect pic, std::size_t k, const Choice& c, ui::Color32 accent) {
    float r = 0.42f * std::min(pic.width(), pic.height());
    // The pad sits below the middle to leave room for the stick, which reaches upwards.
    ui::Vec2 pad{pic.center().x, pic.center().y + 0.36f * r};
    p.circle({pad.x, pad.y + 2}, r + 1, ui::rgb(0x141414), {});
    ui::Color32 face = c.selected ? accent : c.emphasised() ? cream : ui::rgb(0x887A6A);
    p.circle(pad, r, face, {});
    p.circle(pad, r - 1, {}, {0.9f, cream});
    p.circle(pad, r - 3, {}, {1.3f, ui::rgb(0x27282B)});
    // Option k shows k + 1 dots centred on the pad: for k = 2 they lie at -0.26, 0 and 0.26 radii.
    for (std::size_t i = 0; i <= k; ++i) {
        float x = (static_cast<float>(i) - static_cast<float>(k) / 2.0f) * 0.26f * r + pad.x;
        p.circle({x, pad.y + 0.29f * r}, 1.4f, ui::rgb(0x282522), {});
    }
    const Stick& s = sticks[k];
    // For the first option the stick runs from 0.14 radii right of the pad's centre to 0.67 left
    // of it and 1.37 up.
    ui::Vec2 s0{pad.x + s.a * r, pad.y}, s1{s0.x + s.d * r, s0.y + s.e * r};
    // Painted back to front: a dark edge, the wood over it, then a thin highlight one point to the
    // left.
    paint_line(p, s0, s1, 5.0f, ui::rgb(0x272720));
    paint_line(p, s0, s1, 3.6f, ui::rgb(0xBD8242));
    paint_line(p, {s0.x - 1, s0.y}, {s1.x - 1, s1.y}, 1.1f, cream);
    p.circle(s0, 2.5f, cream, {});
}

void paint_piano_key(ui::Painter& p, ui::Rect pic, const Choice& c, ui::Color32 accent) {
    p.rect({{pic.min.x - 1, pic.min.y - 2}, {pic.max.x + 1, pic.max.y + 2}}, 3.0f, ui::rgb(0x0E0F0E), {});
    ui::Color32 u = c.selected ? accent : c.emphasised() ? cream : ui::rgb(0xD0C4A9);
    // The fraction of the key's height where its bright edge lies. The stops derived from it must
    // stay below 0.84 to remain in ascending order; the highest is 0.36.
    float d = c.selected ? 0.12f : 0.3f;
    ui::Rect key{{pic.min.x + 2, pic.min.y + 1}, {pic.max.x - 2, pic.max.y - 1}};
    const olvan::StripStop stops[] = {{0.0f, ui::rgb(0x574F40)},
                                      {0.74f * d, olvan::scale_color(u, 0.57f)},
                                      {d, ui::rgb(0xFFFFFF)},
                                      {d + 0.06f, u},
                                      {0.84f, olvan::scale_color(u, 0.86f)},
                                      {0.91f, u},
                                      {1.0f, ui::rgb(0x514938)}};
    olvan::paint_gradient_strip(p, key, false, stops);
    float h = key.height();
    // The mark moves with the edge, from 0.49 of the height to 0.31 when selected.
    float y = pic.min.y + 1 + (d + 0.19f) * h;
    paint_line(p, {pic.min.x + 7, y}, {pic.max.x - 7, y}, 2.7f, ui::rgb(0x393732));
    for (int i = 0; i < 3; ++i) {
        float yi = pic.max.y - 1 - (0.13f + 0.04f * static_cast<float>(i)) * h;
        paint_line(p, {pic.min.x + 5, yi}, {pic.max.x - 5, yi}, 1.0f, {0, 0, 0, 0x50});
    }
}

void paint_plectrum(ui::Painter& p, ui::Rect pic, std::size_t k, const Choice& c, ui::Color32 accent) {
    // The outline is 1.15 units high and its shadow 1.02 times that, so dividing the height by
    // 1.22 leaves a little room.
    float s = std::min(pic.width(), pic.height() / 1.22f);
    // The selected plectrum sits 4 points lower than the others.
    ui::Vec2 centre{pic.center().x, pic.center().y + (c.selected ? 3.0f : -1.0f)};
    ui::Color32 colour = c.selected ? accent : c.emphasised() ? cream : ui::rgb(plectrum_colours[k]);
    struct Layer {
        float dy, k;
        ui::Color32 fill;
    };
    // Shadow, body and darker inner face, in that order since each covers part of the one before.
    // The `k` of a layer is its scale and hides the option number inside the struct only.
    for (const Layer& layer : {Layer{3, 1.02f, ui::rgb(0x141414)}, Layer{0, 1, colour},
                               Layer{-0.6f, 0.92f, olvan::scale_color(colour, 0.84f)}}) {
        std::vector<ui::Vec2> points;
        for (ui::Vec2 o : plectrum_outline)
            points.push_back({centre.x + o.x * s * layer.k, centre.y + o.y * s * layer.k + layer.dy});
        p.add_path(points, true, layer.fill, {});
    }
    for (int j = 0; j <= 3; ++j) {
        float y = centre.y + static_cast<float>(j - 3) * 0.076f * s;
        paint_line(p, {centre.x - 0.23f * s, y}, {centre.x + 0.23f * s, y}, 1.0f, {0x8A, 0x8A, 0x8A, 0x8A});
        // A dark line one point under each grey one makes it look like a groove.
        paint_line(p, {centre.x - 0.23f * s, y + 1}, {centre.x + 0.23f * s, y + 1}, 1.0f, {0, 0, 0, 0x69});
    }
    p.circle({centre.x, centre.y + 0.16f * s}, 2.0f, ui::rgb(0x2B2B29), {});
}

void paint_label_lines(ui::Painter& p, ui::Rect rect, const TechniqueLabel& label, const ui::FontFamily& family,
                       ui::Color32 colour) {
    ui::FontChoice font{label.size, family};
    // An empty second line marks an unbroken label, which gets the full height of the band instead
    // of its upper half.
    if (label.lines[1].empty()) {
        olvan::paint_fitted_label(p, rect, label.lines[0], font, colour);
        return;
    }
    float mid = rect.center().y;
    olvan::paint_fitted_label(p, {rect.min, {rect.max.x, mid}}, label.lines[0], font, colour);
    olvan::paint_fitted_label(p, {{rect.min.x, mid}, rect.max}, label.lines[1], font, colour);
}

std::optional<std::size_t> show_picture_buttons(ui::Region& region, ui::Rect body, const PlayerView& view,
                                                const std::array<std::string_view, 4>& texts, std::size_t selected) {
    ui::Painter p = region.painter();
    Colours colours = colours_of(view);
    ui::FontFamily family = ui::FontFamily::named(std::string(panel_look(view).label_family));
    float lb = std::clamp(0.247f * body.height(), 25.0f, 34.0f);
    // Four buttons with 2-point gaps fill the width exactly: a body of 398 gives a pitch of 100,
    // and the last button ends at 300 + 98.
    float pitch = (body.width() + 2.0f) / 4.0f;
    // Measures in the same family the labels are painted with, or the fitting would not match what
    // is drawn.
    TechniqueLabels labels = technique_labels(texts, pitch, [&](std::string_view t, float size) {
        return p.measure_text({size, family}, t).x;
    });
    std::optional<std::size_t> clicked, pointed;
    for (std::size_t k = 0; k < 4; ++k) {
        float left = body.min.x + static_cast<float>(k) * pitch;
        // With labels of their own the buttons reach down over them, so a click on the text
        // counts; with the shared caption they stop above it.
        ui::Rect button{{left, body.min.y}, {left + pitch - 2.0f, body.max.y - (labels.shared ? lb : 0.0f)}};
        Choice c = interact_choice(region, button, k, texts[k], k == selected);
        if (c.response.clicked) clicked = k;
        if (c.response.hovered || c.response.has_focus) pointed = k;
        // The picture's area leaves out the label band in both cases, so pictures keep their size
        // whichever way the labels go.
        ui::Rect pic = picture_of(button, body.min.y, body.max.y - lb);
        switch (view.role) {
            case player::PartRole::Keys:
                paint_piano_key(p, pic, c, colours.accent);
                break;
            case player::PartRole::Guitar:
                paint_plectrum(p, pic, k, c, colours.accent);
                break;
            default:
                paint_drum_pad(p, pic, k, c, colours.accent);
                break;
        }
        if (!labels.shared) {
            paint_label_lines(p, {{button.min.x, body.max.y - lb}, {button.max.x, body.max.y}}, labels.own[k], family,
                              c.emphasised() ? colours.emphasised : colours.plain);
        }
    }
    if (labels.shared) {
        // A click comes first because `selected` still holds the old choice in this frame. Without
        // one, the button under the pointer or in focus is named, and otherwise the current
        // setting.
        std::size_t shown = clicked.value_or(pointed.value_or(selected));
        olvan::paint_fitted_label(p, {{body.min.x, body.max.y - lb}, body.max}, texts[shown], {12, family},
                                  colours.emphasised);
    }
    return clicked;
}

std::optional<std::size_t> show_pickup_switch(ui::Region& region, ui::Rect body, const PlayerView& view,
                                              const std::array<std::string_view, 4>& texts, std::size_t selected) {
    ui::Painter p = region.painter();
    Colours colours = colours_of(view);
    ui::FontFamily family = ui::FontFamily::named(std::string(panel_look(view).label_family));
    // The height of one of the four rows.
    float r = body.height() / 4.0f;
    float l = body.min.x + 0.162f * body.width(), sx = l + 3.5f;
    p.rect({{l, body.min.y + 0.38f * r + 1.5f}, {l + 7, body.max.y - 0.38f * r + 1.5f}}, 4.0f, ui::rgb(0x9A9B90), {});
    p.rect({{l, body.min.y + 0.38f * r}, {l + 7, body.max.y - 0.38f * r}}, 4.0f, ui::rgb(0x0D1011), {});
    // Ticks are a quarter row apart from the middle of the first row to the middle of the last;
    // every fourth is longer and marks a row's centre, at 0.5, 1.5, 2.5 and 3.5 rows.
    for (int i = 0; i <= 12; ++i) {
        float y = body.min.y + (0.5f + 0.25f * static_cast<float>(i)) * r;
        float n = i % 4 == 0 ? 10.0f : 4.0f;
        paint_line(p, {l - 6 - n, y}, {l - 6, y}, 1.0f, colours.plain);
    }
    std::optional<std::size_t> clicked;
    ui::Response lever =
        region.interact({{l - 17, body.min.y}, {l + 24, body.max.y}}, region.id().with("pickup-switch"),
                        {.click = true, .drag = true, .focusable = true});
    publish_description(region.context(), lever, [&] {
        return ui::AccessNode{.role = ui::AccessRole::slider,
                              .label = std::string(olvan::catalog_text(view.catalog, "technique"))};
    });
    if (lever.hovered) region.context().interaction().set_cursor(ui::CursorIcon::resize_vertical);
    std::optional<ui::Vec2> pointer = region.context().interaction().pointer();
    // Press and drag count as well as a click, so the choice follows the pointer while the lever
    // is held.
    if ((lever.clicked || lever.pressed || lever.dragged) && pointer) {
        // With rows of 30 points a pointer 75 below the top gives 2.5, hence option 2. The upper
        // limit keeps the bottom edge, where the quotient is 4, on the last row.
        float row = std::clamp((pointer->y - body.min.y) / r, 0.0f, 3.0f);
        // A body without height can make the quotient 0 / 0; converting NaN to an integer is
        // undefined, so it becomes row 0.
        clicked = static_cast<std::size_t>(std::isnan(row) ? 0.0f : row);
    }
    for (std::size_t k = 0; k < 4; ++k) {
        float top = body.min.y + static_cast<float>(k) * r;
        ui::Rect row{{l + 25, top}, {body.max.x, top + r}};
        Choice c = interact_choice(region, row, k, texts[k], k == selected);
        if (c.response.clicked) clicked = k;  // a row wins over the switch
        float cy = top + r / 2.0f;
        // The lever is drawn with the selected row, over the slot and ticks painted earlier.
        if (c.selected) {
            p.rect({{sx - 17.5f, cy - 8.5f}, {sx + 17.5f, cy + 12.5f}}, 4.0f, {0, 0, 0, 0xAA}, {});
            const olvan::StripStop metal[] = {{0.0f, ui::rgb(0x342F2C)},  {0.15f, ui::rgb(0xF4E6C7)},
                                              {0.36f, ui::rgb(0xB6AE9C)}, {0.61f, ui::rgb(0x45474A)},
                                              {0.92f, ui::rgb(0xB8B6A7)}, {1.0f, ui::rgb(0x4D5051)}};
            olvan::paint_gradient_strip(p, {{sx - 15.5f, cy - 8.5f}, {sx + 15.5f, cy + 8.5f}}, false, metal);
            paint_line(p, {sx - 15.5f, cy}, {sx + 15.5f, cy}, 2.0f, ui::rgb(0x182225));
            olvan::paint_led(p, {l + 34, cy}, 3.0f, colours.accent, true);
        }
        olvan::paint_fitted_label(p, {{l + 42, top}, {body.max.x - 5, top + r}}, texts[k], {12, family},
                                  c.emphasised() ? colours.emphasised : colours.plain);
    }
    return clicked;
}

}  // namespace

const std::array<std::string_view, 4>& technique_keys(player::PartRole role) {
    // The remainder keeps the index inside the table for any role value. The table is static, so
    // the returned reference stays valid.
    return keys_by_role[static_cast<std::size_t>(role) % keys_by_role.size()];
}

TechniqueLabels technique_labels(const std::array<std::string_view, 4>& texts, float pitch,
                                 const std::function<float(std::string_view, float)>& measure) {
    TechniqueLabels out;
    float room = pitch - 4.0f, button = pitch - 2.0f;
    for (std::size_t k = 0; k < 4; ++k) {
        std::string_view t = texts[k];
        std::size_t cut = t.find_first_of(" -");
        if (measure(t, 10.5f) > room) {
            bool breaks = cut != std::string_view::npos && measure(t.substr(0, cut), 10.5f) <= room &&
                          measure(t.substr(cut + 1), 10.5f) <= room;
            // One text that fits neither whole nor broken moves all four to the shared caption.
            if (!breaks) out.shared = true;
        }
        TechniqueLabel& label = out.own[k];
        if (measure(t, 11.5f) > button - 2.0f) {
            label.size = 11.0f;
            if (cut != std::string_view::npos) {
                // The space or hyphen at the break is dropped.
                label.lines = {std::string(t.substr(0, cut)), std::string(t.substr(cut + 1))};
                continue;
            }
        }
        // Also reached by a wide text without a break, which stays on one line at size 11.
        label.lines[0] = std::string(t);
    }
    return out;
}

void show_technique_panel(ui::Region& region, ui::Rect rect, const PlayerView& view, WorkingSettings& working,
                          ActionSlot& slot) {
    paint_panel_heading(region, {{rect.min.x + 11, rect.min.y + 7}, {rect.max.x - 11, rect.min.y + 33}},
                        olvan::catalog_text(view.catalog, "technique"), accent_colour(view), view.dark_mode);
    ui::Rect body{{rect.min.x + 11, rect.min.y + 38}, {rect.max.x - 11, rect.max.y - 7}};
    std::array<std::string_view, 4> texts;
    for (std::size_t k = 0; k < 4; ++k) texts[k] = olvan::catalog_text(view.catalog, technique_keys(view.role)[k]);
    // Must be below 4, as the shared caption looks its text up by this number.
    auto selected = static_cast<std::size_t>(working.settings.hand);
    std::optional<std::size_t> clicked = view.role == player::PartRole::Bass
                                             ? show_pickup_switch(region, body, view, texts, selected)
                                             : show_picture_buttons(region, body, view, texts, selected);
    // A held lever reports its row every frame; the comparison keeps an unchanged choice from
    // sending an edit each time.
    if (clicked && *clicked != selected) {
        // The setting is changed before the slot is filled, since the live edit itself carries no
        // value here.
        working.settings.hand = static_cast<player::HandPosition>(*clicked);
        slot = action::LiveEdit{};
    }
}

}  // namespace tarvel::player_kit
