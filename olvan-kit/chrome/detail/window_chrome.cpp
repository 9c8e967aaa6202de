/*
 * Computes, paints and drives the chrome of an undecorated window: the round buttons, the resize
 * zones, a highlight line and a placeholder for a connecting editor. Each frame window_controls
 * lays out the buttons, sends minimize and maximize commands itself and reports close to its
 * caller. It also stores the rectangle around the buttons in the context, and window_resize_edges
 * reads that rectangle so that the buttons win over the resize zones they overlap. Looks, zones
 * and line ends come from functions that paint nothing, so they can be worked out without a region
 * to draw in.
 */
#include "olvan-kit/chrome/window_chrome.hpp"

#include <algorithm>
#include <cmath>

#include "olvan-kit/chrome/detail/native_drag.hpp"
#include "olvan-kit/memory/kit_memory.hpp"
#include "olvan-kit/progress/progress_bar.hpp"
#include "olvan-kit/theme/colors.hpp"
#include "ui-toolkit/popup.hpp"

namespace tarvel::olvan {
namespace {

// Indexed by the numeric value of ResizeEdge, so the rows must stay in the enum's order; a swapped
// row would show one edge's cursor and hand over another edge's drag code.
constexpr std::array<ResizeZoneInfo, 8> zone_infos{{
    {ui::CursorIcon::resize_vertical, 12},    // top
    {ui::CursorIcon::resize_vertical, 15},    // bottom
    {ui::CursorIcon::resize_horizontal, 11},  // right
    {ui::CursorIcon::resize_horizontal, 10},  // left
    {ui::CursorIcon::resize_nesw, 14},        // top-right
    {ui::CursorIcon::resize_nwse, 17},        // bottom-right
    {ui::CursorIcon::resize_nwse, 13},        // top-left
    {ui::CursorIcon::resize_nesw, 16},        // bottom-left
}};

// Indexed by WindowControl (close, minimize, maximize), which is not the left-to-right order the
// buttons are drawn in.
constexpr std::array<Color32, 3> control_colors{ui::rgb(0xFF5F57), ui::rgb(0xFEBC2E), ui::rgb(0x28C840)};
constexpr Color32 inactive_color = ui::rgb(0x55555C);
constexpr float control_radius = 6.5f;

// All four borders count as inside, and a NaN coordinate fails every comparison and so counts as
// outside.
bool inside(ui::Rect r, ui::Vec2 p) { return p.x >= r.min.x && p.x <= r.max.x && p.y >= r.min.y && p.y <= r.max.y; }

}  // namespace

ResizeZoneInfo resize_zone_info(ResizeEdge edge) {
    // The modulo keeps a value outside the enum within the table: 8 would wrap to row 0, the top
    // edge.
    return zone_infos[static_cast<std::size_t>(edge) % zone_infos.size()];
}

std::optional<ResizeEdge> resize_zone_at(ui::Rect c, ui::Vec2 p) {
    // The tests below are one-sided, so without this an infinite x would count as the right edge.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    // Corners are tested before edges and reach further in. A point 10 from the left and 5 from
    // the top is top_left, while one 10 from the left and 300 from the top is in no zone, because
    // the plain edge band is only 7 deep. Points beyond the content rectangle still match, since
    // each test has a single bound.
    bool left = p.x <= c.min.x + 12, right = p.x >= c.max.x - 12, top = p.y <= c.min.y + 12,
         bottom = p.y >= c.max.y - 12;
    if (left && top) return ResizeEdge::top_left;
    if (left && bottom) return ResizeEdge::bottom_left;
    if (right && top) return ResizeEdge::top_right;
    if (right && bottom) return ResizeEdge::bottom_right;
    if (p.x <= c.min.x + 7) return ResizeEdge::left;
    if (p.x >= c.max.x - 7) return ResizeEdge::right;
    if (p.y <= c.min.y + 7) return ResizeEdge::top;
    if (p.y >= c.max.y - 7) return ResizeEdge::bottom;
    return std::nullopt;
}

WindowControlLabels window_control_labels(Language language) {
    return {std::string(kit_text(language, "window.close")), std::string(kit_text(language, "window.minimize")),
            std::string(kit_text(language, "window.maximize")), std::string(kit_text(language, "window.restore"))};
}

WindowControlLook window_control_look(WindowControl kind, bool maximized, bool window_active, bool strip_hovered,
                                      const ui::Response& response, bool focused) {
    WindowControlLook look;
    // An inactive window shows the same gray on all three buttons, whatever their kind.
    Color32 f = window_active ? control_colors[static_cast<std::size_t>(kind) % 3] : inactive_color;
    if (response.pointer_down_on) {
        // Pressing scales the channels and the alpha together to 80 %: the close color (255, 95,
        // 87) becomes (204, 76, 70) at alpha 204.
        auto dim = [](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * 0.8f)); };
        f = {dim(f.r), dim(f.g), dim(f.b), 204};
    }
    look.fill = f;
    look.outline = {0, 0, 0, static_cast<std::uint8_t>(window_active ? 36 : 24)};
    look.focus_ring = focused;
    // Hovering anywhere on the strip reveals the glyphs of all three buttons at once; keyboard
    // focus reveals only the focused one's.
    look.glyph = strip_hovered || response.hovered || focused;
    // Swapping the two offsets turns the arrows round. With a = 2.45 and b = 0.55 the right angles
    // of the triangles sit at the outer corners and point outward; with the values exchanged they
    // sit near the center and point inward.
    look.triangle_a = maximized ? 0.55f : 2.45f;
    look.triangle_b = maximized ? 2.45f : 0.55f;
    return look;
}

void paint_window_control(const ui::Region& region, const ChromeColors& colors, ui::Rect rect, WindowControl kind,
                          bool maximized, bool window_active, bool strip_hovered, const ui::Response& response) {
    if (!region.visible()) return;
    bool focused = region.context().interaction().focused() == response.id;
    WindowControlLook look = window_control_look(kind, maximized, window_active, strip_hovered, response, focused);
    ui::Painter p = region.painter();
    ui::Vec2 c = rect.center();
    p.circle(c, control_radius, look.fill, {});
    p.circle(c, control_radius, {}, {0.75f, look.outline});
    // window_controls registers the buttons with own_focus_look, so this ring is the mark of
    // keyboard focus.
    if (look.focus_ring) p.circle(c, 5.5f, {}, {1.5f, colors.accent});
    if (!look.glyph) return;
    Color32 ink{0, 0, 0, 145};
    // Glyph points are offsets from the button's center.
    auto line = [&](ui::Vec2 a, ui::Vec2 b, float w) { p.add_path(std::array{c + a, c + b}, false, {}, {w, ink}); };
    switch (kind) {
        case WindowControl::close:
            line({-2.25f, -2.25f}, {2.25f, 2.25f}, 1.1f);
            line({-2.25f, 2.25f}, {2.25f, -2.25f}, 1.1f);
            break;
        case WindowControl::minimize:
            line({-2.65f, 0}, {2.65f, 0}, 1.2f);
            break;
        case WindowControl::maximize: {
            float a = look.triangle_a, b = look.triangle_b;
            p.add_path(std::array{c + ui::Vec2{-a, -b}, c + ui::Vec2{-a, -a}, c + ui::Vec2{-b, -a}}, true, ink, {});
            p.add_path(std::array{c + ui::Vec2{a, b}, c + ui::Vec2{a, a}, c + ui::Vec2{b, a}}, true, ink, {});
            break;
        }
    }
}

bool window_controls(ui::Region& region, const ChromeColors& colors, bool maximized, bool window_active,
                     const WindowControlLabels& labels) {
    ui::Context& context = region.context();
    ui::Interaction& in = context.interaction();
    ui::Rect strip = region.allocate(55.0f, 26.0f);
    ui::Response strip_response =
        region.interact(strip, region.id().with("morvek-window-controls"), ui::Sense::hover());
    // Either sign is enough: the pointer test keeps the glyphs shown even if a button lying over
    // the strip takes the hover for itself.
    bool strip_hovered = strip_response.hovered || (in.pointer() && inside(strip, *in.pointer()));
    float c = strip.center().y, left = strip.min.x;
    const WindowControl order[3] = {WindowControl::minimize, WindowControl::maximize, WindowControl::close};
    bool close = false;
    ui::Rect all{};
    for (int k = 0; k < 3; ++k) {
        WindowControl kind = order[k];
        // Centers fall at 6.5, 27.5 and 48.5 from the left, so the outer circles just touch the
        // ends of the 55-point strip. The click rectangles are 20 wide, leave 1 point between them
        // and reach 3.5 points past the strip on both sides.
        float x = left + 21.0f * static_cast<float>(k) + 6.5f;
        ui::Rect rect{{x - 10.0f, c - 13.0f}, {x + 10.0f, c + 13.0f}};
        // The first rectangle starts the union; merging with the empty initial one would stretch
        // the result to the origin.
        all = k == 0 ? rect
                     : ui::Rect{{std::min(all.min.x, rect.min.x), std::min(all.min.y, rect.min.y)},
                                {std::max(all.max.x, rect.max.x), std::max(all.max.y, rect.max.y)}};
        // The id depends on the kind alone, not on the region, so a button keeps its identity when
        // the layout around it changes. Two sets in one context would share ids.
        ui::WidgetId id = ui::widget_id("morvek-window-control").with_number(static_cast<std::uint64_t>(kind));
        ui::Response r = region.interact(rect, id, {.click = true, .focusable = true, .own_focus_look = true});
        const std::string& label = kind == WindowControl::close      ? labels.close
                                   : kind == WindowControl::minimize ? labels.minimize
                                   : maximized                       ? labels.restore
                                                                     : labels.maximize;
        in.publish({.role = ui::AccessRole::button, .label = label}, r);
        paint_window_control(region, colors, rect, kind, maximized, window_active, strip_hovered, r);
        ui::show_tooltip(region, r, label, 12.0f);
        // Keyboard activation counts like a click. Close is only returned, which leaves the caller
        // to decide what closing means.
        if (r.keyboard_activated || r.primary_clicked) {
            switch (kind) {
                case WindowControl::minimize:
                    in.send_window_command(ui::WindowCommand::minimize);
                    break;
                case WindowControl::maximize:
                    in.send_window_command(maximized ? ui::WindowCommand::restore : ui::WindowCommand::maximize);
                    break;
                case WindowControl::close:
                    close = true;
                    break;
            }
        }
    }
    store_window_controls_rect(context, all);
    return close;
}

void window_resize_edges(ui::Context& context, const std::function<void(ResizeEdge)>* handler) {
    ui::Interaction& in = context.interaction();
    const ui::WindowState& window = in.window_state();
    if (window.maximized || window.fullscreen || !in.pointer()) return;
    // A drag already under way is left alone, so passing over an edge does not change its cursor.
    // The frame of the press itself goes on, even if a widget under the pointer has just claimed
    // the drag.
    if (!in.primary_pressed() && in.dragging_any()) return;
    ui::Vec2 p = *in.pointer();
    // The buttons may reach into the top or corner zones; there a press must reach the button and
    // not start a resize.
    if (auto buttons = current_window_controls_rect(context); buttons && inside(*buttons, p)) return;
    std::optional<ResizeEdge> zone = resize_zone_at(window.content, p);
    if (!zone) return;
    ResizeZoneInfo info = resize_zone_info(*zone);
    in.set_cursor(info.cursor);
    if (!in.primary_pressed()) return;
    // Releases whatever widget took this press, so that it does not drag along while the window is
    // being resized.
    in.stop_dragging();
    // A null pointer and an empty function both fall through to the native hand-over.
    if (handler && *handler) (*handler)(*zone);
    else begin_native_window_drag(info.hit_test_code);
}

std::optional<std::array<ui::Vec2, 2>> edge_highlight_line(ui::Rect rect, std::uint8_t left_radius,
                                                           std::uint8_t right_radius) {
    // Written as negated comparisons so that NaN sizes are rejected too.
    if (!(rect.width() > 4.0f) || !(rect.height() > 3.0f)) return std::nullopt;
    // Square corners still get an inset of 2. A rectangle from x = 0 to 100 with radii 8 and 0
    // gives a line from 8 to 98, one point below its top.
    float x0 = rect.min.x + std::max<float>(left_radius, 2.0f);
    float x1 = rect.max.x - std::max<float>(right_radius, 2.0f);
    if (!(x1 - x0 > 2.0f)) return std::nullopt;
    return std::array{ui::Vec2{x0, rect.min.y + 1.0f}, ui::Vec2{x1, rect.min.y + 1.0f}};
}

void paint_edge_highlight(ui::Painter& painter, ui::Rect rect, std::uint8_t left_radius, std::uint8_t right_radius,
                          Color32 color) {
    // Besides having nothing to draw, a zero alpha would be the divisor in channel below.
    if (color.a == 0) return;
    auto line = edge_highlight_line(rect, left_radius, right_radius);
    if (!line) return;
    // Un-premultiply, then premultiply again at 55 % of the alpha.
    int alpha = std::max(1, static_cast<int>(std::lround(color.a * 0.55f)));
    // For a premultiplied (100, 100, 100) at alpha 200 the new alpha is 110, the straight channel
    // 127.5 and the result 55.
    auto channel = [&](std::uint8_t v) {
        float straight = static_cast<float>(v) * 255.0f / static_cast<float>(color.a);
        return static_cast<std::uint8_t>(std::clamp(std::lround(straight * alpha / 255.0f), 0L, 255L));
    };
    Color32 c{channel(color.r), channel(color.g), channel(color.b), static_cast<std::uint8_t>(alpha)};
    painter.add_path(*line, false, {}, {1.0f, c});
}

void editor_connection_status(ui::Region& region, ui::Rect rect, const ConnectionColors& colors, Icon icon,
                              const std::string& text) {
    if (!region.visible() || !(rect.intersect(region.clip_rect()).width() > 0.0f)) return;
    ui::Painter p = region.painter();
    p.rect(rect, 0.0f, colors.background, {});
    ui::Region strip = region.child({rect.min, {rect.max.x, rect.min.y + 3.0f}}, "editor-connecting");
    progress_bar({.id_source = ui::widget_id("connection").value,
                  .bar_height = 3.0f,
                  .emphasis = ProgressEmphasis::accent,
                  .busy = true},
                 strip);
    ui::Vec2 c = rect.center();
    // The 20-point icon ends 3 above the center and the text is centered 14 below it, so the pair
    // straddles the middle of the rectangle.
    draw_icon(icon, p, {{c.x - 10.0f, c.y - 23.0f}, {c.x + 10.0f, c.y - 3.0f}}, colors.icon);
    const ui::FontChoice font{12.5f, ui::FontFamily::proportional()};
    ui::Vec2 s = p.measure_text(font, text);
    p.text({c.x - s.x * 0.5f, c.y + 14.0f - s.y * 0.5f}, font, text, colors.text);
}

NativeWindowOptions window_options_with_title(std::string title) { return {std::move(title), false, false}; }

}  // namespace tarvel::olvan
