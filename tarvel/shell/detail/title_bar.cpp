#include "tarvel/shell/title_bar.hpp"

#include "tarvel/player/player_actions.hpp"

#include <array>

#include "tarvel/window/client/hit_layout.hpp"

namespace tarvel::shell {
namespace {

constexpr float margin_left = 14.0f;
constexpr float margin_right = 12.0f;
constexpr float margin_top = 9.0f;
constexpr float row_height = 26.0f;
constexpr float mark_side = 27.0f;
constexpr float controls_width = 55.0f;

const ui::FontChoice name_font{14.0f, ui::FontFamily::proportional()};
const ui::FontChoice label_font{12.0f, ui::FontFamily::proportional()};

// A plain label at x, centred on the row; returns its right end.
float label(ui::Region& row, float x, const ui::FontChoice& font, std::string_view text, ui::Color32 colour) {
    const ui::Vec2 size = row.painter().measure_text(font, text);
    if (row.visible()) row.painter().text({x, row.rect().center().y - size.y * 0.5f}, font, text, colour);
    return x + size.x;
}

// The title row: mark, name and model label, the menu bar, then the window's buttons.
bool title_row(ui::Region& bar, const olvan::ChromeColors& colours, const olvan::WindowControlLabels& labels,
               const std::optional<ui::TextureHandle>& mark, const ProductIdentity& identity, Player& player,
               const PlayerPanels& panels) {
    const float spacing = bar.style()->spacing.item_spacing.x;
    const ui::Rect inner{{bar.rect().min.x + margin_left, bar.rect().min.y + margin_top},
                         {bar.rect().max.x - margin_right, bar.rect().min.y + margin_top + row_height}};
    const float row_end = std::max(inner.min.x, inner.max.x - spacing - controls_width);
    ui::Region row = bar.child({inner.min, {row_end, inner.max.y}}, "title-row");
    // The mark may reach above and below the row, into the bar's margins.
    row.set_clip({{inner.min.x, inner.min.y - margin_top}, {row_end, inner.max.y + margin_top}});
    float x = inner.min.x;
    if (mark) {
        const float top = row.rect().center().y - mark_side * 0.5f;
        if (row.visible())
            row.painter().image((*mark)->id, {{x, top}, {x + mark_side, top + mark_side}}, {{0, 0}, {1, 1}},
                                {255, 255, 255, 255});
        x += mark_side + spacing;
    }
    x = label(row, x, name_font, identity.display_name, colours.text) + spacing;
    x = label(row, x, label_font, identity.model_label, colours.text_weak);
    x = std::min(x, row_end);
    if (x > inner.min.x) x = std::min(x + spacing, row_end);
    ui::Region menus = row.child({{x, inner.min.y}, {row_end, inner.max.y}}, "menu-bar");
    show_menu_bar_and_shortcuts(player, menus, panels);

    ui::Region controls = bar.child({{inner.max.x - controls_width, inner.min.y}, inner.max}, "window-controls");
    const bool close = olvan::window_controls(controls, colours, window_maximized(bar.context()),
                                              window_focused(bar.context()), labels);
    // Unsaved edits are asked about first; the App closes the window once they are saved or discarded.
    if (close && request_player_close(player))
        bar.context().interaction().send_window_command(ui::WindowCommand::close);
    return close;
}

}  // namespace

bool window_maximized(const ui::Context& context) { return context.interaction().window_state().maximized; }
bool window_focused(const ui::Context& context) { return context.interaction().window_state().active; }

TitleBarResult show_title_bar(ui::Region& root, const olvan::ChromeColors& colours,
                              const olvan::WindowControlLabels& labels, const std::optional<ui::TextureHandle>& mark,
                              const ProductIdentity& identity, Player& player, const PlayerPanels& panels) {
    ui::Context& context = root.context();
    const ui::Rect rect{root.rect().min, {root.rect().max.x, root.rect().min.y + title_bar_height}};
    ui::Region bar = root.child(rect, "morvek-window-titlebar");
    if (bar.visible()) bar.painter().rect(rect, 0.0f, colours.canvas, {});

    const bool clicked = title_row(bar, colours, labels, mark, identity, player, panels);
    // The background after the widgets on it: the first widget under a press takes it, so a press on a
    // menu title never starts a window drag.
    const ui::Response drag = bar.interact(rect, ui::widget_id("morvek-titlebar-drag"), ui::Sense::clicks_and_drags());
    if (drag.double_clicked) {
        context.interaction().send_window_command(window_maximized(context) ? ui::WindowCommand::restore
                                                                            : ui::WindowCommand::maximize);
    }
    // The window layer's drag hook moves the window while the button stays down.
    if (drag.drag_started && context.interaction().primary_down()) window::begin_window_drag(context, drag.drag_origin);

    ui::Painter p = root.painter();
    if (root.visible()) {
        const ui::Color32 highlight =
            colours.canvas.r < 128 ? ui::Color32{14, 14, 14, 14} : ui::Color32{110, 110, 110, 110};
        olvan::paint_edge_highlight(p, rect, 0, 0, highlight);
        p.add_path(std::array{ui::Vec2{rect.min.x, rect.max.y - 0.5f}, ui::Vec2{rect.max.x, rect.max.y - 0.5f}}, false,
                   {}, {1.0f, colours.border});
    }
    return {clicked, {{root.rect().min.x, rect.max.y}, root.rect().max}};
}

}  // namespace tarvel::shell
